#pragma once
// The root search with its console and UCI output, and the principal
// variation read back from the transposition table.
#include <cstdint>

constexpr int PV_MAX = 256;

extern uint32_t pv_backup[PV_MAX];

// Searches the root position to depth quarter plies within (alpha, beta);
// sets si->best_move whenever a root move raises alpha.
int root_search(int alpha, int beta, int depth);

// Writes the principal variation starting with the best move into buffer
// (room for PV_MAX moves of six characters and a NUL); returns the number
// of moves written.
int pv_to_string(char *buffer, int plies);

// Follows the table's moves from the current position into pv_backup[count..].
void collect(int &count);

// Turns the search output of the root off (for the bench command) or on.
void root_set_silent(bool silent);
