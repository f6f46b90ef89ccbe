#pragma once
// Positions of the tests' own, as the engine's searches own theirs: a
// fixture for the tests that look at one position at a time, and positions
// set up on the heap for those that need several.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "position/position.h"

// A position at the start. The fixture lives on the heap: a position (its
// accumulator stack) is too large for a test's stack frame to hold several.
class PositionTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(board_from_fen(pos, START_FEN)); }

    // Sets up pos from fen; a FEN the reader refuses fails the test.
    void set_fen(const std::string &fen) { ASSERT_TRUE(board_from_fen(pos, fen.c_str())) << fen; }

    position_t pos{};
};

// A position of its own, set up from a FEN.
inline std::unique_ptr<position_t> position_of(const std::string &fen) {
    auto pos = std::make_unique<position_t>();
    EXPECT_TRUE(board_from_fen(*pos, fen.c_str())) << fen;
    return pos;
}

inline std::string fen_of(position_t &pos) {
    char fen[256];
    board_to_fen(pos, fen);
    return fen;
}
