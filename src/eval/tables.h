#pragma once
// Tables and small helpers shared by the middle-game, endgame, pawn and piece
// evaluators. This header includes no other evaluation header, so each
// evaluator can use it without including another.
#include <array>
#include <bit>
#include <cstdint>

#include "eval/weights.h"
#include "position/position.h"
#include "position/geometry.h"

static_assert(WHITE == 0 && BLACK == 1, "the colour helpers of geometry.h count white as 0");

// A running middle-game and endgame sum of such terms.
struct score_t {
    int mg, eg;
    constexpr score_t &operator+=(score_pair_t t) {
        mg += t.mg;
        eg += t.eg;
        return *this;
    }
    constexpr score_t &operator+=(const score_t &t) {
        mg += t.mg;
        eg += t.eg;
        return *this;
    }
    constexpr score_t &operator-=(score_pair_t t) {
        mg -= t.mg;
        eg -= t.eg;
        return *this;
    }
};

// The piece-square weight of a piece of colour and type on the 0x88 square
// sq; black reads white's table mirrored top to bottom.
inline constexpr int psq_block[7] = {0,
                                     weight::PSQ_PAWN,
                                     weight::PSQ_KNIGHT,
                                     weight::PSQ_BISHOP,
                                     weight::PSQ_ROOK,
                                     weight::PSQ_QUEEN,
                                     weight::PSQ_KING};
template <class Trace>
inline score_pair_t psq_term(Trace &trace, int colour, int type, int sq) {
    return term(trace, psq_block[type] + square_index(colour, sq), colour);
}

// Material, bishop pair and material imbalance of one colour, shared by both
// evaluators (instantiated for both trace policies).
template <class Trace>
score_pair_t eval_material(const position_t &pos, int colour, Trace &trace);

// The bishop pair and imbalance part of it, middle-game value.
int eval_imbalance(const position_t &pos, int colour);

// Square tables are written as a board is read, rank 8 first and files a to
// h; from_ranks turns such a table into a 0x88 row, mirrored gives the row of
// the other colour (the value of sq is read at relative_square(BLACK, sq)).
template <typename T>
constexpr std::array<T, 128> from_ranks(const std::array<T, 64> &rank8_first) {
    std::array<T, 128> t{};
    for (int rank = 0; rank < 8; ++rank)
        for (int file = 0; file < 8; ++file) t[rank * 16 + file] = rank8_first[(7 - rank) * 8 + file];
    return t;
}

template <typename T>
constexpr std::array<T, 128> mirrored(const std::array<T, 128> &row) {
    std::array<T, 128> t{};
    for (int sq = 0; sq < 128; ++sq)
        if (on_board(sq)) t[sq] = row[relative_square(BLACK, sq)];
    return t;
}

// The bit index (rank * 8 + file) of the rearmost square of a non-empty set,
// seen from colour C: lowest rank for white, highest for black. The nearest
// square in front of a pawn is found the same way.
template <int C>
inline int rearmost(uint64_t set) {
    return C == WHITE ? std::countr_zero(set) : 63 - std::countl_zero(set);
}

// The piece code on the square that stands for sq on colour C's side of the
// board: patterns are named once, from white, and read for both colours.
template <int C>
inline uint8_t piece_on_relative(const position_t &pos, int sq) { return pos.piece_on(relative_square(C, sq)); }

