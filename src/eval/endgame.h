#pragma once
// The evaluation for positions with little material left.

struct pawn_table_t;
struct position_t;

int evaluate_endgame(const position_t &pos, pawn_table_t &pawns);

#include "position/global_position.h"  // transitional: the old signatures, removed in the next step
