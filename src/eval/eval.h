#pragma once
// The hand-written evaluation of a position, in centipawns for the side to
// move, which the tuner fits; the engine evaluates with the network
// (nnue/evaluate.h).
// Every term has a middle-game and an endgame value (src/eval/weights.h);
// the score blends the two by the pieces left on the board. It reads the
// pawn structure through a pawn table that the caller owns.

struct pawn_table_t;
struct position_t;
struct eval_trace_t;

// The hand-written evaluation of the position.
int static_eval(const position_t &pos, pawn_table_t &pawns);

// static_eval for the tuner: every weight it reads is recorded in trace
// (cleared first), with the phase and a scale of 0 when it called the
// position a draw; the pawn structure is computed afresh, without a pawn
// table.
int static_eval_traced(const position_t &pos, eval_trace_t &trace);

