#pragma once
// The static evaluation of a position, in centipawns for the side to move.
// It reads the pawn structure through a pawn table that the caller owns.
#include <cstdint>

struct pawn_table_t;
struct position_t;

// The middle-game evaluation.
int evaluate(const position_t &pos, pawn_table_t &pawns);

// The evaluator that fits the material on the board: evaluate while the
// non-pawn material of both sides is above 2650, evaluate_endgame from there
// down. Every caller that needs a static score uses this.
int static_eval(const position_t &pos, pawn_table_t &pawns);

// Above this non-pawn material of both colours the middle-game evaluator runs.
constexpr int32_t ENDGAME_MATERIAL = 2650;

#include "position/global_position.h"  // transitional: the old signatures, removed in the next step
