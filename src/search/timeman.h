#pragma once
// The time plan of a search: the soft budget and the hard limit computed
// from the clock of a go line, the soft test between iterations and the
// hard test at the checkup.
#include <cstdint>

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
    bool fixed;    // movetime: the soft budget does not apply
};

// The plan for a clock. Negative fields count as 0, every sum and product
// saturates, and both figures lie in 0..2000000000. The hard limit leaves
// overhead_ms of a running clock (a tenth of a clock below ten overheads);
// soft_before is kept as the soft budget of a movetime search.
time_plan_t time_plan(const go_clock_t &clock, int64_t overhead_ms, int32_t soft_before);

// Starts the clock of a new search.
void time_start();

// Between iterations: whether the finished iteration used enough of the
// soft budget that the next one is not begun.
bool time_soft_stop(int iteration);

// At the checkup: whether the hard limit has been reached.
bool time_hard_stop();

// A ponder search becomes a timed one; with Reset Timer On Ponderhit the
// clock and the node count start again.
void time_ponderhit();
