// The endgame evaluator: drawn material balances, the knight-and-bishop
// mate, passed pawns with king and rook.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eval/endgame.h"
#include "eval_support.h"
#include "position_fixture.h"

namespace {

using namespace eval_support;

using Endgame = PositionTest;

TEST_F(Endgame, DrawnBalancesWithoutPawns) {
    struct Case {
        const char *what;
        const char *fen;
        bool drawn;
    };
    const Case cases[] = {
        {"KK", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", true},
        {"KNK", "4k3/8/8/8/8/8/8/1N2K3 w - - 0 1", true},
        {"KBK", "4k3/8/8/8/8/8/8/2B1K3 b - - 0 1", true},
        {"KNNK", "4k3/8/8/8/8/8/8/1N2KN2 w - - 0 1", true},
        {"KNKB", "4k3/8/8/8/8/8/1b6/1N2K3 w - - 0 1", true},
        {"KRKR", "r3k3/8/8/8/8/8/8/R3K3 w - - 0 1", true},
        {"KRRKRR", "r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1", true},
        {"KNBKNB", "1nb1k3/8/8/8/8/8/8/1NB1K3 w - - 0 1", true},
        {"KBBKBB", "2b1kb2/8/8/8/8/8/8/2B1KB2 b - - 0 1", true},
        {"KRKN", "4k3/8/8/8/8/8/8/R3K1n1 w - - 0 1", false},
        {"KRK", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", false},
        {"KBBK", "4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1", false},
        {"KQKR", "r3k3/8/8/8/8/8/8/3QK3 w - - 0 1", false},
        {"KNK with a pawn", "4k3/4p3/8/8/8/8/8/1N2K3 w - - 0 1", false},
        {"KRKR with a pawn", "r3k3/8/8/8/8/8/7P/R3K3 w - - 0 1", false},
    };
    for (const Case &c : cases) {
        set_fen(c.fen);
        EXPECT_EQ(drawn_without_pawns(pos), c.drawn) << c.what;
        const int score = static_eval(pos, pawns);
        if (c.drawn) EXPECT_EQ(score, 0) << c.what;
        else EXPECT_NE(score, 0) << c.what;
    }
}

namespace w = weight;

// The endgame terms of each colour, counted term by term.
TEST_F(Endgame, TermsOfEachColour) {
    struct Case {
        const char *what;
        const char *fen;
        int colour;  // the side with the terms; the other has none
        std::vector<counted_t> terms;
    };
    const auto kpd = [](int distance) { return w::KING_PASSER_DISTANCE + distance; };
    // The kings' distances to the square in front of a passer on a rank.
    const auto own_stop = [](int rank) { return w::PASSER_OWN_KING_STOP + rank; };
    const auto enemy_stop = [](int rank) { return w::PASSER_ENEMY_KING_STOP + rank; };
    const Case cases[] = {
        // Two pieces on the board to trade; the light bishop mates in h1,
        // where the king stands, 3 from e4.
        {"KNBK, king in the right corner", "8/8/8/8/3N4/3K4/8/5B1k w - - 0 1", WHITE,
         {{w::TRADE_DOWN_PER_PIECE, 2}, {w::KBN_CENTRE_DISTANCE, 3}, {w::KBN_CORNER_DISTANCE, 0}}},
        // The king on a1: 4 from e4, 7 from the light corners.
        {"KNBK, king in the wrong corner", "8/8/8/8/3N4/3K4/8/k4B2 w - - 0 1", WHITE,
         {{w::TRADE_DOWN_PER_PIECE, 2}, {w::KBN_CENTRE_DISTANCE, 4}, {w::KBN_CORNER_DISTANCE, 7}}},
        // A dark bishop on e1 makes a1 the right corner.
        {"KNBK, dark bishop", "8/8/8/8/3N4/3K4/8/k3B3 w - - 0 1", WHITE,
         {{w::TRADE_DOWN_PER_PIECE, 2}, {w::KBN_CENTRE_DISTANCE, 4}, {w::KBN_CORNER_DISTANCE, 0}}},
        // The bishop on f8 is dark, so the king on h8 stands in a right corner.
        {"KNBK for black", "5b1K/8/3k4/3n4/8/8/8/8 w - - 0 1", BLACK,
         {{w::TRADE_DOWN_PER_PIECE, 2}, {w::KBN_CENTRE_DISTANCE, 4}, {w::KBN_CORNER_DISTANCE, 0}}},
        // The own king 1 from the passer, the enemy king 3; both kings 2
        // from e6, in front of it; no pieces to trade.
        {"passed pawn with its king", "4k3/8/8/4P3/4K3/8/8/8 w - - 0 1", WHITE,
         {{kpd(1), 1}, {kpd(3), -1}, {own_stop(4), 2}, {enemy_stop(4), 2}}},
        {"passed pawn with rook behind", "4k3/8/8/4P3/4K3/8/8/4R3 w - - 0 1", WHITE,
         {{kpd(1), 1}, {kpd(3), -1}, {own_stop(4), 2}, {enemy_stop(4), 2}, {w::ROOK_BEHIND_PASSER, 1},
          {w::TRADE_DOWN_PER_PIECE, 1}}},
        {"passed pawn with rook behind, black to move", "4k3/8/8/4P3/4K3/8/8/4R3 b - - 0 1", WHITE,
         {{kpd(1), 1}, {kpd(3), -1}, {own_stop(4), 2}, {enemy_stop(4), 2}, {w::ROOK_BEHIND_PASSER, 1},
          {w::TRADE_DOWN_PER_PIECE, 1}}},
        {"passed pawn with rook behind, for black", "4r3/8/8/4k3/4p3/8/8/4K3 w - - 0 1", BLACK,
         {{kpd(1), 1}, {kpd(3), -1}, {own_stop(4), 2}, {enemy_stop(4), 2}, {w::ROOK_BEHIND_PASSER, 1},
          {w::TRADE_DOWN_PER_PIECE, 1}}},
        // On its sixth rank, the own king far: 6 from e7, the enemy king 1.
        {"passed pawn, enemy king in front", "4k3/8/4P3/8/8/8/8/K7 w - - 0 1", WHITE,
         {{kpd(5), 1}, {kpd(2), -1}, {own_stop(5), 6}, {enemy_stop(5), 1}}},
        {"passed pawn, enemy king in front, for black", "k7/8/8/8/8/4p3/8/4K3 w - - 0 1", BLACK,
         {{kpd(5), 1}, {kpd(2), -1}, {own_stop(5), 6}, {enemy_stop(5), 1}}},
    };
    no_trace_t none;
    for (const Case &c : cases) {
        set_fen(c.fen);
        score_pair_t expected{0, 0};
        for (const counted_t &t : c.terms) {
            expected.mg += t.count * eval_weights[t.index].mg;
            expected.eg += t.count * eval_weights[t.index].eg;
        }
        EXPECT_EQ(eval_endgame_terms(pos, c.colour, none), expected) << c.what;
        EXPECT_EQ(eval_endgame_terms(pos, 1 - c.colour, none), (score_pair_t{0, 0})) << c.what;
        // The same terms as the trace counts them, whatever the weights are.
        eval_trace_t trace{};
        eval_endgame_terms(pos, c.colour, trace);
        int wanted[weight::COUNT] = {};
        for (const counted_t &t : c.terms) wanted[t.index] += c.colour == WHITE ? t.count : -t.count;
        for (int i = 0; i < weight::COUNT; ++i) EXPECT_EQ(trace.coefficient[i], wanted[i]) << c.what << " " << i;
    }
}

}  // namespace
