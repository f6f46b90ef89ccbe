#include "search/tt.h"

#include <cstring>
#include <thread>
#include <vector>

#include "support/mem.h"

namespace {

constexpr uint64_t MB = 1048576;

// Zeroes bytes at block with threads threads, each a share of whole 2 MB
// pieces: the first touch of a page is what costs in a large table, and
// the pages are touched side by side.
void zero_in_parallel(void *block, uint64_t bytes, int threads) {
    constexpr uint64_t PIECE = 2 * MB;
    const uint64_t pieces = (bytes + PIECE - 1) / PIECE;
    if (threads < 1) threads = 1;
    if (static_cast<uint64_t>(threads) > pieces) threads = static_cast<int>(pieces);
    auto *bytes_at = static_cast<unsigned char *>(block);
    const auto zero_share = [&](int k) {
        const uint64_t first = pieces * static_cast<uint64_t>(k) / static_cast<uint64_t>(threads);
        const uint64_t last = pieces * static_cast<uint64_t>(k + 1) / static_cast<uint64_t>(threads);
        const uint64_t begin = first * PIECE, end = last * PIECE < bytes ? last * PIECE : bytes;
        if (end > begin) std::memset(bytes_at + begin, 0, static_cast<std::size_t>(end - begin));
    };
    std::vector<std::thread> helpers;
    for (int k = 1; k < threads; ++k) helpers.emplace_back(zero_share, k);
    zero_share(0);
    for (std::thread &t : helpers) t.join();
}

}  // namespace

transposition_table_t::~transposition_table_t() { release(); }

bool transposition_table_t::allocate(uint64_t bytes, int threads) {
    if (bytes > SIZE_MAX) return false;
    slots_ = static_cast<tt_slot_t *>(aligned_malloc(static_cast<std::size_t>(bytes), 64));
    if (slots_ == nullptr) return false;
    zero_in_parallel(slots_, bytes, threads);
    bytes_ = bytes;
    buckets_ = bytes / (4 * sizeof(tt_slot_t));
    return true;
}

bool transposition_table_t::resize(int size_mb, int threads) {
    const uint64_t previous = bytes_;
    const uint64_t bytes = size_mb < TT_MIN_MB   ? TT_MIN_MB * MB
                           : size_mb > TT_MAX_MB ? uint64_t{TT_MAX_MB} * MB
                                                 : uint64_t(size_mb) * MB;
    release();
    age_ = 1;
    if (allocate(bytes, threads)) return true;
    // Without memory for the new size the engine must still have a table.
    if (!(previous != 0 && allocate(previous, threads))) allocate(TT_MIN_MB * MB, threads);
    return false;
}

void transposition_table_t::clear(int threads) {
    if (slots_ != nullptr) zero_in_parallel(slots_, bytes_, threads);
    age_ = 1;
}

void transposition_table_t::release() {
    aligned_free(slots_);
    bytes_ = 0;
    buckets_ = 0;
}

bool transposition_table_t::probe(uint64_t key, tt_entry_t *out) const {
    if (slots_ == nullptr) return false;
    const tt_slot_t *b = bucket(key);
    for (int i = 0; i < 4; ++i) {
        const uint64_t data = b[i].data.load(std::memory_order_relaxed);
        if ((b[i].check.load(std::memory_order_relaxed) ^ data) == key) {
            *out = unpack(data);
            return true;
        }
    }
    return false;
}

void transposition_table_t::save(uint64_t key, int ply, int depth, int score, int bound, uint32_t move) {
    if (slots_ == nullptr) return;
    tt_slot_t *b = bucket(key);
    // The bucket as it stands: each entry with the key it belongs to.
    tt_entry_t entries[4];
    uint64_t keys[4];
    for (int i = 0; i < 4; ++i) {
        const uint64_t data = b[i].data.load(std::memory_order_relaxed);
        keys[i] = b[i].check.load(std::memory_order_relaxed) ^ data;
        entries[i] = unpack(data);
    }
    int older = -1;    // shallowest entry of an earlier search
    int shallow = 0;   // shallowest entry of all
    for (int i = 0; i < 4; ++i) {
        const tt_entry_t &e = entries[i];
        if (keys[i] == key) {
            older = i;
            break;
        }
        if ((e.flags >> 4) != age_ && (older < 0 || e.depth < entries[older].depth)) older = i;
        if (e.depth < entries[shallow].depth) shallow = i;
    }
    const int chosen = older >= 0 ? older : shallow;
    tt_entry_t e = entries[chosen];
    e.depth = static_cast<uint8_t>(depth);
    e.flags = static_cast<uint8_t>(age_ * 16 + bound);
    e.score = static_cast<int16_t>(score > MATE_BOUND ? score + ply : score < -MATE_BOUND ? score - ply : score);
    // A store without a move keeps the move of its own position, never one
    // left behind by the entry it replaces.
    if (move != 0 || keys[chosen] != key) e.move = move;
    const uint64_t data = pack(e);
    b[chosen].data.store(data, std::memory_order_relaxed);
    b[chosen].check.store(key ^ data, std::memory_order_relaxed);
}

double transposition_table_t::hashfull() const {
    if (slots_ == nullptr) return 0.0;
    constexpr uint64_t SAMPLE = 1000;
    const uint64_t entries = buckets_ * 4;
    const uint64_t sample = entries < SAMPLE ? entries : SAMPLE;
    uint64_t used = 0;
    // Every store writes the generation, so empty entries (flags 0) and
    // those of earlier searches are not counted.
    for (uint64_t i = 0; i < sample; ++i) used += (unpack(slots_[i].data.load(std::memory_order_relaxed)).flags >> 4) == age_;
    return sample == 0 ? 0.0 : static_cast<double>(used * 1000 / sample);
}
