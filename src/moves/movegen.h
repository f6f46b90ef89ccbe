#pragma once
// Pseudo-legal move generation for the side to move of a position, in a fixed order:
// pawns, queens, rooks, bishops, knights, the king, castling, en passant.
// Moves may leave the mover's king attacked; move_make settles legality.
#include <cstdint>
#include <cstring>

#include "moves/move.h"

struct position_t;

// Writes every pseudo-legal move of pos into list (room for MAX_MOVES) and
// returns their number. Each record is cleared, so its score is 0.
int move_gen(const position_t &pos, move_t *list);

// The captures and promotions (quiet ones too) of the same list, in the
// order they come there, for the quiescence search.
int move_gen_captures(const position_t &pos, move_t *list);

// Appends a move with score and promotion 0, writing the whole record as one
// word: its fields lie in the low bytes in order on little-endian x86.
inline void move_add(move_t *list, int &count, int from, int to, uint8_t flags) {
    const uint64_t record = uint64_t(from) | uint64_t(to) << 8 | uint64_t(flags) << 16;
    std::memcpy(&list[count++], &record, sizeof record);
}

// Appends one move from from to to; a non-zero castle kind makes it that
// castling move.
void move_push(move_t *list, int *count, int from, int to, int castle_kind);

// Appends the four promotions of one pawn move of pos, queen, rook, bishop, knight.
void move_promote(const position_t &pos, move_t *list, int *count, int from, int to);

