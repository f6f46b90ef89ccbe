#pragma once
// The static evaluation of the current position, in centipawns for the side
// to move.
#include <cstdint>

// The middle-game evaluation.
int evaluate();

// The evaluator that fits the material on the board: evaluate while the
// non-pawn material of both sides is above 2650, evaluate_endgame from there
// down. Every caller that needs a static score uses this.
int static_eval();

// Above this non-pawn material of both colours the middle-game evaluator runs.
constexpr int32_t ENDGAME_MATERIAL = 2650;
