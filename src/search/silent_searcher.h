#pragma once
// A search of its own for the programs that search positions one after
// another without a front end (genfens, the data generator): a table and a
// worker that nothing else touches, and the limits and options of silent
// searches that only a node limit stops, so that an answer depends on the
// position and the searcher's history alone.
#include <memory>

#include "search/limits.h"
#include "search/tt.h"
#include "search/worker.h"

struct silent_searcher_t {
    transposition_table_t tt;
    std::unique_ptr<search_worker_t> worker = std::make_unique<search_worker_t>();
    search_control_t control;
    search_limits_t limits;
    search_options_t options;
    position_t &pos = worker->pos;

    // False when the table of table_mb megabytes cannot be had.
    bool init(int table_mb) {
        limits.infinite = true;
        worker_bind(*worker, &tt, &control, &limits, &options);
        if (!tt.resize(table_mb)) return false;
        worker_new_game(*worker);
        return true;
    }
};
