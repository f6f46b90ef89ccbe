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

extern pawn_entry_t *pnt;

// Squares attacked by white and by black pawns in the position being
// evaluated; set by the probe.
extern uint64_t pawn_attacks[2];

// Allocates the zero-filled pawn table; false when there is no memory for it.
bool pawn_table_init();

// The entry of the current pawn structure, computed and stored on a miss;
// also sets pawn_attacks.
const pawn_entry_t *pawn_probe();

// Computes the entry of the current pawn structure into entry from scratch
// (key, attack sets, scores) and sets pawn_attacks; the probe's miss path.
void pawn_entry_fill(pawn_entry_t *entry);

// Score one pawn of that colour on the 0x88 square into entry's mg and eg of
// its colour. pawn_attacks must already hold the position's attack sets.
void eval_white_pawn(int sq, pawn_entry_t *entry);
void eval_black_pawn(int sq, pawn_entry_t *entry);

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
