#pragma once
// The static evaluation of a position, in centipawns for the side to move.
// It reads the pawn structure through a pawn table that the caller owns.
#include <cstdint>

struct pawn_entry_t;
struct pawn_table_t;
struct position_t;
struct eval_trace_t;

// The middle-game evaluation.
int evaluate(const position_t &pos, pawn_table_t &pawns);

// The evaluator that fits the material on the board: evaluate while the
// non-pawn material of both sides is above 2650, evaluate_endgame from there
// down. Every caller that needs a static score uses this.
int static_eval(const position_t &pos, pawn_table_t &pawns);

// static_eval for the tuner: every weight it reads is recorded in trace
// (cleared first), with the phase of the evaluator it ran and a scale of 0
// when it called the position a draw; the pawn structure is computed afresh,
// without a pawn table.
int static_eval_traced(const position_t &pos, eval_trace_t &trace);

// The middle-game evaluator on the pawn entry of pos, for both trace policies.
template <class Trace>
int evaluate_traced(const position_t &pos, const pawn_entry_t &pawns, Trace &trace);

// Above this non-pawn material of both colours the middle-game evaluator runs.
constexpr int32_t ENDGAME_MATERIAL = 2650;

#include "position/global_position.h"  // transitional: the old signatures, removed in the next step
