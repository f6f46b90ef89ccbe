#pragma once
// The bench command: a fixed search over built-in positions whose node count
// is the engine's signature, and whose speed is its nodes per second.
#include <cstdint>

constexpr int BENCH_DEPTH = 9;

struct bench_result_t {
    uint64_t nodes;
    int32_t ms;
};

// Searches every built-in position to depth plies, each from an empty table
// and a cleared search state, and leaves the position and options as they were.
bench_result_t bench_run(int depth);

// Runs bench_run with the depth given after the word (BENCH_DEPTH without one)
// and prints "<nodes> nodes <nps> nps".
void bench_command(const char *args);

// The built-in positions, for the tests.
extern const char *const bench_positions[];
extern const int bench_position_count;
