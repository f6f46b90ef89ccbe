/*
 * Keeps search results in one flat array that tt_init sizes and that probes and stores index by
 * the hash key of the board's current position, so they must run while that position is on the
 * board. A bucket is four neighbouring entries, scanned until the key matches. With no table,
 * probes miss and stores do nothing.
 */
#include "search/tt.h"

#include <cstdio>

#include "frontend/options.h"
#include "search/searchinfo.h"
#include "support/mem.h"

tt_entry_t *tt = nullptr;
int age = 1;

namespace {

constexpr uint64_t MB = 1048576;

bool allocate(uint64_t bytes) {
    tt = static_cast<tt_entry_t *>(aligned_malloc(static_cast<std::size_t>(bytes), 64));
    if (tt == nullptr) return false;
    aligned_wipe_out(tt, static_cast<std::size_t>(bytes), 64);
    opt->tt_bytes = bytes;
    opt->tt_buckets = bytes / (4 * sizeof(tt_entry_t));
    return true;
}

inline tt_entry_t *bucket() { return tt_bucket(board->hash_key); }

}  // namespace

int tt_init(int size_mb) {
    const uint64_t previous = opt->tt_bytes;
    const uint64_t bytes = size_mb < 8 ? 8 * MB : size_mb > 1024 ? 1024 * MB : uint64_t(size_mb) * MB;
    // Freed first, so the old and new tables never have to fit in memory together; the old entries
    // are lost even if the size stays the same.
    tt_free();
    age = 1;
    if (allocate(bytes)) return 1;
    // Without memory for the new size the engine must still have a table.
    if (!(previous != 0 && allocate(previous)) && !allocate(8 * MB)) {
        std::printf("not enough memory.\n");
        opt->tt_bytes = 0;
        opt->tt_buckets = 0;
    }
    return 0;
}

void tt_clear() {
    if (tt != nullptr) aligned_wipe_out(tt, static_cast<std::size_t>(opt->tt_bytes), 64);
    age = 1;
}

void tt_free() {
    aligned_free(tt);
}

tt_entry_t *tt_probe() {
    if (tt == nullptr) return nullptr;
    tt_entry_t *b = bucket();
    const uint64_t key = board->hash_key;
    for (int i = 0; i < 4; ++i)
        if (b[i].key == key) return &b[i];
    return nullptr;
}

uint32_t tt_move() {
    const tt_entry_t *e = tt_probe();
    return e ? e->move : 0;
}

void tt_save(int depth, int score, int bound, uint32_t move) {
    if (tt == nullptr) return;
    ++si->tt_stores;
    // Generation 3 with TT_LOWER gives 49, and 49 >> 4 gives 3 back.
    const uint8_t flags = static_cast<uint8_t>(age * 16 + bound);
    tt_entry_t *b = bucket();
    const uint64_t key = board->hash_key;
    tt_entry_t *older = nullptr;    // shallowest entry of an earlier search
    tt_entry_t *shallow = &b[0];    // shallowest entry of all
    for (int i = 0; i < 4; ++i) {
        tt_entry_t &e = b[i];
        if (e.key == key) {
            older = &e;
            shallow = nullptr;
            break;
        }
        // An earlier generation goes first even when deeper: at age 3, a depth 40 entry of
        // generation 2 is replaced before a depth 4 entry of generation 3. Empty entries have
        // generation 0, so they count as earlier too.
        if ((e.flags >> 4) != age && (older == nullptr || e.depth < older->depth)) older = &e;
        if (e.depth < shallow->depth) shallow = &e;
    }
    tt_entry_t &e = older ? *older : *shallow;
    e.key = key;
    e.depth = static_cast<uint8_t>(depth);
    e.flags = flags;
    const int ply = board->ply;
    // A mate 7 plies from the root, found at ply 3, is stored as 4 plies away, so it stays right
    // when the position is reached at another ply.
    e.score = static_cast<int16_t>(score > MATE_BOUND ? score + ply : score < -MATE_BOUND ? score - ply : score);
    if (move != 0) e.move = move;
}

double tt_hashfull() {
    if (tt == nullptr) return 0.0;
    constexpr uint64_t SAMPLE = 1000;
    const uint64_t entries = opt->tt_buckets * 4;
    const uint64_t sample = entries < SAMPLE ? entries : SAMPLE;
    uint64_t used = 0;
    // Every store writes the generation, so empty entries (flags 0) and
    // those of earlier searches are not counted.
    for (uint64_t i = 0; i < sample; ++i) used += (tt[i].flags >> 4) == age;
    return sample == 0 ? 0.0 : static_cast<double>(used * 1000 / sample);
}
