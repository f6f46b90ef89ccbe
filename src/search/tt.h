#pragma once
// The transposition table: per position the depth, bound, score and best
// move of a finished search node, in 64-byte buckets of four entries.
#include <cstdint>

#include "frontend/options.h"
#include "position/board.h"

constexpr uint8_t TT_UPPER = 0;  // failed low: the score is at most this
constexpr uint8_t TT_LOWER = 1;  // failed high: the score is at least this
constexpr uint8_t TT_EXACT = 2;

struct tt_entry_t {
    uint8_t depth;   // remaining depth in quarter plies
    uint8_t flags;   // low nibble bound, high nibble generation
    int16_t score;
    uint32_t move;   // move word, or 0
    uint64_t key;
};
static_assert(sizeof(tt_entry_t) == 16, "four entries fill one 64-byte bucket");

extern tt_entry_t *tt;
extern int age;  // search generation, 1..15

// (Re)creates an empty table of size_mb megabytes, clamped to 8..1024. When
// the memory cannot be had, the previous size is kept (emptied) or, failing
// that, the smallest size; returns 1 when the size asked for was had, else 0.
int tt_init(int size_mb);

// Empties the table, keeping its size; the generation restarts at 1.
void tt_clear();

// Releases the table.
void tt_free();

// The entry of the current position, or nullptr on a miss.
tt_entry_t *tt_probe();

// The hash move of the current position, 0 on a miss.
uint32_t tt_move();

void tt_save(int depth, int score, int bound, uint32_t move);

// Starts loading the bucket of the current position into the cache, so that
// the probe of a node just entered does not wait for memory.
inline void tt_prefetch(uint64_t key) {
    if (tt != nullptr) __builtin_prefetch(tt + (static_cast<uint32_t>(key) & opt->tt_mask));
}
inline void tt_prefetch() { tt_prefetch(board->hash_key); }

// The figure of the hashfull output: stores of this search per thousand entries.
double tt_hashfull();
