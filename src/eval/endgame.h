#pragma once
// The terms that matter as the material comes off: the kings' distance to
// passed pawns and the rooks behind them, trading down when ahead, the mate
// with knight and bishop, and the balances without pawns that are drawn.
#include "eval/weights.h"

struct position_t;

// Those terms of one colour, for both trace policies.
template <class Trace>
score_pair_t eval_endgame_terms(const position_t &pos, int colour, Trace &trace);

// No pawns and material that cannot win: at most a minor piece (or two
// knights) each, other than a lone rook, or equal rooks, two rooks, knight
// and bishop or two bishops on both sides.
bool drawn_without_pawns(const position_t &pos);

