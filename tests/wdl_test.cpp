// The win-rate model and the normalised score.
#include <gtest/gtest.h>

#include "eval/wdl.h"
#include "position_fixture.h"

// Per mille that add up to 1000 at every score and material; the winning
// chance grows with the score, the two sides' chances mirror each other,
// and the score NORMAL_PAWN shows as 100.
TEST(WinRateModel, ChancesAddUpAndGrowWithTheScore) {
    for (int material = 0; material <= 90; material += 3) {
        int last_win = -1;
        for (int score = -3000; score <= 3000; score += 25) {
            const wdl_t w = wdl_of_score(score, material);
            EXPECT_TRUE(w.win >= 0 && w.draw >= 0 && w.loss >= 0) << score << " " << material;
            EXPECT_EQ(w.win + w.draw + w.loss, 1000) << score << " " << material;
            EXPECT_GE(w.win, last_win) << score << " " << material;
            last_win = w.win;
            const wdl_t other = wdl_of_score(-score, material);
            EXPECT_EQ(other.win, w.loss) << score << " " << material;
        }
        EXPECT_GT(wdl_of_score(3000, material).win, 990);
        EXPECT_GT(wdl_of_score(0, material).draw, wdl_of_score(0, material).win / 4);
    }
    EXPECT_EQ(normalised_score(NORMAL_PAWN), 100);
    EXPECT_EQ(normalised_score(-NORMAL_PAWN), -100);
    EXPECT_EQ(normalised_score(0), 0);
}

TEST(WinRateModel, MaterialCountsBothSides) {
    EXPECT_EQ(wdl_material(*position_of(START_FEN)), 78);
    EXPECT_EQ(wdl_material(*position_of("4k3/8/8/8/8/8/8/3QK3 w - - 0 1")), 9);
    EXPECT_EQ(wdl_material(*position_of("r3k3/p7/8/8/8/8/PP6/2B1K3 w - - 0 1")), 11);
}
