#pragma once
// A fixture for tests that run the search in the test process: a worker of
// its own bound to an empty table, no clock and no node or mate limit, the
// console's options and no reporter: the search prints nothing.
#include <gtest/gtest.h>

#include <memory>

#include "position/position.h"
#include "search/limits.h"
#include "search/tt.h"
#include "search/worker.h"

class QuietSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tt.resize(16));
        worker_new_game(w);
        ASSERT_TRUE(board_from_fen(pos, START_FEN));
        limits.infinite = true;
        bind();
    }

    // Binds the worker again (after a change of limits or options that the
    // control must see) and starts its control.
    void bind() {
        worker_bind(w, &tt, &control, &limits, &options);
        control.start(limits);
    }

    // A search state as after a new game, table included.
    void fresh() {
        tt.clear();
        w.si.clear();
    }

    transposition_table_t tt;
    std::unique_ptr<search_worker_t> owned = std::make_unique<search_worker_t>();
    search_worker_t &w = *owned;
    position_t &pos = w.pos;
    search_control_t control;
    search_limits_t limits;
    search_options_t options;
};
