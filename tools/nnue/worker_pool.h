#pragma once
// The trainer's threads: a fixed set that runs one job at a time, meeting
// at barriers that spin before they sleep. A training step meets three
// times in about ten milliseconds; a barrier that put its threads to sleep
// every time would lose a large part of that to waking them.
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace nnue {

class spin_barrier_t {
public:
    explicit spin_barrier_t(int parties) : parties_(parties) {}

    void arrive_and_wait() {
        const uint32_t generation = generation_.load(std::memory_order_acquire);
        if (arrived_.fetch_add(1, std::memory_order_acq_rel) == parties_ - 1) {
            arrived_.store(0, std::memory_order_relaxed);
            generation_.fetch_add(1, std::memory_order_release);
            generation_.notify_all();
            return;
        }
        for (int spin = 0; spin < SPINS; ++spin) {
            if (generation_.load(std::memory_order_acquire) != generation) return;
#if defined(__x86_64__) || defined(__i386__)
            _mm_pause();
#endif
        }
        while (generation_.load(std::memory_order_acquire) == generation) generation_.wait(generation);
    }

private:
    static constexpr int SPINS = 1 << 12;  // some tens of microseconds
    const int parties_;
    std::atomic<int> arrived_{0};
    std::atomic<uint32_t> generation_{0};
};

class worker_pool_t {
public:
    explicit worker_pool_t(int threads) : start_(threads + 1), done_(threads + 1) {
        for (int t = 0; t < threads; ++t) threads_.emplace_back([this, t] { work(t); });
    }
    ~worker_pool_t() {
        quit_ = true;
        start_.arrive_and_wait();
        for (std::thread &t : threads_) t.join();
    }
    worker_pool_t(const worker_pool_t &) = delete;
    worker_pool_t &operator=(const worker_pool_t &) = delete;

    int size() const { return static_cast<int>(threads_.size()); }
    // Starts job(thread) on every thread; the caller may work meanwhile,
    // then waits with wait().
    void start(const std::function<void(int)> &job) {
        job_ = &job;
        start_.arrive_and_wait();
    }
    void wait() { done_.arrive_and_wait(); }
    void run(const std::function<void(int)> &job) {
        start(job);
        wait();
    }

private:
    void work(int t) {
        for (;;) {
            start_.arrive_and_wait();
            if (quit_) return;
            (*job_)(t);
            done_.arrive_and_wait();
        }
    }
    std::vector<std::thread> threads_;
    spin_barrier_t start_, done_;
    const std::function<void(int)> *job_ = nullptr;
    bool quit_ = false;  // written before the start barrier, read after it
};

}  // namespace nnue
