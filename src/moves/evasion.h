#pragma once
// Check evasions and the legality helpers built on them.
#include <cstdint>

#include "moves/move.h"

struct position_t;

// Writes the answers to a check of the side to move of pos: captures of the
// checker, interpositions and king moves, each tested legal, plus en-passant
// captures left to move_make. Outside check only the legal king moves.
int move_gen_evasions(position_t &pos, move_t *list);

// True when, with the piece on from moved to to (taking what stands there),
// test_sq is not attacked by the attacker colour. The position is as before
// afterwards, apart from list order.
bool is_legal(position_t &pos, int from, int to, int test_sq, int attacker);

// The pieces of the side to move that shield its king from an enemy slider.
uint64_t pinned_pieces(const position_t &pos);

// Whether a pseudo-legal move of the side to move, which is not in check,
// keeps its king safe; pinned as pinned_pieces(pos) gives it. Castling and
// en passant are not judged here: move_make tests those.
bool keeps_king_safe(const position_t &pos, const move_t &m, uint64_t pinned);

// The first generated move of pos whose from, to and promotion equal those
// of the move word, which must be a castle of the same kind when the word
// names one (a Chess960 king step and castle can share both squares); 0
// when none matches.
uint32_t generated_move(const position_t &pos, uint32_t move);

// Plays generated_move(pos, move); false when there is none or move_make
// refuses it.
bool make_if_legal(position_t &pos, uint32_t move);

// The first move of the list that move_make accepts (it is taken back at
// once); 0 when it accepts none.
uint32_t first_legal_of(position_t &pos, const move_t *list, int count);

// The first legal move of the side to move in generation order; 0 when the
// side has none (checkmate or stalemate).
uint32_t first_legal_move(position_t &pos);

