#pragma once
// Move ordering scores and pick-best selection.
#include <cstdint>

#include "moves/move.h"

struct search_worker_t;

// Writes every move's ordering score: hash move, promotions, winning and
// equal captures, killers, castling, history, losing captures last.
void ordering(search_worker_t &w, move_t *moves, int count, uint32_t hash_move);

// Scores captures and promotions only, for the quiescence search.
void ordering_captures(search_worker_t &w, move_t *moves, int count);

// Keeps a quiet move that caused a cutoff as the first killer of the worker's
// ply, the former first becoming the second; captures, promotions, the
// first killer itself and plies beyond the table are left out.
void store_killer(search_worker_t &w, uint32_t move);

// Swaps the best-scored move of moves[i..count) into position i (the
// earliest of equal scores) and returns it.
const move_t &pick_move(move_t *moves, int i, int count);
