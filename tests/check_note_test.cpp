#include <gtest/gtest.h>

#include "position/attack.h"
#include "test_position.h"

namespace {

constexpr const char *CHECKED = "4k3/8/8/8/8/8/4r3/4K3 w - - 0 1";   // white king checked by the rook
constexpr const char *QUIET = "4k3/8/8/8/8/8/3r4/4K3 w - - 0 1";     // the rook one file aside: no check

TEST(CheckNote, NotingRecordsTheTrueStatusForThisPosition) {
    for (const char *fen : {CHECKED, QUIET}) {
        SCOPED_TRACE(fen);
        ASSERT_TRUE(board_from_fen(fen));
        const bool check = in_check_noting();
        EXPECT_EQ(check, in_check());
        EXPECT_EQ(check_note.key, board->hash_key);
        EXPECT_EQ(in_check_noted(), check);
    }
}

// A note left by another position must never answer for this one, whichever
// way the two statuses differ.
TEST(CheckNote, NoteOfAnotherPositionIsIgnored) {
    const struct {
        const char *noted, *current;
        bool expected;
    } cases[] = {{CHECKED, QUIET, false}, {QUIET, CHECKED, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.current);
        ASSERT_TRUE(board_from_fen(c.noted));
        in_check_noting();
        ASSERT_TRUE(board_from_fen(c.current));
        EXPECT_EQ(in_check_noted(), c.expected);
    }
}

}  // namespace
