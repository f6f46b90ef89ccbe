#pragma once
// The root search, and the principal variation read back from the
// transposition table.
#include <cstdint>

#include "search/searchinfo.h"

// Searches the root position to depth quarter plies within (alpha, beta);
// sets si->best_move whenever a root move raises alpha. Only the root moves
// that go searchmoves allows and that have no line of this iteration yet
// (si->excluded) are searched.
int root_search(int alpha, int beta, int depth);

// The number of root moves a search may choose from: the legal moves that
// go searchmoves allows.
int root_move_count();

// Reads the principal variation that starts with first (a legal move of the
// current position) from the table into pv; returns its length. It ends
// at a position that repeats or is drawn by the fifty-move rule; a cycle of
// table entries that fills PV_MAX moves is cut to plies moves.
int pv_read(uint32_t first, uint32_t *pv, int plies);

// Turns the search output off (for the bench command) or on.
void root_set_silent(bool silent);
