#pragma once
// The static evaluation of the current position, in centipawns for the side
// to move.
#include <array>
#include <cstdint>

// The middle-game evaluation.
int evaluate();

// The evaluator that fits the material on the board: evaluate while the
// non-pawn material of both sides is above 2650, evaluate_endgame from there
// down. Every caller that needs a static score uses this.
int static_eval();

// Above this non-pawn material of both colours the middle-game evaluator runs.
constexpr int32_t ENDGAME_MATERIAL = 2650;

// Piece-square values by piece code and 0x88 square; each black row is the
// white row mirrored top to bottom.
extern const std::array<std::array<int16_t, 128>, 15> psq_table;

// Bishop pair and material imbalance of one colour, shared by both evaluators.
int eval_imbalance(int colour);

// Square tables are written as a board is read, rank 8 first and files a to
// h; from_ranks turns such a table into a 0x88 row, mirrored gives the row of
// the other colour (rank r read from rank 7 - r, sq ^ 0x70).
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
        if ((sq & 0x88) == 0) t[sq] = row[sq ^ 0x70];
    return t;
}
