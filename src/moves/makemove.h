#pragma once
// Making and taking back moves on a position, keeping every incremental
// field in step. move_make is also the legality test.
#include <cstdint>

#include "moves/move.h"
#include "position/position.h"

// Plays a move generated for the position. False when it was
// refused (a castle through or out of check, or no room left in the undo
// history: nothing changed) or made and taken back (it left the mover's king
// attacked).
bool move_make(position_t &pos, uint32_t move);

// Takes back the last move made; false, changing nothing, when there is none.
bool move_undo(position_t &pos);

// The key after a move that neither castles, promotes, takes en passant nor
// changes the castling rights, read from the move before it is made. It only
// tells which table entries to fetch ahead; for the few moves that change
// more it names a wrong entry and the fetch is wasted, nothing else.
inline uint64_t key_after(const position_t &pos, const move_t &m) {
    const int p = pos.piece_on(m.from);
    uint64_t key = pos.hash_key ^ zobrist_psq[p][m.from] ^ zobrist_psq[p][m.to] ^ zobrist_side[1] ^
                   zobrist_ep[pos.ep];
    if ((m.flags & (MOVE_CAPTURE | MOVE_EP)) == MOVE_CAPTURE) key ^= zobrist_psq[pos.piece_on(m.to)][m.to];
    // A double push leaves the square it passed over.
    if (piece_type(p) == PAWN && (m.to - m.from == 32 || m.from - m.to == 32)) key ^= zobrist_ep[(m.from + m.to) / 2];
    return key;
}

// The key after the null move, for fetching its table entry ahead.
inline uint64_t key_after_null(const position_t &pos) {
    return pos.hash_key ^ zobrist_side[pos.side] ^ zobrist_side[pos.xside] ^ zobrist_ep[pos.ep];
}

// The null move: the side to move passes. It keeps what it changes in the
// record it returns, for undo_null_move; the undo history is not used.
struct null_move_state_t {
    uint8_t ep, castle;
    int8_t fifty, side, xside;
    uint64_t hash_key;
};

null_move_state_t make_null_move(position_t &pos);
void undo_null_move(position_t &pos, const null_move_state_t &saved);

