#include "search/timeman.h"

#include <cstdint>
#include <limits>

#include "frontend/options.h"
#include "search/searchinfo.h"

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

}  // namespace

time_plan_t time_plan(const go_clock_t &clock, int64_t overhead_ms, int32_t soft_before) {
    const int64_t t = not_negative(clock.time), inc = not_negative(clock.inc);
    const int64_t togo = not_negative(clock.movestogo), movetime = not_negative(clock.movetime);
    int64_t soft = soft_before, hard;
    if (movetime != 0) {
        hard = movetime > 3999 ? movetime - 100 : movetime - movetime / 40;
    } else if (togo == 0) {
        if (inc != 0) {
            soft = add(t / 30, inc);
            hard = larger(t / 4, inc - 100);
        } else {
            soft = t / 40;
            hard = t / 8;
        }
    } else if (togo == 1) {
        soft = t / 2;
        hard = smaller(t / 2, t - 500);
    } else if (inc != 0) {
        soft = add(t / smaller(togo, 30), inc);
        hard = add(inc, smaller(t / 3, four_times_over(t, togo)));
    } else {
        soft = t / smaller(togo, 20);
        hard = smaller(four_times_over(t, togo), t / 3);
    }
    if (movetime == 0 && t > 0) {
        // Never plan to use the whole clock: the answer must arrive before it runs out.
        const int64_t overhead = not_negative(overhead_ms);
        const int64_t margin = t >= times(10, overhead) ? overhead : t / 10;
        hard = smaller(hard, t - margin);
        soft = smaller(soft, hard);
    }
    return {to_limit(soft), to_limit(hard), movetime != 0};
}

void time_start() { opt->start_time = time_ms(); }

bool time_soft_stop(int iteration) {
    if (iteration < SOFT_FIRST_ITERATION || opt->infinite || opt->fixed_time) return false;
    return elapsed_ms(opt->start_time) > static_cast<int64_t>(opt->soft_time) * SOFT_SHARE / 128;
}

bool time_hard_stop() { return !opt->infinite && elapsed_ms(opt->start_time) >= opt->max_time; }

void time_ponderhit() {
    opt->infinite = 0;
    if (opt->reset_timer) {
        opt->start_time = time_ms();
        si->nodes = 0;
    }
}
