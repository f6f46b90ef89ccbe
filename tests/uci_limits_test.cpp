// The search limits of a UCI go command: the time table, the margin that
// keeps the hard limit inside the clock, and the node and mate limits.
#include <gtest/gtest.h>

#include "frontend/uci.h"
#include "position/position.h"
#include "search/limits.h"
#include "search/search.h"
#include "search/timeman.h"
#include "search/worker.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

struct Limits {
    int soft, hard, fixed, infinite, depth;
};

// The limits of the last go read, in full.
search_limits_t last;

Limits limits_of(const char *fen, const char *go, int overhead = 50) {
    static position_t pos;
    EXPECT_TRUE(board_from_fen(pos, fen));
    last = uci_go_limits(go, pos, overhead, 30000);
    return {last.soft_time, last.max_time, last.fixed_time, last.infinite, last.max_depth};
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
        // A movetime and a clock: the smaller limit wins.
        {WHITE_TO_MOVE, "go wtime 100 btime 100 movetime 3000", {1, 1, 0, 0, 50}},
        {BLACK_TO_MOVE, "go wtime 100 btime 60000 movetime 3000", {30000, 2925, 1, 0, 50}},
        {WHITE_TO_MOVE, "go movetime 20000 wtime 60000 winc 1000", {3000, 15000, 0, 0, 50}},
        {WHITE_TO_MOVE, "go wtime 4000 winc 3000 movetime 3000", {2900, 2900, 0, 0, 50}},
        {WHITE_TO_MOVE, "go depth 6", {0, 0, 0, 1, 6}},
        {WHITE_TO_MOVE, "go ponder wtime 60000 btime 60000", {1500, 7500, 0, 1, 50}},
        {WHITE_TO_MOVE, "go infinite", {0, 0, 0, 1, 50}},
        {WHITE_TO_MOVE, "go", {0, 0, 0, 0, 50}},
    };
    for (const Case &c : cases) {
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
    // With one move to go the clock is filled again after the move: a short
    // one is spent but for the margin. The hard limit used to be at most
    // t - 500, and so 0 at half a second and below.
    struct LastMove {
        const char *go;
        int hard;
    };
    const LastMove last_moves[] = {
        {"go btime 800 movestogo 1", 750},  {"go btime 500 movestogo 1", 450}, {"go btime 300 movestogo 1", 270},
        {"go btime 100 movestogo 1", 90},   {"go btime 20 movestogo 1", 18},   {"go btime 1 movestogo 1", 0},
        {"go btime 1500 movestogo 1", 950}, {"go btime 3000 movestogo 1", 1500},
    };
    for (const LastMove &c : last_moves) {
        const Limits got = limits_of(BLACK_TO_MOVE, c.go);
        EXPECT_EQ(got.hard, c.hard) << c.go;
        EXPECT_EQ(got.soft, c.hard) << c.go;
    }
}

TEST(UciLimits, NodeAndMateLimits) {
    limits_of(WHITE_TO_MOVE, "go nodes 5000");
    EXPECT_EQ(last.max_nodes, 5000u);
    EXPECT_TRUE(last.infinite);  // no clock: the node count is the limit
    limits_of(WHITE_TO_MOVE, "go wtime 60000 btime 60000");
    EXPECT_EQ(last.max_nodes, 0u);
    EXPECT_EQ(last.mate_limit, 0);
    limits_of(WHITE_TO_MOVE, "go mate 3");
    EXPECT_EQ(last.mate_limit, 3);
    EXPECT_TRUE(last.infinite);
}

TEST(UciLimits, MoveOverheadIsTheClockMargin) {
    struct Case {
        int overhead;
        const char *go;
        int soft, hard;
    };
    const Case cases[] = {
        {50, "go wtime 1000 winc 2000", 950, 950},
        {500, "go wtime 10000 winc 20000", 9500, 9500},
        {2000, "go wtime 30000 winc 40000", 28000, 28000},
        {0, "go wtime 1000 winc 2000", 1000, 1000},
        {500, "go wtime 60000 btime 60000", 1500, 7500},  // far inside the clock: unchanged
        // Below ten margins a tenth of the clock is left, as for the default.
        {500, "go wtime 1000 winc 2000", 900, 900},
        {5000, "go wtime 4000 winc 9000", 3600, 3600},
        {5000, "go movetime 3000", 30000, 2925},          // a fixed time leaves its own margin
    };
    for (const Case &c : cases) {
        const Limits got = limits_of(WHITE_TO_MOVE, c.go, c.overhead);
        EXPECT_EQ(got.soft, c.soft) << c.overhead << " " << c.go;
        EXPECT_EQ(got.hard, c.hard) << c.overhead << " " << c.go;
    }
}

TEST(UciLimits, ExtremeClocksGiveSaneLimits) {
    // Clocks beyond any game, negative ones and numbers at the edge of 64
    // bits: every figure stays within 0 and the clock's range, and nothing
    // overflows (the sanitizer build checks the arithmetic itself).
    const char *const lines[] = {
        "go wtime 2147483647 btime 2147483647",
        "go wtime 100 winc 9223372036854775807",
        "go wtime -9223372036854775807 movestogo 1",
        "go wtime 9000000000000000000 movestogo 10",
        "go wtime 9223372036854775807 winc 9223372036854775807 movestogo 2",
        "go wtime 9223372036854775807 winc 9223372036854775807",
        "go wtime -5000 winc -9223372036854775807 movestogo -3",
        "go movetime 9223372036854775807",
        "go movetime -9223372036854775807",
        "go wtime 99999999999999999999999 movestogo 99999999999999999999",
    };
    for (const char *go : lines) {
        const Limits got = limits_of(WHITE_TO_MOVE, go);
        EXPECT_GE(got.soft, 0) << go;
        EXPECT_GE(got.hard, 0) << go;
        EXPECT_LE(got.soft, 2000000000) << go;
        EXPECT_LE(got.hard, 2000000000) << go;
        EXPECT_EQ(got.infinite, 0) << go;
    }
    // A clock of some hundred hours: the soft budget is not wrapped into a
    // stop right after the first iterations.
    limits_of(WHITE_TO_MOVE, "go wtime 2147483647 btime 2147483647");
    EXPECT_GT(last.soft_time, 50000000);
    search_control_t control;
    control.start(last);
    EXPECT_FALSE(time_soft_stop(last, control, 9));
    EXPECT_FALSE(time_soft_stop(last, control, 9, 250));
    EXPECT_FALSE(time_hard_stop(last, control));
    // A negative clock counts as an empty one: answer at once.
    EXPECT_EQ(limits_of(WHITE_TO_MOVE, "go wtime -9223372036854775807 movestogo 1").hard, 0);
}

TEST(UciLimits, TimePlanRowsMatchForOrdinaryClocks) {
    // The plan in 64 bits gives the figures of the plain table for clocks
    // any game has: every row, over a spread of clocks and increments.
    for (int64_t t : {1, 499, 500, 1000, 7777, 60000, 300000, 5400000}) {
        for (int64_t inc : {0, 1, 100, 2000}) {
            for (int64_t togo : {0, 1, 2, 25, 40}) {
                const time_plan_t plan = time_plan({t, inc, togo, 0}, 50, 30000);
                int64_t soft, hard;
                // Below a second a move's share of the clock falls with it.
                const auto short_share = [t](int64_t usual) { return t >= 1000 ? usual : usual * t / 1000; };
                const int64_t margin = t >= 500 ? 50 : std::max<int64_t>(t / 10, std::min<int64_t>(t, 1));
                if (togo == 0 && inc != 0)
                    soft = t / 30 + inc, hard = std::max({short_share(t / 4), inc - 100, inc / 2});
                else if (togo == 0) soft = t / 40, hard = short_share(t / 8);
                else if (togo == 1) soft = t, hard = std::max(t / 2, 1000 - margin);
                else if (inc != 0) soft = t / std::min<int64_t>(togo, 30) + inc, hard = inc + short_share(std::min(t / 3, 4 * t / togo));
                else soft = t / std::min<int64_t>(togo, 20), hard = short_share(std::min(4 * t / togo, t / 3));
                hard = std::max<int64_t>(0, std::min(hard, t - margin));
                soft = std::max<int64_t>(0, std::min(soft, hard));
                EXPECT_EQ(plan.soft, soft) << t << " " << inc << " " << togo;
                EXPECT_EQ(plan.hard, hard) << t << " " << inc << " " << togo;
                if (togo == 1 || t >= 1000) {
                    EXPECT_EQ(plan.hard_sub_us, 0) << t << " " << inc << " " << togo;
                }
            }
        }
    }
}

TEST(UciLimits, ASuddenDeathClockLastsALongGame) {
    // Half a second for the game and no increment, every move spending its
    // whole hard limit and a fifth of a millisecond more on the way to the
    // interface: the clock lasts well past a long game's moves. With a fixed
    // eighth of the clock (in whole milliseconds) it lasted 70.
    int64_t left_us = 500000;
    int moves = 0;
    while (left_us > 0 && moves < 1000) {
        const time_plan_t plan = time_plan({left_us / 1000, 0, 0, 0}, 50, 30000);
        const int64_t hard_us = int64_t{plan.hard} * 1000 + plan.hard_sub_us;
        ASSERT_LT(hard_us, std::max<int64_t>(left_us, 1)) << moves;
        left_us -= hard_us + 200;
        ++moves;
    }
    EXPECT_GE(moves, 200);
    // Below a second the share of the clock a move may take falls with it.
    int64_t last_share = 1000000;
    for (int64_t t : {999, 700, 400, 200, 100, 50, 20}) {
        const time_plan_t plan = time_plan({t, 0, 0, 0}, 50, 30000);
        const int64_t share = (int64_t{plan.hard} * 1000 + plan.hard_sub_us) * 1000 / t;  // per mille of a ms
        EXPECT_LT(share, last_share) << t;
        last_share = share;
    }
}

TEST(UciLimits, AnIncrementKeepsTheClockAboveALateAnswer) {
    // One second and 10 ms a move, every move spending its whole hard limit
    // and 2 ms more on the way: the clock settles well above what a late
    // answer on a busy machine costs. With a quarter of the clock a move it
    // fell to 35 ms, and answers 30 ms late lost on time.
    int64_t left = 1000;
    int64_t lowest = left;
    for (int move = 0; move < 300; ++move) {
        const time_plan_t plan = time_plan({left, 10, 0, 0}, 50, 30000);
        ASSERT_LT(plan.hard, left) << move;
        left += 10 - plan.hard - 2;
        lowest = std::min(lowest, left);
    }
    EXPECT_GE(lowest, 150);
}

TEST(UciLimits, RepeatedControlsKeepTheClock) {
    // 40 moves in 2 s, four times over, every move spending its whole hard
    // limit and 2 ms more on the way: the clock never runs out, and the
    // last move of a control still finds some left. With a third of the
    // clock a move near the control, it ran out.
    int64_t left_us = 0;
    int64_t lowest_us = 2000000;
    for (int control = 0; control < 4; ++control) {
        left_us += 2000000;
        for (int togo = 40; togo > 0; --togo) {
            const time_plan_t plan = time_plan({left_us / 1000, 0, togo, 0}, 50, 30000);
            left_us -= int64_t{plan.hard} * 1000 + plan.hard_sub_us + 2000;
            lowest_us = std::min(lowest_us, left_us);
        }
    }
    EXPECT_GE(lowest_us, 3000);
}

TEST(UciLimits, SoftBudgetFollowsTheBestMove) {
    // Iterations as (best move, score) and the scale after the last one.
    struct Case {
        const char *what;
        std::vector<std::pair<uint32_t, int32_t>> iterations;
        int32_t scale;
    };
    constexpr int32_t MATE = MATE_SCORE - 10;
    const Case cases[] = {
        {"first iteration", {{1, 0}}, 200},
        {"stayed once", {{1, 0}, {1, 0}}, 150},
        {"stayed twice", {{1, 0}, {1, 0}, {1, 0}}, 128},
        {"stayed three times", {{1, 0}, {1, 0}, {1, 0}, {1, 0}}, 108},
        {"stayed long", {{1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}}, 90},
        {"just changed after staying long", {{1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {2, 0}}, 200},
        {"changed back", {{1, 0}, {2, 0}, {1, 0}}, 200},
        {"fell by a quarter pawn", {{1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, -25}}, 90 * 136 / 128},
        {"fell a little less", {{1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, -24}}, 90},
        {"fell by more than half a pawn", {{1, 50}, {1, 50}, {1, -10}}, 128 * 160 / 128},
        {"fell only over two iterations", {{1, 50}, {1, 30}, {1, 10}}, 128},
        {"rose", {{1, 0}, {1, 300}}, 150},
        {"changed and fell", {{1, 0}, {2, -100}}, 200 * 160 / 128},
        // Mate distances are not a falling score.
        {"a mate further away", {{1, MATE}, {1, MATE - 100}}, 150},
        {"mated sooner", {{1, -MATE + 100}, {1, -MATE}}, 150},
        {"from a mate to a plain score", {{1, MATE}, {1, 0}}, 150},
    };
    for (const Case &c : cases) {
        soft_trend_t trend;
        int32_t scale = 0;
        for (const auto &[best, score] : c.iterations) scale = time_soft_scale(trend, best, score);
        EXPECT_EQ(scale, c.scale) << c.what;
    }
}

TEST(UciLimits, SoftStopAppliesTheScale) {
    // A soft budget of 1000 ms is used up at 625 ms, at scale_128 / 128 of
    // that with a scale; the clock is started in the past, so the elapsed
    // time lies just above the figures looked at, far below the next.
    search_limits_t limits;
    limits.soft_time = 1000;
    search_control_t control;
    control.start(limits);
    const auto at = [&](int64_t elapsed_ms, int iteration, int32_t scale) {
        control.start_us.store(time_now_us() - elapsed_ms * 1000);
        return time_soft_stop(limits, control, iteration, scale);
    };
    EXPECT_TRUE(at(700, 9, 128));
    EXPECT_FALSE(at(500, 9, 128));
    EXPECT_FALSE(at(700, 9, 200));   // a new best move: more time
    EXPECT_TRUE(at(1000, 9, 200));
    EXPECT_TRUE(at(500, 9, 90));     // a settled one: less
    EXPECT_FALSE(at(400, 9, 90));
    EXPECT_FALSE(at(5000, 7, 90));   // shallow iterations always run
    EXPECT_TRUE(at(1, 9, 0));
    limits.fixed_time = true;        // a movetime is not cut short
    EXPECT_FALSE(at(5000, 9, 90));
}

}  // namespace
