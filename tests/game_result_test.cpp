// The rules that end a game: mate, stalemate, threefold repetition over the
// game's moves, the fifty-move rule and material that can never mate.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "frontend/game_result.h"
#include "moves/evasion.h"
#include "moves/move.h"
#include "position_fixture.h"

namespace {

using GameResult = PositionTest;

TEST_F(GameResult, PositionsAndGames) {
    using r = game_result_t;
    struct Case {
        const char *fen;
        const char *moves;  // coordinates, played from the FEN
        game_result_t expected;
    };
    const Case cases[] = {
        {START_FEN, "", r::none},
        {"5Q1k/8/6K1/8/8/8/8/8 b - - 0 1", "", r::white_mates},
        {"8/8/8/8/8/6k1/8/5q1K w - - 0 1", "", r::black_mates},
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "", r::stalemate},
        // the fifty-move rule, and a mate on the hundredth half-move that wins all the same
        {"7k/8/6K1/8/8/8/5Q2/8 b - - 99 80", "", r::none},
        {"7k/8/6K1/8/8/8/5Q2/8 b - - 100 80", "", r::fifty_moves},
        {"7k/8/6K1/8/8/8/8/5Q2 w - - 99 80", "f1f8", r::white_mates},
        {"7k/8/6K1/8/8/8/8/5Q2 w - - 99 80", "f1f2", r::fifty_moves},
        {"7k/8/6K1/8/8/8/1p6/3Q4 w - - 99 80", "d1e2", r::fifty_moves},
        {"7k/8/6K1/8/8/8/1p6/3Q4 w - - 99 80", "d1d2 b2b1q", r::none},  // a pawn move starts the count again
        // material that can never mate, and material that can
        {"8/8/4k3/8/8/8/8/4K3 w - - 0 1", "", r::insufficient_material},
        {"8/8/4k3/8/8/8/8/4KN2 w - - 0 1", "", r::insufficient_material},
        {"8/8/4k3/8/8/8/8/4KB2 w - - 0 1", "", r::insufficient_material},
        {"8/8/4kn2/8/8/8/8/4K3 w - - 0 1", "", r::insufficient_material},
        {"8/8/4bk2/8/8/8/8/4KB2 w - - 0 1", "", r::insufficient_material},  // both bishops on light squares
        {"8/8/4k3/8/8/8/3B4/2B1K3 w - - 0 1", "", r::insufficient_material},
        {"8/8/5k2/4b3/8/8/8/4KB2 w - - 0 1", "", r::none},  // bishops on both colours
        {"8/8/4k3/8/8/8/8/2B1KB2 w - - 0 1", "", r::none},
        {"8/8/4kn2/8/8/8/8/4KN2 w - - 0 1", "", r::none},
        {"8/8/4kn2/8/8/8/8/4KB2 w - - 0 1", "", r::none},
        {"8/8/4k3/8/8/8/8/3NKN2 w - - 0 1", "", r::none},
        {"8/8/4k3/8/8/8/4P3/4K3 w - - 0 1", "", r::none},
        {"8/8/4k3/8/8/8/8/4KR2 w - - 0 1", "", r::none},
        {"7k/8/6K1/8/8/8/1p6/3N4 w - - 0 1", "d1b2", r::insufficient_material},
        // threefold repetition over the moves of the game
        {START_FEN, "g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1", r::none},
        {START_FEN, "g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8", r::repetition},
        // an en-passant square counts only when the capture could be made
        {START_FEN, "e2e4 e7e5 g1f3 b8c6 f3g1 c6b8 g1f3 b8c6 f3g1 c6b8", r::repetition},
        {"rnbqkbnr/pppppppp/8/4P3/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 2",
         "d7d5 g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8", r::none},
        {"rnbqkbnr/pppppppp/8/4P3/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 2",
         "d7d5 g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8", r::repetition},
        // a pinned pawn cannot take en passant
        {"4k3/8/8/r2pP2K/8/8/8/8 w - d6 0 2", "h5h4 e8e7 h4h5 e7e8 h5h4 e8e7 h4h5 e7e8", r::repetition},
        {"4k3/8/8/3pP2K/8/8/8/8 w - d6 0 2", "h5h4 e8e7 h4h5 e7e8 h5h4 e8e7 h4h5 e7e8", r::none},
        {START_FEN, "e2e4 e7e5 g1f3 b8c6 f3g1 c6b8 g1f3 b8c6 f3g1 d7d6 g1f3 d6d5", r::none},
        // the lost castling rights make the later positions new ones
        {START_FEN, "e2e4 e7e5 e1e2 e8e7 e2e1 e7e8 e1e2 e8e7 e2e1 e7e8", r::none},
        {START_FEN, "e2e4 e7e5 e1e2 e8e7 e2e1 e7e8 e1e2 e8e7 e2e1 e7e8 e1e2 e8e7 e2e1 e7e8", r::repetition},
        // the position set up counts as the first occurrence
        {"1R6/8/8/2B5/2K5/8/8/k7 w - - 0 1", "c4d4 a1a2 d4c4 a2a1 c4d4 a1a2 d4c4 a2a1", r::repetition},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(board_from_fen(pos, c.fen)) << c.fen;
        std::istringstream moves(c.moves);
        for (std::string text; moves >> text;) {
            move_t typed;
            ASSERT_TRUE(parse_move(pos, text.c_str(), &typed)) << text;
            ASSERT_TRUE(make_if_legal(pos, move_word(typed))) << c.fen << "  " << text;
        }
        EXPECT_EQ(game_result(pos), c.expected) << c.fen << "  " << c.moves;
        // Trimming the history of a long game keeps what the rules need.
        board_trim_history(pos);
        EXPECT_EQ(game_result(pos), c.expected) << "after trimming: " << c.fen << "  " << c.moves;
    }
}

TEST_F(GameResult, TextsAsPgnWritesThem) {
    using r = game_result_t;
    EXPECT_STREQ(game_result_text(r::none), "");
    EXPECT_STREQ(game_result_text(r::white_mates), "1-0 {White mates}");
    EXPECT_STREQ(game_result_text(r::black_mates), "0-1 {Black mates}");
    EXPECT_STREQ(game_result_text(r::stalemate), "1/2-1/2 {Stalemate}");
    EXPECT_STREQ(game_result_text(r::repetition), "1/2-1/2 {Draw by repetition}");
    EXPECT_STREQ(game_result_text(r::fifty_moves), "1/2-1/2 {Fifty-move rule}");
    EXPECT_STREQ(game_result_text(r::insufficient_material), "1/2-1/2 {Insufficient material}");
}

}  // namespace
