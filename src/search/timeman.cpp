#include "search/timeman.h"

#include <chrono>
#include <cstdint>
#include <limits>

#include "search/limits.h"
#include "search/search.h"
#include "search/worker.h"

namespace {

constexpr int64_t INT64_TOP = std::numeric_limits<int64_t>::max();
// The clock is read in wrapping 32-bit milliseconds: limits stay far below.
constexpr int64_t LIMIT_TOP = 2000000000;
// The soft budget is used up at this fraction (of 128) between iterations.
constexpr int64_t SOFT_SHARE = 80;
// Iterations this shallow always run: they cost little.
constexpr int SOFT_FIRST_ITERATION = 8;

int64_t not_negative(int64_t v) { return v < 0 ? 0 : v; }

int64_t add(int64_t a, int64_t b) {
    int64_t sum;
    return __builtin_add_overflow(a, b, &sum) ? (a < 0 ? -INT64_TOP - 1 : INT64_TOP) : sum;
}

// factor * t, both not negative.
int64_t times(int64_t factor, int64_t t) {
    int64_t product;
    return __builtin_mul_overflow(factor, t, &product) ? INT64_TOP : product;
}

// (4 * t) / g exactly, without forming 4 * t; t >= 0, g > 0.
int64_t four_times_over(int64_t t, int64_t g) { return add(times(4, t / g), (t % g) * 4 / g); }

int64_t smaller(int64_t a, int64_t b) { return a < b ? a : b; }
int64_t larger(int64_t a, int64_t b) { return a > b ? a : b; }

int32_t to_limit(int64_t v) { return static_cast<int32_t>(v < 0 ? 0 : v > LIMIT_TOP ? LIMIT_TOP : v); }

// Below this clock a move takes a share of the clock that falls with it,
// t / SHORT_CLOCK_MS of the usual share at t ms: the reserve grows as the
// clock shrinks, a clock of a few dozen milliseconds still lasts a long
// game, and with an increment the clock does not stay a few moves' worth.
constexpr int64_t SHORT_CLOCK_MS = 1000;

// The usual share of a clock of t ms, in microseconds; t >= 0.
int64_t short_clock_share_us(int64_t usual_ms, int64_t t) {
    return t >= SHORT_CLOCK_MS ? times(1000, usual_ms) : usual_ms * t * 1000 / SHORT_CLOCK_MS;
}

time_plan_t plan_of(int64_t soft, int64_t hard_us, bool fixed) {
    hard_us = not_negative(hard_us);
    const int32_t hard = to_limit(hard_us / 1000);
    const int32_t sub_us = hard < LIMIT_TOP ? static_cast<int32_t>(hard_us % 1000) : 0;
    return {to_limit(soft), hard, sub_us, fixed};
}

}  // namespace

time_plan_t time_plan(const go_clock_t &clock, int64_t overhead_ms, int32_t soft_before) {
    const int64_t t = not_negative(clock.time), inc = not_negative(clock.inc);
    const int64_t togo = not_negative(clock.movestogo), movetime = not_negative(clock.movetime);
    const int64_t fixed_us = times(1000, movetime > 3999 ? movetime - 100 : movetime - movetime / 40);
    if (movetime != 0 && t == 0) return plan_of(soft_before, fixed_us, true);

    // The hard limit leaves the move overhead on the clock, or on a clock of
    // less than ten overheads a tenth of it, a millisecond at the least.
    const int64_t overhead = not_negative(overhead_ms);
    const int64_t margin = t >= times(10, overhead) ? overhead : larger(t / 10, smaller(t, 1));
    int64_t soft, hard_us;
    if (togo == 0) {
        if (inc != 0) {
            // A short clock is spent as without increment, and half the
            // increment at the least: the clock then grows back to where a
            // late answer does not lose.
            soft = add(t / 30, inc);
            hard_us = larger(short_clock_share_us(t / 4, t), times(1000, larger(inc - 100, inc / 2)));
        } else {
            soft = t / 40;
            hard_us = short_clock_share_us(t / 8, t);
        }
    } else if (togo == 1) {
        // The clock is filled again after this move: a short one may be
        // spent but for the margin, a long one by half.
        soft = t;
        hard_us = times(1000, larger(t / 2, SHORT_CLOCK_MS - margin));
    } else if (inc != 0) {
        soft = add(t / smaller(togo, 30), inc);
        hard_us = add(times(1000, inc), short_clock_share_us(smaller(t / 3, four_times_over(t, togo)), t));
    } else {
        soft = t / smaller(togo, 20);
        hard_us = short_clock_share_us(smaller(four_times_over(t, togo), t / 3), t);
    }
    // Never plan to use the whole clock: the answer must arrive before it runs out.
    hard_us = smaller(hard_us, times(1000, t - margin));
    soft = smaller(soft, hard_us / 1000);
    // A movetime and a clock both apply: the plan with the smaller hard limit is kept.
    if (movetime != 0 && fixed_us <= hard_us) return plan_of(soft_before, fixed_us, true);
    return plan_of(soft, hard_us, false);
}

int64_t time_now_us() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t time_elapsed_us(const search_control_t &control) { return time_now_us() - control.start_us.load(); }

bool time_soft_stop(const search_limits_t &limits, const search_control_t &control, int iteration,
                    int32_t scale_128) {
    if (iteration < SOFT_FIRST_ITERATION || control.infinite.load() || limits.fixed_time)
        return false;
    const int64_t budget_us = static_cast<int64_t>(limits.soft_time) * 1000 * SOFT_SHARE / 128;
    return time_elapsed_us(control) > budget_us * not_negative(scale_128) / 128;
}

int32_t time_soft_scale(soft_trend_t &trend, uint32_t best, int32_t score) {
    // By the iterations the best move has stayed: 0 means it changed in the last one.
    constexpr int32_t BY_STABILITY[] = {200, 150, 128, 108, 90};
    constexpr int32_t LAST = sizeof(BY_STABILITY) / sizeof(BY_STABILITY[0]) - 1;
    trend.stable = trend.scored && best == trend.best ? trend.stable + 1 : 0;
    // A mate score's changes are distances, not a worse position.
    const auto plain = [](int32_t v) { return v > -MATE_BOUND && v < MATE_BOUND; };
    const int32_t fall = trend.scored && plain(score) && plain(trend.score) ? trend.score - score : 0;
    trend.best = best;
    trend.score = score;
    trend.scored = true;
    int32_t scale = BY_STABILITY[trend.stable < LAST ? trend.stable : LAST];
    // A score that falls by a quarter pawn or more asks for a closer look.
    if (fall >= 25) scale = scale * (fall >= 60 ? 160 : 136) / 128;
    return scale;
}

int64_t time_left_us(const search_limits_t &limits, const search_control_t &control) {
    if (control.infinite.load()) return 1000000;
    const int64_t hard_us = static_cast<int64_t>(limits.max_time) * 1000 + limits.max_time_sub_us;
    return larger(hard_us - time_elapsed_us(control), 0);
}

bool time_hard_stop(const search_limits_t &limits, const search_control_t &control) {
    const int64_t deadline = control.deadline_us.load();
    if (deadline != 0 && time_now_us() >= deadline) return true;
    return !control.infinite.load() && time_left_us(limits, control) == 0;
}

void time_ponderhit(search_control_t &control, bool reset_timer) {
    // The new start is in place before the clock applies: the search must
    // never measure a ponder search's time against its hard limit.
    if (reset_timer) {
        control.start_us.store(time_now_us());
        control.restart_count.store(true);
    }
    control.infinite.store(false);
}
