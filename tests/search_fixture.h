#pragma once
// A fixture for tests that run the search in the test process: an empty
// table and search state, console mode (lines the checkup reads are
// dropped), no clock and no node or mate limit, the root's output off; the
// options record is restored afterwards.
#include <gtest/gtest.h>

#include <cstring>

#include "frontend/options.h"
#include "search/root.h"
#include "search/searchinfo.h"
#include "search/tt.h"

class QuietSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (tt == nullptr) tt_init(16);
        tt_clear();
        std::memset(&si_, 0, sizeof(si_));
        saved_ = opt_;
        opt->mode = protocol_t::console;
        opt->infinite = 1;
        opt->max_nodes = 0;
        opt->mate_limit = 0;
        root_set_silent(true);
    }
    void TearDown() override {
        root_set_silent(false);
        opt_ = saved_;
    }

    options_t saved_;
};
