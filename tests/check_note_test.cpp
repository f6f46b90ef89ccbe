#include <gtest/gtest.h>

#include "position/attack.h"
#include "position_fixture.h"

namespace {

constexpr const char *CHECKED = "4k3/8/8/8/8/8/4r3/4K3 w - - 0 1";   // white king checked by the rook
constexpr const char *QUIET = "4k3/8/8/8/8/8/3r4/4K3 w - - 0 1";     // the rook one file aside: no check

// A position and the check note that its keeper holds.
class CheckNote : public PositionTest {
protected:
    check_note_t note{};
};

TEST_F(CheckNote, NotingRecordsTheTrueStatusForThisPosition) {
    for (const char *fen : {CHECKED, QUIET}) {
        SCOPED_TRACE(fen);
        ASSERT_TRUE(board_from_fen(pos, fen));
        const bool check = in_check_noting(pos, note);
        EXPECT_EQ(check, in_check(pos));
        EXPECT_EQ(note.key, pos.hash_key);
        EXPECT_EQ(in_check_noted(pos, note), check);
    }
}

// A note left by another position must never answer for this one, whichever
// way the two statuses differ.
TEST_F(CheckNote, NoteOfAnotherPositionIsIgnored) {
    const struct {
        const char *noted, *current;
        bool expected;
    } cases[] = {{CHECKED, QUIET, false}, {QUIET, CHECKED, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.current);
        ASSERT_TRUE(board_from_fen(pos, c.noted));
        in_check_noting(pos, note);
        ASSERT_TRUE(board_from_fen(pos, c.current));
        EXPECT_EQ(in_check_noted(pos, note), c.expected);
    }
}

}  // namespace
