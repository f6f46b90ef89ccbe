#pragma once
// The transposition table: per position the depth, bound, score and best
// move of a finished search node, in 64-byte buckets of four entries.
#include <cstdint>

#include "frontend/options.h"
#include "position/board.h"
#include "search/search.h"

constexpr uint8_t TT_UPPER = 0;  // failed low: the score is at most this
constexpr uint8_t TT_LOWER = 1;  // failed high: the score is at least this
constexpr uint8_t TT_EXACT = 2;

struct tt_entry_t {
    uint8_t depth;   // remaining depth in quarter plies
    uint8_t flags;   // low nibble bound, high nibble generation
    int16_t score;   // mate scores count their distance from this position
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

// The first entry of the bucket of a key. The bucket index is the high 32
// bits of the key times the bucket count, shifted down by 32: every bucket
// of a table of any size can be reached, and the product, below 2^56, is
// the same on every target.
inline tt_entry_t *tt_bucket(uint64_t key) {
    return tt + ((key >> 32) * opt->tt_buckets >> 32) * 4;
}

// The entry of the current position, or nullptr on a miss.
tt_entry_t *tt_probe();

// The score of an entry as seen from the root of the running search: a mate
// is stored as a distance from the position that stored it and read back
// as a distance from the root at the current ply.
inline int tt_score(const tt_entry_t &e) {
    const int ply = board->ply;
    return e.score > MATE_BOUND ? e.score - ply : e.score < -MATE_BOUND ? e.score + ply : e.score;
}

// The hash move of the current position, 0 on a miss.
uint32_t tt_move();

// Stores a result of the current position; score is seen from the root,
// as the search counts it.
void tt_save(int depth, int score, int bound, uint32_t move);

// Starts loading the bucket of a key into the cache (by default the current
// position's; a move's child key can be read before the move is made), so
// that the probe of a node just entered does not wait for memory.
inline void tt_prefetch(uint64_t key) {
    if (tt != nullptr) __builtin_prefetch(tt_bucket(key));
}
inline void tt_prefetch() { tt_prefetch(board->hash_key); }

// The hashfull figure: how many of the first 1000 entries the running search
// has stored, per mille of them; a whole number from 0 to 1000.
double tt_hashfull();
