#pragma once
// The root search, and the table walk that completes a principal variation
// cut short.
#include <cstdint>

#include "search/searchinfo.h"

struct search_worker_t;

// Searches the worker's root position to depth quarter plies within (alpha,
// beta); sets si.best_move whenever a root move raises alpha. Only the root
// moves that go searchmoves allows and that have no line of this iteration
// yet (si.excluded) are searched.
int root_search(search_worker_t &w, int alpha, int beta, int depth);

// The number of root moves a search may choose from: the legal moves that
// go searchmoves allows.
int root_move_count(search_worker_t &w);

// The table walk that follows on a variation pv[0..n) of the worker's
// position where the collected one was cut short (by a table hit) before
// plies moves; returns the new length. It ends at a position that repeats
// or is drawn by the fifty-move rule; a cycle of table entries that fills
// PV_MAX moves is cut to plies moves. The position, piece lists included,
// is left exactly as it was.
int pv_extend(search_worker_t &w, uint32_t *pv, int n, int plies);
