// Builds with asserts check themselves: after every make and undo the whole
// position record against one computed afresh, and the window and depth of
// every search node at entry. A record out of step stops the program there.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "move_test_support.h"
#include "moves/makemove.h"
#include "search/search.h"
#include "search_fixture.h"
#include "test_position.h"

namespace {

#ifndef NDEBUG
TEST(SelfCheckDeathTest, MakeAndUndoCheckThePosition) {
    ASSERT_TRUE(board_from_fen(START_FEN));
    const uint32_t move = move_test::legal_moves().front();
    struct Case {
        const char *what;
        void (*corrupt)();
        bool kept_by_undo;  // undo restores the keys from the history, not the rest
    };
    const Case cases[] = {
        {"key", [] { board->hash_key ^= 1; }, false},
        {"pawn bitboard", [] { board->pawn_bb[WHITE] ^= 1ULL << 40; }, true},
        {"material", [] { board->piece_mat[BLACK] += 1; }, true},
    };
    for (const Case &c : cases) {
        EXPECT_DEATH(
            {
                c.corrupt();
                move_make(move);
            },
            "board_is_consistent") << c.what;
        if (!c.kept_by_undo) continue;
        EXPECT_DEATH(
            {
                move_make(move);
                c.corrupt();
                move_undo();
            },
            "board_is_consistent") << c.what;
    }
    // Untouched, both pass.
    ASSERT_TRUE(move_make(move));
    EXPECT_TRUE(move_undo());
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
