#pragma once
// The bench: a fixed search over built-in positions whose node count is the
// engine's signature, and whose speed is its nodes per second.
#include <cstdint>

#include "search/limits.h"

class transposition_table_t;
struct search_worker_t;

constexpr int BENCH_DEPTH = 9;

struct bench_result_t {
    uint64_t nodes;
    int32_t ms;
};

// Searches every built-in position to depth plies on the worker alone, each
// from an empty table and a cleared search state, silently, with the
// settings of options otherwise (its tablebases, say). The worker keeps the
// last position; its shared parts are bound to this run.
bench_result_t bench_run(search_worker_t &w, transposition_table_t &tt, const search_options_t &options, int depth);

// The built-in positions, for the tests.
extern const char *const bench_positions[];
extern const int bench_position_count;
