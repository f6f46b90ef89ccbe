#pragma once
// The evaluation for positions with little material left.

struct pawn_entry_t;
struct pawn_table_t;
struct position_t;

int evaluate_endgame(const position_t &pos, pawn_table_t &pawns);

// The same on the pawn entry of pos, for both trace policies; a drawn
// balance without pawns sets the trace's scale to 0.
template <class Trace>
int evaluate_endgame_traced(const position_t &pos, const pawn_entry_t &pawns, Trace &trace);

#include "position/global_position.h"  // transitional: the old signatures, removed in the next step
