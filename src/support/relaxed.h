#pragma once
// A count that one thread keeps and others read while it runs (the nodes
// of a search thread): relaxed atomic loads and stores, so that counting
// costs what a plain increment costs and no locked instruction is needed.
#include <atomic>
#include <cstdint>

class relaxed_counter_t {
public:
    relaxed_counter_t() = default;
    relaxed_counter_t(const relaxed_counter_t &) = delete;
    relaxed_counter_t &operator=(const relaxed_counter_t &) = delete;

    // Only the owner changes the count.
    relaxed_counter_t &operator++() {
        value_.store(value_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        return *this;
    }
    relaxed_counter_t &operator+=(uint64_t n) {
        value_.store(value_.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
        return *this;
    }
    relaxed_counter_t &operator=(uint64_t v) {
        value_.store(v, std::memory_order_relaxed);
        return *this;
    }
    operator uint64_t() const { return value_.load(std::memory_order_relaxed); }

private:
    std::atomic<uint64_t> value_{0};
};
