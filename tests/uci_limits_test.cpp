// The search limits of a UCI go command: the time table, the margin that
// keeps the hard limit inside the clock, and the node and mate limits.
#include <gtest/gtest.h>

#include "frontend/options.h"
#include "frontend/uci.h"
#include "position/board.h"

namespace {

struct Limits {
    int soft, hard, fixed, infinite, depth;
};

Limits limits_of(const char *fen, const char *go) {
    EXPECT_TRUE(board_from_fen(fen));
    opt->soft_time = 30000;
    uci_go_limits(go);
    return {opt->soft_time, opt->max_time, opt->fixed_time, opt->infinite, opt->max_depth};
}

constexpr const char *WHITE_TO_MOVE = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
constexpr const char *BLACK_TO_MOVE = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1";

TEST(UciLimits, TimeTable) {
    struct Case {
        const char *fen, *go;
        Limits want;
    };
    const Case cases[] = {
        {WHITE_TO_MOVE, "go wtime 60000 btime 60000", {1500, 7500, 0, 0, 50}},
        {WHITE_TO_MOVE, "go wtime 60000 winc 1000", {3000, 15000, 0, 0, 50}},
        {BLACK_TO_MOVE, "go btime 10000 movestogo 1", {5000, 5000, 0, 0, 50}},
        {WHITE_TO_MOVE, "go wtime 90000 movestogo 40", {4500, 9000, 0, 0, 50}},
        {WHITE_TO_MOVE, "go wtime 90000 winc 500 movestogo 40", {3500, 9500, 0, 0, 50}},
        {WHITE_TO_MOVE, "go movetime 3000", {30000, 2925, 1, 0, 50}},
        {WHITE_TO_MOVE, "go movetime 10000", {30000, 9900, 1, 0, 50}},
        // Every limit applies: the depth and the clock.
        {WHITE_TO_MOVE, "go depth 6 wtime 1000", {25, 125, 0, 0, 6}},
        {WHITE_TO_MOVE, "go movetime 1000 depth 30", {30000, 975, 1, 0, 30}},
        {WHITE_TO_MOVE, "go depth 6", {0, 0, 0, 1, 6}},
        {WHITE_TO_MOVE, "go ponder wtime 60000 btime 60000", {1500, 7500, 0, 1, 50}},
        {WHITE_TO_MOVE, "go infinite", {0, 0, 0, 1, 50}},
        {WHITE_TO_MOVE, "go", {0, 0, 0, 0, 50}},
    };
    for (const Case &c : cases) {
        opt->max_time = 50000;
        opt->fixed_time = 0;
        const Limits got = limits_of(c.fen, c.go);
        EXPECT_EQ(got.soft, c.want.soft) << c.go;
        EXPECT_EQ(got.hard, c.want.hard) << c.go;
        EXPECT_EQ(got.fixed, c.want.fixed) << c.go;
        EXPECT_EQ(got.infinite, c.want.infinite) << c.go;
        EXPECT_EQ(got.depth, c.want.depth) << c.go;
    }
}

TEST(UciLimits, HardLimitStaysInsideTheClock) {
    struct Case {
        const char *fen, *go;
        int clock;
    };
    const Case cases[] = {
        {WHITE_TO_MOVE, "go wtime 1000 winc 2000", 1000},
        {WHITE_TO_MOVE, "go wtime 300 winc 3000", 300},
        {WHITE_TO_MOVE, "go wtime 40 winc 1000", 40},
        {BLACK_TO_MOVE, "go btime 800 movestogo 1", 800},
        {BLACK_TO_MOVE, "go wtime 100000 btime 120 binc 100 movestogo 2", 120},
    };
    for (const Case &c : cases) {
        const Limits got = limits_of(c.fen, c.go);
        EXPECT_LT(got.hard, c.clock) << c.go;
        EXPECT_LE(got.hard, c.clock - (c.clock >= 500 ? 50 : c.clock / 10)) << c.go;
        EXPECT_LE(got.soft, got.hard) << c.go;
    }
    // The table's own row for a low clock and one move to go is already inside it.
    EXPECT_EQ(limits_of(BLACK_TO_MOVE, "go btime 800 movestogo 1").hard, 300);
}

TEST(UciLimits, NodeAndMateLimits) {
    limits_of(WHITE_TO_MOVE, "go nodes 5000");
    EXPECT_EQ(opt->max_nodes, 5000u);
    EXPECT_EQ(opt->infinite, 1);  // no clock: the node count is the limit
    limits_of(WHITE_TO_MOVE, "go wtime 60000 btime 60000");
    EXPECT_EQ(opt->max_nodes, 0u);
    EXPECT_EQ(opt->mate_limit, 0);
    limits_of(WHITE_TO_MOVE, "go mate 3");
    EXPECT_EQ(opt->mate_limit, 3);
    EXPECT_EQ(opt->infinite, 1);
}

}  // namespace
