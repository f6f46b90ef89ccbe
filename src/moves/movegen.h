#pragma once
// Pseudo-legal move generation for the side to move, in a fixed order:
// pawns, queens, rooks, bishops, knights, the king, castling, en passant.
// Moves may leave the mover's king attacked; move_make settles legality.
#include "moves/move.h"

// Writes every pseudo-legal move into list (room for MAX_MOVES) and returns
// their number. Each record is cleared, so its score is 0.
int move_gen(move_t *list);

// Appends one move from from to to; a non-zero castle kind makes it that
// castling move.
void move_push(move_t *list, int *count, int from, int to, int castle_kind);

// Appends the four promotions of one pawn move, queen, rook, bishop, knight.
void move_promote(move_t *list, int *count, int from, int to);
