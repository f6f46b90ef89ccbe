// The traced evaluation: the coefficients it records, times the weights of
// the table, give back the engine's own score on every position; and a
// changed weight reaches the evaluation once the derived tables are rebuilt.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "eval/eval.h"
#include "eval/weights.h"
#include "eval_support.h"
#include "position_fixture.h"

using namespace eval_support;

namespace {

// The score for the side to move that the trace's coefficients and the
// table give, in the evaluators' integer arithmetic.
int linear_score(const eval_trace_t &t, int side) {
    int64_t mg = 0, eg = 0;
    for (int i = 0; i < weight::COUNT; ++i) {
        mg += int64_t{t.coefficient[i]} * eval_weights[i].mg;
        eg += int64_t{t.coefficient[i]} * eval_weights[i].eg;
    }
    const int64_t white = (mg * t.phase + eg * (PHASE_MAX - t.phase)) / PHASE_MAX * t.scale;
    return static_cast<int>(side == WHITE ? white : -white);
}

using EvalTrace = PositionTest;

}  // namespace

TEST_F(EvalTrace, CoefficientsGiveTheScore) {
    std::vector<std::string> starts = quick_epd_fens();
    starts.emplace_back(START_FEN);
    starts.emplace_back("8/8/8/4k3/8/8/2B5/1N2K3 w - - 0 1");     // knight and bishop mate
    starts.emplace_back("8/8/3k4/8/8/3K4/3N4/8 b - - 0 1");        // a drawn balance
    starts.emplace_back("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");   // castling shelter
    rng_t rng{0x5DEECE66DULL};
    eval_trace_t trace;
    int positions = 0, middle = 0, endgame = 0, drawn = 0;
    for (const std::string &start : starts)
        for (int game = 0; game < 3; ++game) {
            if (!board_from_fen(pos, start.c_str())) break;
            random_playout(pos, rng, 120, [&] {
                const int score = static_eval(pos, pawns);
                ASSERT_EQ(static_eval_traced(pos, trace), score) << fen_of(pos);
                ASSERT_EQ(linear_score(trace, pos.side), score) << fen_of(pos);
                ++positions;
                (trace.phase > PHASE_MAX / 2 ? middle : endgame)++;
                drawn += trace.scale == 0;
            });
        }
    EXPECT_GT(positions, 1000);
    EXPECT_GT(middle, 100);
    EXPECT_GT(endgame, 100);
    EXPECT_GT(drawn, 0);
}

// Every linear block is counted somewhere: a weight the trace never records
// would be one the tuner cannot fit. Blocks whose entries all stay unused in
// random games (far ranks of a table) are fine; a whole block is not.
TEST_F(EvalTrace, EveryBlockIsRecorded) {
    std::vector<bool> seen(weight::COUNT, false);
    const char *fens[] = {
        START_FEN,
        "r1bq1rk1/pp3ppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R1BQ1RK1 w - - 0 9",
        "2kr3r/ppp2ppp/2n5/8/8/2N5/PPP2PPP/2KR3R w - - 0 12",
        "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 30",
        "8/8/8/4k3/8/8/2B5/1N2K3 w - - 0 1",
        "4k3/1P6/8/8/8/8/6p1/4K3 w - - 0 1",
        "r3k2r/1b4bq/8/8/8/8/7B/R3K2R w KQkq - 0 1",
        "rnbqkbnr/pp1ppppp/8/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2",
        "B5k1/8/1p6/8/8/8/8/6K1 w - - 0 1",
        "4k3/B7/1p6/8/8/8/8/4K3 w - - 0 1",
        "6k1/8/8/b7/1P6/8/8/6K1 w - - 0 1",
        "rn2kbnr/pppqpppp/8/8/8/8/PPPPPPPP/R1BQKBNR w KQkq - 0 1",
    };
    rng_t rng{0xC0FFEEULL};
    eval_trace_t trace;
    const auto note = [&] {
        static_eval_traced(pos, trace);
        for (int i = 0; i < weight::COUNT; ++i)
            if (trace.coefficient[i] != 0) seen[i] = true;
    };
    for (const char *fen : fens)
        for (int game = 0; game < 20; ++game) {
            ASSERT_TRUE(board_from_fen(pos, fen));
            note();
            random_playout(pos, rng, 60, note);
        }
    for (const weight_block_t &b : weight_blocks) {
        if (!b.linear) continue;  // read by the evaluation, not counted in the trace
        bool any = false;
        for (int i = 0; i < b.size; ++i) any = any || seen[b.offset + i];
        EXPECT_TRUE(any) << b.name;
    }
}

// The engine reads the table itself: a changed weight changes the score as
// its coefficient says once eval_weights_changed has rebuilt what is derived
// from it (here the reach tables of the square control).
TEST_F(EvalTrace, ChangedWeightsReachTheEvaluation) {
    ASSERT_TRUE(board_from_fen(pos, "rnbqkb1r/pp2pppp/3p1n2/8/3NP3/2N5/PPP2PPP/R1BQKB1R b KQkq - 2 5"));
    eval_trace_t trace;
    const int before = static_eval_traced(pos, trace);
    ASSERT_EQ(trace.scale, 1);
    for (const int block : {weight::SQUARE_CONTROL, weight::KNIGHT_BY_PAWNS, weight::PSQ_KNIGHT, weight::PSQ_PAWN}) {
        int index = block;
        while (trace.coefficient[index] == 0) ++index;
        ASSERT_LT(index, block + 64);
        const score_pair_t saved = eval_weights[index];
        eval_weights[index].mg += 12;
        if (index < weight::SQUARE_CONTROL || index > weight::SQUARE_CONTROL_LAST) eval_weights[index].eg += 12;
        eval_weights_changed();
        std::memset(pawns.entries, 0, sizeof(pawn_entry_t) * PAWN_TABLE_ENTRIES);
        // The same coefficients with the changed table give the new score.
        const int after = static_eval(pos, pawns);
        EXPECT_NE(after, before) << index;
        EXPECT_EQ(after, linear_score(trace, pos.side)) << index;
        eval_weights[index] = saved;
        eval_weights_changed();
        std::memset(pawns.entries, 0, sizeof(pawn_entry_t) * PAWN_TABLE_ENTRIES);
    }
    EXPECT_EQ(static_eval(pos, pawns), before);
}

// Whatever the weights, the evaluation treats both colours alike: every
// table is read from the side of the piece it scores. Random weights within
// each block's bounds show a table read by absolute rank at once. The two
// terms that are asymmetric by design, the connected passer next to a file
// of two pawns and the mating pattern's centre square, are set to zero.
TEST_F(EvalTrace, RandomWeightsKeepTheColoursAlike) {
    const auto saved = eval_weights;
    rng_t rng{0xABCDEF12345ULL};
    for (const weight_block_t &b : weight_blocks)
        for (int i = b.offset; i < b.offset + b.size; ++i) {
            const int low = b.low > -60 ? b.low : -60, high = b.high < 60 ? b.high : 60;
            eval_weights[i] = {low + rng.below(high - low + 1), low + rng.below(high - low + 1)};
        }
    eval_weights[weight::CONNECTED_PASSER] = {0, 0};
    eval_weights[weight::KBN_CENTRE_DISTANCE] = {0, 0};
    eval_weights_changed();
    std::memset(pawns.entries, 0, sizeof(pawn_entry_t) * PAWN_TABLE_ENTRIES);

    std::vector<std::string> starts = quick_epd_fens();
    starts.emplace_back(START_FEN);
    int checked = 0;
    for (const std::string &start : starts) {
        if (!board_from_fen(pos, start.c_str())) continue;
        random_playout(pos, rng, 80, [&] {
            const std::string fen = fen_of(pos);
            const int score = static_eval(pos, pawns);
            const std::string mirror = mirror_fen(fen);
            ASSERT_TRUE(board_from_fen(pos, mirror.c_str())) << mirror;
            EXPECT_EQ(static_eval(pos, pawns), score) << fen << " / " << mirror;
            ASSERT_TRUE(board_from_fen(pos, fen.c_str()));
            ++checked;
        });
    }
    eval_weights = saved;
    eval_weights_changed();
    EXPECT_GT(checked, 500);
}
