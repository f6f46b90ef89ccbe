#pragma once
// The transposition table: per position the depth, bound, score and best
// move of a finished search node, in 64-byte buckets of four entries,
// shared by every search thread without locks.
#include <atomic>
#include <cstdint>

#include "search/search.h"

constexpr uint8_t TT_UPPER = 0;  // failed low: the score is at most this
constexpr uint8_t TT_LOWER = 1;  // failed high: the score is at least this
constexpr uint8_t TT_EXACT = 2;

// What the table knows of one position.
struct tt_entry_t {
    uint8_t depth;   // remaining depth in quarter plies
    uint8_t flags;   // low nibble bound, high nibble generation
    int16_t score;   // mate scores count their distance from this position
    uint32_t move;   // move word, or 0
};

// One entry in the table: its data in one word, and the position's key
// XOR that word. Threads read and write slots without locks; a slot read
// while another thread writes it, or written by two at once, pairs the data
// of one store with the check of another and so matches no key, unless by
// a chance as rare as two positions sharing a key. A move read from the
// table is always checked against the position before it is played.
struct tt_slot_t {
    std::atomic<uint64_t> data;
    std::atomic<uint64_t> check;
};
static_assert(sizeof(tt_slot_t) == 16, "four entries fill one 64-byte bucket");

// The sizes a table may have, in MB: up to 64 GB where the address space
// allows it, 1 GB on a 32-bit target.
constexpr int TT_MIN_MB = 8;
constexpr int TT_MAX_MB = sizeof(void *) >= 8 ? 65536 : 1024;

class transposition_table_t {
public:
    transposition_table_t() = default;
    transposition_table_t(const transposition_table_t &) = delete;
    transposition_table_t &operator=(const transposition_table_t &) = delete;
    ~transposition_table_t();

    // (Re)creates an empty table of size_mb megabytes, clamped to
    // TT_MIN_MB..TT_MAX_MB, cleared by threads threads at once. When the
    // memory cannot be had, the previous size is kept (emptied) or, failing
    // that, the smallest size (none at all, bytes() 0, when even that cannot
    // be had); returns true when the size asked for was had.
    bool resize(int size_mb, int threads = 1);

    // Empties the table, keeping its size, with threads threads at once; the
    // generation restarts at 1.
    void clear(int threads = 1);

    // Releases the table.
    void release();

    // A new search: its stores carry the next generation, 1..15.
    void new_search() { age_ = age_ < 15 ? age_ + 1 : 1; }

    // The first slot of the bucket of a key. The bucket index is the high 32
    // bits of the key times the bucket count, shifted down by 32: every
    // bucket of a table of any size can be reached, and the product, below
    // 2^62, is the same on every target.
    tt_slot_t *bucket(uint64_t key) const { return slots_ + ((key >> 32) * buckets_ >> 32) * 4; }

    // The entry of the position with this key; false on a miss.
    bool probe(uint64_t key, tt_entry_t *out) const;

    // Stores a result of the position with key, searched at ply; score is
    // seen from the root, as the search counts it.
    void save(uint64_t key, int ply, int depth, int score, int bound, uint32_t move);

    // Starts loading the bucket of a key into the cache, so that the probe
    // of a node just entered does not wait for memory.
    void prefetch(uint64_t key) const {
        if (slots_ != nullptr) __builtin_prefetch(bucket(key));
    }

    // The hashfull figure: how many of the first 1000 entries the running
    // search has stored, per mille of them; a whole number from 0 to 1000.
    double hashfull() const;

    bool empty() const { return slots_ == nullptr; }
    uint64_t bytes() const { return bytes_; }
    uint64_t buckets() const { return buckets_; }
    int age() const { return age_; }
    void set_age(int age) { age_ = age; }  // for the tests

    // The slots themselves, for the tests: slot i of the whole table.
    tt_slot_t *slots() const { return slots_; }

    // The data word of an entry and back.
    static uint64_t pack(const tt_entry_t &e) {
        return uint64_t{e.depth} | uint64_t{e.flags} << 8 | uint64_t{static_cast<uint16_t>(e.score)} << 16 |
               uint64_t{e.move} << 32;
    }
    static tt_entry_t unpack(uint64_t data) {
        return tt_entry_t{static_cast<uint8_t>(data), static_cast<uint8_t>(data >> 8),
                          static_cast<int16_t>(static_cast<uint16_t>(data >> 16)), static_cast<uint32_t>(data >> 32)};
    }

private:
    bool allocate(uint64_t bytes, int threads);

    tt_slot_t *slots_ = nullptr;
    uint64_t bytes_ = 0;
    uint64_t buckets_ = 0;
    int age_ = 1;  // search generation, 1..15
};

// The score of an entry as seen from the root of the running search, read at
// ply: a mate is stored as a distance from the position that stored it and
// read back as a distance from the root.
inline int tt_score(const tt_entry_t &e, int ply) {
    return e.score > MATE_BOUND ? e.score - ply : e.score < -MATE_BOUND ? e.score + ply : e.score;
}
