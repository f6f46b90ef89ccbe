#pragma once
// Pawn structure, scored pawn by pawn for the middle game and the endgame,
// and cached in the pawn hash table by pawn key.
#include <array>
#include <cstdint>

struct pawn_entry_t {
    int16_t mg[2];         // middle-game score of white and black
    int16_t eg[2];         // endgame score of white and black
    uint64_t attacks[2];   // squares attacked by white and by black pawns
    uint64_t key;          // pawn key of the structure
};
static_assert(sizeof(pawn_entry_t) == 32, "two pawn entries fill one cache line");

constexpr int PAWN_TABLE_ENTRIES = 65536;

struct position_t;

// The pawn hash table, owned by whoever evaluates: each search keeps its
// own. Empty until pawn_table_init; freed with the object.
struct pawn_table_t {
    pawn_entry_t *entries = nullptr;

    pawn_table_t() = default;
    pawn_table_t(const pawn_table_t &) = delete;
    pawn_table_t &operator=(const pawn_table_t &) = delete;
    ~pawn_table_t();
};

// Allocates the zero-filled entries of the table; false when there is no
// memory for them.
bool pawn_table_init(pawn_table_t &table);

// The entry of the pawn structure of pos, computed and stored on a miss. Its
// attack sets are the ones the piece terms read.
const pawn_entry_t *pawn_probe(const position_t &pos, pawn_table_t &table);

// Computes the entry of the pawn structure of pos into entry from scratch
// (key, attack sets, scores); the probe's miss path. The traced form, for
// both trace policies, records the pawn terms in the trace.
void pawn_entry_fill(const position_t &pos, pawn_entry_t *entry);
template <class Trace>
void pawn_entry_compute(const position_t &pos, pawn_entry_t *entry, Trace &trace);

// Score one pawn of that colour on the 0x88 square into entry's mg and eg of
// its colour. The entry's attack sets must already be those of pos.
void eval_white_pawn(const position_t &pos, int sq, pawn_entry_t *entry);
void eval_black_pawn(const position_t &pos, int sq, pawn_entry_t *entry);

// Square sets by bit index (rank * 8 + file).
inline constexpr std::array<uint64_t, 8> file_mask = [] {
    std::array<uint64_t, 8> t{};
    for (int f = 0; f < 8; ++f) t[f] = 0x0101010101010101ULL << f;
    return t;
}();

// The files next to a file: b alone for a, g alone for h.
inline constexpr std::array<uint64_t, 8> isolated_mask = [] {
    std::array<uint64_t, 8> t{};
    for (int f = 0; f < 8; ++f) t[f] = (f > 0 ? file_mask[f - 1] : 0) | (f < 7 ? file_mask[f + 1] : 0);
    return t;
}();

inline constexpr std::array<uint64_t, 64> mask64 = [] {
    std::array<uint64_t, 64> t{};
    for (int k = 0; k < 64; ++k) t[k] = 1ULL << k;
    return t;
}();

// The squares on the pawn's file and the files beside it, on every rank in
// front of the pawn up to rank 7 for white and down to rank 2 for black (the
// promotion rank never counts). Empty for a white pawn on rank 1 or 7 and a
// black pawn on rank 8 or 2.
inline constexpr std::array<std::array<uint64_t, 64>, 2> passer_mask = [] {
    std::array<std::array<uint64_t, 64>, 2> t{};
    for (int k = 0; k < 64; ++k) {
        const int r = k >> 3, f = k & 7;
        const uint64_t files = file_mask[f] | isolated_mask[f];
        if (r != 0 && r != 6)
            for (int rr = r + 1; rr <= 6; ++rr) t[0][k] |= files & (0xFFULL << (8 * rr));
        if (r != 7 && r != 1)
            for (int rr = r - 1; rr >= 1; --rr) t[1][k] |= files & (0xFFULL << (8 * rr));
    }
    return t;
}();

// The same sets; masked with a file they give the squares in front of a pawn
// on that file.
inline constexpr const std::array<std::array<uint64_t, 64>, 2> &pawn_front = passer_mask;

