// The endgame evaluator: drawn material balances, the knight-and-bishop
// mate, passed pawns with king and rook.
#include <gtest/gtest.h>

#include <string>

#include "eval/endgame.h"
#include "eval_support.h"
#include "position/board.h"

namespace {

using namespace eval_support;

void set(const std::string &fen) { ASSERT_TRUE(board_from_fen(fen.c_str())) << fen; }

TEST(Endgame, DrawnBalancesWithoutPawns) {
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
    use_pawn_table();
    for (const Case &c : cases) {
        set(c.fen);
        const int score = evaluate_endgame();
        if (c.drawn) EXPECT_EQ(score, 0) << c.what;
        else EXPECT_NE(score, 0) << c.what;
    }
}

// Whole scores, counted term by term in the comments.
TEST(Endgame, ScoredPositions) {
    struct Case {
        const char *what;
        const char *fen;
        int score;
    };
    const Case cases[] = {
        // White: king d3 5, bishop f1 psq -2, knight d4 psq 10 + outpost 10,
        // knight imbalance without pawns -30, trading -2 x 2, material 646,
        // mating pattern for the light bishop with the king in the h1 corner
        // 2 x 3 - 10 x 0. Black: king on h1 -20.
        {"KNBK, king in the right corner", "8/8/8/8/3N4/3K4/8/5B1k w - - 0 1",
         5 - 2 + 20 - 30 - 4 + 646 + 6 + 20},
        // The same with the king on a1: 2 x 4 - 10 x 7; black king a1 -20.
        {"KNBK, king in the wrong corner", "8/8/8/8/3N4/3K4/8/k4B2 w - - 0 1",
         5 - 2 + 20 - 30 - 4 + 646 - 62 + 20},
        // A dark bishop on e1 makes a1 the right corner: 2 x 4 - 10 x 0;
        // bishop e1 psq -5.
        {"KNBK, dark bishop", "8/8/8/8/3N4/3K4/8/k3B3 w - - 0 1", 5 - 5 + 20 - 30 - 4 + 646 + 8 + 20},
        // The first case mirrored: the bishop on f8 is dark, so the king on h8
        // already stands in a right corner: 2 x 4 - 10 x 0.
        {"KNBK for black, seen by white", "5b1K/8/3k4/3n4/8/8/8/8 w - - 0 1",
         -(5 - 2 + 20 - 30 - 4 + 646 + 8 + 20)},
        // Pawn e5: psq 14 + passed 30 - isolated 12; king proximity 50 - 30;
        // king e4 12; material 100. Black king e8 -10.
        {"passed pawn with its king", "4k3/8/8/4P3/4K3/8/8/8 w - - 0 1", 32 + 20 + 12 + 100 + 10},
        // Plus the rook e1: psq 4, centre file 5, behind the passer 15, rook
        // imbalance with one pawn 48, trading -2, material 500.
        {"passed pawn with rook behind", "4k3/8/8/4P3/4K3/8/8/4R3 w - - 0 1",
         32 + 20 + 12 + 100 + 10 + 4 + 5 + 15 + 48 - 2 + 500},
        {"passed pawn with rook behind, black to move", "4k3/8/8/4P3/4K3/8/8/4R3 b - - 0 1",
         -(32 + 20 + 12 + 100 + 10 + 4 + 5 + 15 + 48 - 2 + 500)},
    };
    use_pawn_table();
    for (const Case &c : cases) {
        set(c.fen);
        EXPECT_EQ(evaluate_endgame(), c.score) << c.what;
    }
}

}  // namespace
