#pragma once
// Whether any piece of one colour attacks a square of the current position.
// The square may be empty or hold a piece of either colour.
#include <cstdint>

#include "position/bitboard.h"
#include "position/board.h"

bool is_sq_attacked_w(uint8_t sq);
bool is_sq_attacked_b(uint8_t sq);

// Whether a piece of colour C among them (a subset of C's pieces) attacks
// the square of bit index t when the occupied squares are occ. Passing an
// occupancy and a piece set other than the board's own answers the question
// for a position one move away without making the move.
template <int C>
inline bool attacked_in(int t, uint64_t occ, uint64_t them) {
    const board_t &b = board_;
    if (pawn_attacks_bb[1 - C][t] & them & b.type_bb[PAWN]) return true;
    if (knight_attacks_bb[t] & them & b.type_bb[KNIGHT]) return true;
    if (king_attacks_bb[t] & them & b.type_bb[KING]) return true;
    // Slider sets are built only when a slider stands on a line with t.
    const uint64_t rooks = them & (b.type_bb[ROOK] | b.type_bb[QUEEN]);
    if ((rook_lines_bb[t] & rooks) && (rook_attacks(t, occ) & rooks)) return true;
    const uint64_t bishops = them & (b.type_bb[BISHOP] | b.type_bb[QUEEN]);
    return (bishop_lines_bb[t] & bishops) && (bishop_attacks(t, occ) & bishops);
}

// The test on the current position, inline so that make/undo and the
// legality helpers pay no call for it.
template <int C>
inline bool sq_attacked_by(int target) {
    return attacked_in<C>(sq64(target), occupied_bb(), board_.colour_bb[C]);
}

// Every piece of either colour that attacks the square of bit index t when
// the occupied squares are occ (pieces off occ still count when they attack;
// callers mask them out).
inline uint64_t attackers_to(int t, uint64_t occ) {
    const board_t &b = board_;
    return (pawn_attacks_bb[BLACK][t] & b.colour_bb[WHITE] & b.type_bb[PAWN]) |
           (pawn_attacks_bb[WHITE][t] & b.colour_bb[BLACK] & b.type_bb[PAWN]) |
           (knight_attacks_bb[t] & b.type_bb[KNIGHT]) | (king_attacks_bb[t] & b.type_bb[KING]) |
           (rook_attacks(t, occ) & (b.type_bb[ROOK] | b.type_bb[QUEEN])) |
           (bishop_attacks(t, occ) & (b.type_bb[BISHOP] | b.type_bb[QUEEN]));
}

// The same, with the attacking colour as an argument.
inline bool is_sq_attacked(int sq, int attacker) {
    return attacker ? sq_attacked_by<BLACK>(sq) : sq_attacked_by<WHITE>(sq);
}

// True when the side to move stands in check.
bool in_check();

// The check status of one position, keyed by its hash key. The search learns
// whether a move gives check right after making it, and the search of the
// position that follows needs the same answer: the note spares it a second
// attack test. A note about any other position is ignored.
struct check_note_t {
    uint64_t key;
    bool check;
};
extern check_note_t check_note;

// in_check(), noting the answer for the current position.
inline bool in_check_noting() {
    const bool check = in_check();
    check_note = {board->hash_key, check};
    return check;
}

// in_check(), taken from the note when the note is about the current position.
inline bool in_check_noted() {
    if (check_note.key == board->hash_key) return check_note.check;
    return in_check();
}
