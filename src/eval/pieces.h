#pragma once
// The terms of knights, bishops, rooks and queens (mobility, square control,
// attacks on the enemy king's zone and the king danger they add up to,
// threats on greater enemy pieces, outposts, file and pattern terms) and the
// kings' pawn shelter.

#include "eval/weights.h"

struct pawn_entry_t;
struct position_t;

// Which squares around a king its enemy's pieces are rewarded for reaching.
enum king_zone_t : int { ZONE_EMPTY = 0, ZONE_KINGSIDE = 1, ZONE_QUEENSIDE = 2 };

struct king_safety_t {
    score_pair_t shelter;  // pawn-shelter score of the king's colour
    king_zone_t zone;  // the king's zone, scored by the enemy's pieces
};

// Each term a middle-game and an endgame value.
//
// The evaluator's forms, for both trace policies: the king's shelter and
// zone, and the sum over the pieces of one colour (see below).
template <class Trace>
king_safety_t eval_king_safety(const position_t &pos, int colour, Trace &trace);
template <class Trace>
score_pair_t eval_pieces(const position_t &pos, const pawn_entry_t &pawns, int colour, king_zone_t enemy_zone,
                         Trace &trace);

// Shelter and zone of the white and of the black king.
king_safety_t eval_white_king_safety(const position_t &pos);
king_safety_t eval_black_king_safety(const position_t &pos);

// Sum over all queens, rooks, bishops and knights of one colour: piece-square
// value, mobility, square control and attacks on the enemy king's zone, the
// queen on the seventh, the rook and bishop terms and the outposts, then the
// king danger and the threats of the colour's pawns and pieces. pawns is the
// pawn entry of pos, whose attack sets the outposts and pawn threats read.
score_pair_t eval_white_pieces(const position_t &pos, const pawn_entry_t &pawns, king_zone_t black_king_zone);
score_pair_t eval_black_pieces(const position_t &pos, const pawn_entry_t &pawns, king_zone_t white_king_zone);

// The same sum of one colour, always computed without the popcount
// instruction, as on processors that lack it; the tests compare both ways.
score_pair_t eval_pieces_without_popcount(const position_t &pos, const pawn_entry_t &pawns, int colour,
                                          king_zone_t enemy_zone);

// Rook file, rank and trapped-rook term of a rook of that colour on sq.
score_pair_t eval_white_rook(const position_t &pos, int sq);
score_pair_t eval_black_rook(const position_t &pos, int sq);

// Trapped and blocked bishop term of a bishop of that colour on sq.
score_pair_t eval_white_bishop(const position_t &pos, int sq);
score_pair_t eval_black_bishop(const position_t &pos, int sq);

// Outpost values of a knight or bishop of the colour on sq, from the attack
// sets of the pawn entry.
score_pair_t eval_knight_outpost(const pawn_entry_t &pawns, int colour, int sq);
score_pair_t eval_bishop_outpost(const pawn_entry_t &pawns, int colour, int sq);

