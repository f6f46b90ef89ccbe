#pragma once
// The helper threads of a Lazy SMP search: each has a worker of its own and
// waits between searches; at the main worker's start they search its root
// beside it, sharing its table, limits and control, until it stops them.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "search/worker.h"

// The most search threads a search may have, the main one included. The
// WebAssembly build runs on one thread.
#ifdef __EMSCRIPTEN__
constexpr int THREADS_MAX = 1;
#else
constexpr int THREADS_MAX = 256;
#endif

class search_threads_t final : public search_helpers_t {
public:
    search_threads_t() = default;
    search_threads_t(const search_threads_t &) = delete;
    search_threads_t &operator=(const search_threads_t &) = delete;
    ~search_threads_t();

    // Keeps count helper threads (0 for a search on the main thread alone),
    // each with a fresh worker. False, with fewer helpers, when the memory
    // or a thread cannot be had. Never called while a search runs.
    bool set_helpers(int count);

    // Clears what a new game clears in every helper's worker.
    void new_game();

    void start_helpers(const search_worker_t &main) override;
    void wait_helpers() override;
    int helper_count() const override { return static_cast<int>(helpers_.size()); }
    const search_worker_t &helper(int i) const override { return *helpers_[static_cast<std::size_t>(i)]->worker; }

private:
    struct helper_t {
        std::unique_ptr<search_worker_t> worker;
        std::thread thread;
    };
    // A helper's loop: each search started after the one numbered seen.
    void run(helper_t &h, uint64_t seen);
    void end_all();

    std::vector<std::unique_ptr<helper_t>> helpers_;
    std::mutex mutex_;
    std::condition_variable wake_;   // a search starts, or the threads end
    std::condition_variable done_;   // a helper has ended its search
    uint64_t generation_ = 0;        // counts the searches started
    int running_ = 0;                // helpers still searching the current root
    bool quit_ = false;
};
