#pragma once
// The inputs of the network: 768 features a perspective, as the net file
// (net_file.h) defines them. A perspective sees the board from its own side:
// black's squares are flipped vertically, and its own pieces come first.
#include <bit>
#include <cstdint>

#include "data/packed_position.h"

namespace nnue {

constexpr int INPUTS = 768;
constexpr int MAX_ACTIVE = 32;  // pieces on the board

// perspective 0 white, 1 black; code the engine's piece code (colour * 8 +
// type, pawn 1 .. king 6); square a1 = 0 .. h8 = 63.
constexpr int feature_index(int perspective, int code, int square) {
    const int colour = code >> 3, type = (code & 7) - 1;
    const int relative_square = perspective == 1 ? square ^ 56 : square;
    return (colour == perspective ? 0 : 384) + type * 64 + relative_square;
}
static_assert(feature_index(0, 1, 8) == 8, "white pawn on a2, white's view");
static_assert(feature_index(1, 1, 8) == 384 + 48, "white pawn on a2, black's view: a7 of the other side");
static_assert(feature_index(1, 8 + 6, 60) == 5 * 64 + 4, "black king on e8, black's view: e1 of its own");

// The active features of a position, the side to move's perspective in us
// and the other in them; returns their number (the pieces on the board).
inline int active_features(const unpacked_position_t &u, uint16_t *us, uint16_t *them) {
    // The occupied squares as bits first: a test of each square in turn
    // would mispredict on about half of them.
    uint64_t occupied = 0;
    for (int square = 0; square < 64; ++square) occupied |= uint64_t{u.board[square] != 0} << square;
    int n = 0;
    for (; occupied != 0; occupied &= occupied - 1, ++n) {
        const int square = std::countr_zero(occupied), code = u.board[square];
        us[n] = static_cast<uint16_t>(feature_index(u.side, code, square));
        them[n] = static_cast<uint16_t>(feature_index(u.side ^ 1, code, square));
    }
    return n;
}

}  // namespace nnue
