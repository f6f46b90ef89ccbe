#pragma once
// Endgame knowledge the evaluation applies on top of the network: the
// balances without pawns that cannot be won.

struct position_t;

// No pawns and material that cannot win: at most a minor piece (or two
// knights) each, other than a lone rook, or equal rooks, two rooks, knight
// and bishop or two bishops on both sides.
bool drawn_without_pawns(const position_t &pos);
