#pragma once
// Square sets of 64 bits (a1 = bit 0, h8 = bit 63) and the squares each piece
// attacks: jump sets per square, and slider sets from the rays of a square
// cut at the first piece on each; the files, and the spans in front of
// pawns that make them passed. Every table is made at compile time; the
// queries use only std::countr_zero / std::countl_zero, so the same code
// builds for i386.
#include <array>
#include <bit>
#include <cstdint>

#include "position/geometry.h"

// The bit index of a 0x88 square (rank * 8 + file).
constexpr int sq64(int sq) { return (sq + (sq & 7)) >> 1; }
constexpr uint64_t sq_bit(int sq) { return uint64_t(1) << sq64(sq); }

// Ray directions; the first four run toward higher bit indices.
enum ray_dir_t : int {
    RAY_NORTH, RAY_EAST, RAY_NORTH_EAST, RAY_NORTH_WEST,
    RAY_SOUTH, RAY_WEST, RAY_SOUTH_WEST, RAY_SOUTH_EAST
};

// The ray direction of a 0x88 queen step.
constexpr ray_dir_t ray_of_step(int step) {
    switch (step) {
        case NORTH: return RAY_NORTH;
        case EAST: return RAY_EAST;
        case NORTH_EAST: return RAY_NORTH_EAST;
        case NORTH_WEST: return RAY_NORTH_WEST;
        case SOUTH: return RAY_SOUTH;
        case WEST: return RAY_WEST;
        case SOUTH_WEST: return RAY_SOUTH_WEST;
        default: return RAY_SOUTH_EAST;
    }
}

namespace bitboard_detail {

// Rank and file steps of each ray direction.
inline constexpr int ray_step[8][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}, {-1, 0}, {0, -1}, {-1, -1}, {-1, 1}};

constexpr uint64_t jumps(int s, const int (&steps)[8][2]) {
    uint64_t set = 0;
    for (const auto &st : steps) {
        const int r = s / 8 + st[0], f = s % 8 + st[1];
        if (r >= 0 && r < 8 && f >= 0 && f < 8) set |= uint64_t(1) << (r * 8 + f);
    }
    return set;
}

inline constexpr int knight_steps[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
inline constexpr int king_steps[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};

}  // namespace bitboard_detail

// ray_bb[d][s]: the squares from s in direction d up to the edge, s excluded.
inline constexpr std::array<std::array<uint64_t, 64>, 8> ray_bb = [] {
    std::array<std::array<uint64_t, 64>, 8> t{};
    for (int d = 0; d < 8; ++d)
        for (int s = 0; s < 64; ++s) {
            uint64_t set = 0;
            int r = s / 8 + bitboard_detail::ray_step[d][0], f = s % 8 + bitboard_detail::ray_step[d][1];
            for (; r >= 0 && r < 8 && f >= 0 && f < 8;
                 r += bitboard_detail::ray_step[d][0], f += bitboard_detail::ray_step[d][1])
                set |= uint64_t(1) << (r * 8 + f);
            t[d][s] = set;
        }
    return t;
}();

static_assert(ray_bb[RAY_NORTH][63] == 0 && ray_bb[RAY_EAST][63] == 0 && ray_bb[RAY_NORTH_EAST][63] == 0 &&
              ray_bb[RAY_NORTH_WEST][63] == 0 && ray_bb[RAY_SOUTH][0] == 0 && ray_bb[RAY_WEST][0] == 0 &&
              ray_bb[RAY_SOUTH_WEST][0] == 0 && ray_bb[RAY_SOUTH_EAST][0] == 0);

inline constexpr std::array<uint64_t, 64> knight_attacks_bb = [] {
    std::array<uint64_t, 64> t{};
    for (int s = 0; s < 64; ++s) t[s] = bitboard_detail::jumps(s, bitboard_detail::knight_steps);
    return t;
}();

inline constexpr std::array<uint64_t, 64> king_attacks_bb = [] {
    std::array<uint64_t, 64> t{};
    for (int s = 0; s < 64; ++s) t[s] = bitboard_detail::jumps(s, bitboard_detail::king_steps);
    return t;
}();

// pawn_attacks_bb[c][s]: the squares a pawn of colour c on s attacks.
inline constexpr std::array<std::array<uint64_t, 64>, 2> pawn_attacks_bb = [] {
    std::array<std::array<uint64_t, 64>, 2> t{};
    for (int s = 0; s < 64; ++s) {
        const int r = s / 8, f = s % 8;
        for (int c = 0; c < 2; ++c) {
            const int to_rank = c == 0 ? r + 1 : r - 1;
            if (to_rank < 0 || to_rank > 7) continue;
            if (f > 0) t[c][s] |= uint64_t(1) << (to_rank * 8 + f - 1);
            if (f < 7) t[c][s] |= uint64_t(1) << (to_rank * 8 + f + 1);
        }
    }
    return t;
}();

// file_mask[f]: the squares of file f (0 for a, 7 for h).
inline constexpr std::array<uint64_t, 8> file_mask = [] {
    std::array<uint64_t, 8> t{};
    for (int f = 0; f < 8; ++f) t[f] = 0x0101010101010101ULL << f;
    return t;
}();

// passer_mask[c][s]: the squares on the file of a pawn of colour c on s and
// the files beside it, on every rank in front of the pawn up to rank 7 for
// white and down to rank 2 for black (the promotion rank never counts): the
// pawn is passed when no enemy pawn stands on them. Empty for a white pawn
// on rank 1 or 7 and a black pawn on rank 8 or 2.
inline constexpr std::array<std::array<uint64_t, 64>, 2> passer_mask = [] {
    std::array<std::array<uint64_t, 64>, 2> t{};
    for (int s = 0; s < 64; ++s) {
        const int r = s / 8, f = s % 8;
        const uint64_t files = file_mask[f] | (f > 0 ? file_mask[f - 1] : 0) | (f < 7 ? file_mask[f + 1] : 0);
        if (r != 0 && r != 6)
            for (int rr = r + 1; rr <= 6; ++rr) t[0][s] |= files & (0xFFULL << (8 * rr));
        if (r != 7 && r != 1)
            for (int rr = r - 1; rr >= 1; --rr) t[1][s] |= files & (0xFFULL << (8 * rr));
    }
    return t;
}();

// The squares a slider on s reaches along one ray: the ray up to and
// including the first occupied square.
// Without a blocker the search stops on the far corner square (h8 for the
// rays toward higher indices, a1 for the others), whose ray in that
// direction is empty: no branch is needed.
template <int Dir>
inline uint64_t ray_attacks(int s, uint64_t occ) {
    const uint64_t ray = ray_bb[Dir][s];
    const uint64_t blockers = ray & occ;
    const int first = Dir < RAY_SOUTH ? std::countr_zero(blockers | uint64_t(1) << 63)
                                  : 63 - std::countl_zero(blockers | uint64_t(1));
    return ray ^ ray_bb[Dir][first];
}

// The rook and bishop sets ray by ray: the reference the lookup tables
// below are filled from.
inline uint64_t rook_rays(int s, uint64_t occ) {
    return ray_attacks<RAY_NORTH>(s, occ) | ray_attacks<RAY_EAST>(s, occ) | ray_attacks<RAY_SOUTH>(s, occ) |
           ray_attacks<RAY_WEST>(s, occ);
}

inline uint64_t bishop_rays(int s, uint64_t occ) {
    return ray_attacks<RAY_NORTH_EAST>(s, occ) | ray_attacks<RAY_NORTH_WEST>(s, occ) | ray_attacks<RAY_SOUTH_WEST>(s, occ) |
           ray_attacks<RAY_SOUTH_EAST>(s, occ);
}

// Slider sets by lookup. The pieces on a square's lines that can block (the
// last square of each line cannot) are hashed to a table index by one
// multiply; the multipliers are searched for when the program starts, so
// that blocker sets with different attack sets never share an index.
struct slider_table_t {
    uint64_t mask;            // squares whose pieces can block
    uint64_t multiplier;
    const uint64_t *attacks;  // this square's part of the table
    int shift;                // 64 minus the number of mask squares
};
extern slider_table_t rook_table[64];
extern slider_table_t bishop_table[64];

inline uint64_t slider_lookup(const slider_table_t &t, uint64_t occ) {
    return t.attacks[static_cast<uint32_t>(((occ & t.mask) * t.multiplier) >> t.shift)];
}

inline uint64_t rook_attacks(int s, uint64_t occ) { return slider_lookup(rook_table[s], occ); }
inline uint64_t bishop_attacks(int s, uint64_t occ) { return slider_lookup(bishop_table[s], occ); }

// Lines through a square: the rook and bishop sets of an empty board.
inline constexpr std::array<uint64_t, 64> rook_lines_bb = [] {
    std::array<uint64_t, 64> t{};
    for (int s = 0; s < 64; ++s) t[s] = ray_bb[RAY_NORTH][s] | ray_bb[RAY_EAST][s] | ray_bb[RAY_SOUTH][s] | ray_bb[RAY_WEST][s];
    return t;
}();
inline constexpr std::array<uint64_t, 64> bishop_lines_bb = [] {
    std::array<uint64_t, 64> t{};
    for (int s = 0; s < 64; ++s)
        t[s] = ray_bb[RAY_NORTH_EAST][s] | ray_bb[RAY_NORTH_WEST][s] | ray_bb[RAY_SOUTH_WEST][s] | ray_bb[RAY_SOUTH_EAST][s];
    return t;
}();

// Iterates the squares (bit indices) of a set, lowest first.
inline int pop_lowest(uint64_t &set) {
    const int s = std::countr_zero(set);
    set &= set - 1;
    return s;
}

// between_bb[a][b]: the squares strictly between a and b when they share a
// line, else the empty set.
inline constexpr std::array<std::array<uint64_t, 64>, 64> between_bb = [] {
    std::array<std::array<uint64_t, 64>, 64> t{};
    for (int a = 0; a < 64; ++a)
        for (int d = 0; d < 8; ++d) {
            uint64_t passed = 0;
            for (uint64_t ray = ray_bb[d][a]; ray != 0;) {
                const int b = d < RAY_SOUTH ? std::countr_zero(ray) : 63 - std::countl_zero(ray);
                ray &= ~(uint64_t(1) << b);
                t[a][b] = passed;
                passed |= uint64_t(1) << b;
            }
        }
    return t;
}();
