// What the engine's evaluation adds to the network's score (the pawnless
// endings that cannot be won), and the console's eval command that shows it.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine_process.h"
#include "eval/endgame.h"
#include "eval/wdl.h"
#include "frontend/console.h"
#include "frontend/engine.h"
#include "nnue/accumulator.h"
#include "nnue/evaluate.h"
#include "nnue/net.h"
#include "position_fixture.h"

namespace {

using DrawnEndings = PositionTest;

// The drawn balances score 0 whatever the net says; every other position
// keeps the net's score, pawns on the board or not.
TEST_F(DrawnEndings, ScoreZeroOverTheNet) {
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
    int overruled = 0;  // drawn balances the net alone does not score 0
    for (const Case &c : cases) {
        set_fen(c.fen);
        EXPECT_EQ(drawn_without_pawns(pos), c.drawn) << c.what;
        const net_t &active = net_active();
        const int bucket = net_output_bucket(std::popcount(pos.occupied_bb()), active.output_buckets);
        const int net = nnue_score(accumulator_current(pos), pos.side, bucket, active);
        EXPECT_EQ(nnue_evaluate(pos), c.drawn ? 0 : net) << c.what;
        overruled += c.drawn && net != 0;
    }
    EXPECT_GT(overruled, 0);
}

std::string eval_output(const char *fen) {
    static engine_t engine;  // the command needs a position, not a book or a table
    EXPECT_TRUE(board_from_fen(engine.game, fen));
    console_t console;
    testing::internal::CaptureStdout();
    const command_result_t handled = console_command(engine, console, "eval");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(handled, command_result_t::done);
    return out;
}

// White's chances as the console prints them, from a score of the side to move.
std::string wdl_line(int score, int material, bool white_to_move) {
    const wdl_t w = wdl_of_score(score, material);
    char line[48];
    std::snprintf(line, sizeof line, " wdl %d %d %d\n", white_to_move ? w.win : w.loss, w.draw,
                  white_to_move ? w.loss : w.win);
    return line;
}

// The network's score as the console prints it: normalised, in pawns for
// White, then White's chances, whichever side is to move.
int net_score(const char *fen) { return nnue_evaluate(*position_of(fen)); }

std::string printed_eval(const char *fen, int material) {
    const int score = net_score(fen);
    const bool white = std::string(fen).find(" w ") != std::string::npos;
    char text[32];
    std::snprintf(text, sizeof text, " %.2f \n", normalised_score(white ? score : -score) / 100.0f);
    return text + wdl_line(score, material, white);
}

TEST(EvalCommand, PrintsPawnsForWhite) {
    for (const char *fen : {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", "4k3/8/8/8/8/8/8/3QK3 b - - 0 1",
                            "3qk3/8/8/8/8/8/8/4K3 w - - 0 1", "3qk3/8/8/8/8/8/8/4K3 b - - 0 1"}) {
        const std::string expected = printed_eval(fen, 9);
        EXPECT_EQ(eval_output(fen), expected) << fen;
        // The side with the queen is ahead, whoever is to move.
        EXPECT_EQ(expected[1] == '-', std::string(fen).find('q') != std::string::npos) << fen;
        // A queen up is worth about nine pawns to the net as well.
        EXPECT_GT(std::abs(net_score(fen)), 700) << fen;
        EXPECT_LT(std::abs(net_score(fen)), 1300) << fen;
    }
    EXPECT_EQ(eval_output(START_FEN), printed_eval(START_FEN, 78));
    // A zero score is never negated: no "-0.00".
    EXPECT_EQ(eval_output("4k3/8/8/8/8/8/8/4K3 b - - 0 1"), " 0.00 \n" + wdl_line(0, 0, false));
}

TEST(EvalCommand, ThroughTheProgram) {
    EXPECT_EQ(run_engine("eval\n"), printed_eval(START_FEN, 78));
    EXPECT_EQ(run_engine("eval \n"), printed_eval(START_FEN, 78));
    EXPECT_EQ(run_engine("eval now\n"), "Unknown option: eval now\nType help for the commands\n\n");
    EXPECT_EQ(run_engine("setboard 4k3/8/8/8/8/8/8/4K3 w - - 0 1\neval\n"), " 0.00 \n" + wdl_line(0, 0, true));

    // The same position evaluates the same after the engine has played Black.
    const std::string queens = "setboard 4k3/8/8/8/8/8/8/QQ2K3 w - - 0 1\neval\n";
    const std::string first = run_engine(queens);
    ASSERT_EQ(first.rfind(" -", 0), std::string::npos) << first;
    const std::string out = run_engine("sd 1\n" + queens + "new\ne4\n" + queens);
    EXPECT_EQ(out.find("limit\n\n" + first), std::string("search depth 1 plies, no time ").size()) << out;
    EXPECT_EQ(out.substr(out.size() - first.size()), first) << out;
}

}  // namespace
