#pragma once
// Move ordering scores and pick-best selection.
#include <cstdint>

#include "moves/move.h"

struct search_worker_t;

// Writes every move's ordering score: hash move, promotions, winning and
// equal captures, killers, the counter move, castling, history (the move's
// own and its continuations), losing captures last.
void ordering(search_worker_t &w, move_t *moves, int count, uint32_t hash_move);

// Scores captures and promotions only, for the quiescence search.
void ordering_captures(search_worker_t &w, move_t *moves, int count);

// Keeps a quiet move that caused a cutoff as the first killer of the worker's
// ply, the former first becoming the second; captures, promotions, the
// first killer itself and plies beyond the table are left out.
void store_killer(search_worker_t &w, uint32_t move);

// The history of a quiet move at the worker's ply: its own and its
// continuations of the moves one and two plies before, summed
// (within +-3 * HISTORY_MAX).
int quiet_history(const search_worker_t &w, const move_t &m);

// A quiet move failed high at the worker's ply: it becomes a killer and the
// counter move of the move before, and gains history at depth (its own and
// its continuations of the moves one and two plies before), which the quiet
// moves tried before it (from | to << 8) lose.
void reward_quiet_cut(search_worker_t &w, uint32_t move, const uint16_t *tried, int tried_count, int depth);

// Swaps the best-scored move of moves[i..count) into position i (the
// earliest of equal scores) and returns it.
const move_t &pick_move(move_t *moves, int i, int count);
