// Builds with asserts check themselves: after every make and undo the whole
// position record against one computed afresh, and the window and depth of
// every search node at entry. A record out of step stops the program there.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "move_test_support.h"
#include "moves/makemove.h"
#include "search/search.h"
#include "position_fixture.h"
#include "search_fixture.h"

namespace {

#ifndef NDEBUG
using SelfCheckDeathTest = PositionTest;

TEST_F(SelfCheckDeathTest, MakeAndUndoCheckThePosition) {
    ASSERT_TRUE(board_from_fen(pos, START_FEN));
    const uint32_t move = move_test::legal_moves(pos).front();
    struct Case {
        const char *what;
        void (*corrupt)(position_t &);
        bool kept_by_undo;  // undo restores the keys from the history, not the rest
    };
    const Case cases[] = {
        {"key", [](position_t &p) { p.hash_key ^= 1; }, false},
        {"pawn bitboard", [](position_t &p) { p.pawn_bb[WHITE] ^= 1ULL << 40; }, true},
        {"material", [](position_t &p) { p.piece_mat[BLACK] += 1; }, true},
    };
    for (const Case &c : cases) {
        EXPECT_DEATH(
            {
                c.corrupt(pos);
                move_make(pos, move);
            },
            "board_is_consistent") << c.what;
        if (!c.kept_by_undo) continue;
        EXPECT_DEATH(
            {
                move_make(pos, move);
                c.corrupt(pos);
                move_undo(pos);
            },
            "board_is_consistent") << c.what;
    }
    // Untouched, both pass.
    ASSERT_TRUE(move_make(pos, move));
    EXPECT_TRUE(move_undo(pos));
}

using SelfCheckSearchDeathTest = QuietSearchTest;

TEST_F(SelfCheckSearchDeathTest, SearchChecksItsWindowAndDepth) {
    EXPECT_DEATH(search(w, 10, 10, 4 * ONE_PLY, 1), "alpha < beta");
    EXPECT_DEATH(search(w, -INF_SCORE - 1, 0, 4 * ONE_PLY, 1), "alpha < beta");
    EXPECT_DEATH(search(w, -10, 10, -ONE_PLY, 1), "depth > -ONE_PLY");
}
#else
TEST(SelfCheck, OnlyInBuildsWithAsserts) { GTEST_SKIP() << "a release build carries no self-checks"; }
#endif

}  // namespace
