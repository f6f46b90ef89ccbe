/*
 * Keeps threads parked on wake_ between searches and sends each through think_helper once per
 * search. start_helpers hands every worker the root and raises generation_, which run compares
 * with the last number it saw; the helper that brings running_ to 0 releases wait_helpers. Each
 * start needs its wait before the next, because running_ is overwritten.
 */
#include "search/threads.h"

#include <exception>

#include "search/think.h"

search_threads_t::~search_threads_t() { end_all(); }

void search_threads_t::end_all() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    for (auto &h : helpers_)
        if (h->thread.joinable()) h->thread.join();
    helpers_.clear();
    // Cleared once all threads are joined, or helpers created later by set_helpers would return at
    // once.
    quit_ = false;
}

void search_threads_t::run(helper_t &h, uint64_t seen) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return quit_ || generation_ != seen; });
        if (quit_) return;
        seen = generation_;
        lock.unlock();
        think_helper(*h.worker);
        lock.lock();
        if (--running_ == 0) done_.notify_all();
    }
}

bool search_threads_t::set_helpers(int count) {
    if (count < 0) count = 0;
    if (count == helper_count()) return true;
    end_all();
    try {
        for (int k = 0; k < count; ++k) {
            auto h = std::make_unique<helper_t>();
            h->worker = std::make_unique<search_worker_t>();
            h->worker->id = k + 1;
            worker_new_game(*h->worker);
            helper_t &ref = *h;
            helpers_.push_back(std::move(h));
            // seen is copied on the creating thread: if it holds 4 and a search raises generation_
            // to 5 before the new thread first locks, run still joins that search.
            ref.thread = std::thread([this, &ref, seen = generation_] { run(ref, seen); });
        }
    } catch (const std::exception &) {
        // No memory for a worker (bad_alloc) or no thread to run it (system_error):
        // the helpers started so far stay.
        if (!helpers_.empty() && !helpers_.back()->thread.joinable()) helpers_.pop_back();
        return false;
    }
    return true;
}

void search_threads_t::new_game() {
    for (auto &h : helpers_) worker_new_game(*h->worker);
}

void search_threads_t::start_helpers(const search_worker_t &main) {
    // Filled in without the lock while the helpers wait; the locked change of generation_ below
    // makes these writes visible to them.
    for (auto &h : helpers_) {
        search_worker_t &w = *h->worker;
        w.pos = main.pos;
        worker_bind(w, main.tt, main.control, main.limits, main.options);
        w.tb_root = main.tb_root;
        w.helpers = nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = helper_count();
        ++generation_;
    }
    wake_.notify_all();
}

void search_threads_t::wait_helpers() {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return running_ == 0; });
}
