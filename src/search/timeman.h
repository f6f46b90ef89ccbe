#pragma once
// The time plan of a search: the soft budget and the hard limit computed
// from the clock of a go line, the soft test between iterations and the
// hard test at the checkup.
#include <cstdint>

struct search_limits_t;
struct search_control_t;

// The side to move's clock as a go line gives it, in ms; absent fields are 0.
struct go_clock_t {
    int64_t time;       // wtime or btime
    int64_t inc;        // winc or binc
    int64_t movestogo;
    int64_t movetime;
};

struct time_plan_t {
    int32_t soft;  // ms after which no new iteration starts (scaled by 80/128)
    int32_t hard;  // ms after which the search stops where it is
    int32_t hard_sub_us;  // and microseconds beyond them, 0..999
    bool fixed;    // movetime: the soft budget does not apply
};

// The plan for a clock. Negative fields count as 0, every sum and product
// saturates, and both figures lie in 0..2000000000. The hard limit leaves
// overhead_ms of a running clock (a tenth of a clock below ten overheads, at
// least 1 ms); with one move to go a clock below a second is spent but for
// that margin, a longer one by half;
// below a second a move that the same clock must pay for takes a share of
// it that falls with it, so the reserve grows as the clock shrinks. A
// movetime and a clock both apply, the smaller hard limit winning; a plain
// movetime keeps soft_before as its soft budget.
time_plan_t time_plan(const go_clock_t &clock, int64_t overhead_ms, int32_t soft_before);

// The steady clock in microseconds: only differences mean anything.
int64_t time_now_us();

// Microseconds since the search's clock started (or restarted at a ponder hit).
int64_t time_elapsed_us(const search_control_t &control);

// Between iterations: whether the finished iteration used enough of the
// soft budget, scaled by scale_128 / 128, that the next one is not begun.
bool time_soft_stop(const search_limits_t &limits, const search_control_t &control, int iteration,
                    int32_t scale_128 = 128);

// The iterations a search has finished, as the soft budget reads them: the
// best move, for how many iterations it has stayed, and the last score.
struct soft_trend_t {
    uint32_t best = 0;
    int32_t stable = 0;  // iterations since the best move last changed
    int32_t score = 0;
    bool scored = false;  // an iteration has finished
};

// After an iteration with this best move and score: the soft budget's scale
// (of 128), less while the best move has stayed for several iterations, more
// when it has just changed or the score has fallen; trend is brought up to date.
int32_t time_soft_scale(soft_trend_t &trend, uint32_t best, int32_t score);

// At the checkup: whether the hard limit, or the control's deadline, has been reached.
bool time_hard_stop(const search_limits_t &limits, const search_control_t &control);

// Microseconds left before the hard limit, 0 once it is reached; a search
// without a clock limit has a whole second left at every look.
int64_t time_left_us(const search_limits_t &limits, const search_control_t &control);

// A ponder search becomes a timed one; with Reset Timer On Ponderhit the
// clock and the node count start again (the main worker restarts the count
// at its next look).
void time_ponderhit(search_control_t &control, bool reset_timer);
