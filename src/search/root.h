#pragma once
// What the search does at its root alone: the moves it may search, the move
// it tries first, the line and report of each new best move, and the table
// walk that completes a principal variation cut short.
#include <cstdint>

#include "moves/move.h"
#include "search/report.h"
#include "search/searchinfo.h"

struct search_worker_t;

// The number of root moves a search may choose from: the legal moves that
// go searchmoves allows.
int root_move_count(search_worker_t &w);

// Keeps in place, of the generated moves of the root, those the root
// searches: the legal moves that go searchmoves allows, that have no line of
// this iteration yet (si.excluded) and that hold the tablebases' best
// result; returns their number.
int root_moves_to_search(search_worker_t &w, move_t *list, int count);

// The move the root searches first, and plays when the search stops before
// any root move is resolved: the last best move, else the table's, and only
// a move of the list; 0 for none. si.best_move becomes that move.
uint32_t root_first_move(search_worker_t &w, const move_t *list, int count, uint32_t table_move);

// A root move raised alpha to score in an iteration of plies: it becomes the
// best move, its line is kept (and is the single line's) and reported.
void root_new_best(search_worker_t &w, uint32_t move, int score, int plies, bound_t bound);

// The table walk that follows on a variation pv[0..n) of the worker's
// position where the collected one was cut short (by a table hit) before
// plies moves; returns the new length. It ends at a position that repeats
// or is drawn by the fifty-move rule; a cycle of table entries that fills
// PV_MAX moves is cut to plies moves. The position, piece lists included,
// is left exactly as it was.
int pv_extend(search_worker_t &w, uint32_t *pv, int n, int plies);
