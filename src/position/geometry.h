#pragma once
// How the squares of the 0x88 board relate: step rows per piece, king
// distance, the queen step from one square to another, and which piece kinds
// standing on one square can reach another. All computed at compile time, so
// every table is ready before the first position is read.
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

// Steps on the 0x88 board, named as a board is seen from white: a rank up
// is 16 squares on, a file to the right 1.
constexpr int NORTH = 16, SOUTH = -16, EAST = 1, WEST = -1;
constexpr int NORTH_EAST = NORTH + EAST, NORTH_WEST = NORTH + WEST;
constexpr int SOUTH_EAST = SOUTH + EAST, SOUTH_WEST = SOUTH + WEST;

// Colour helpers, for code written once from white's side: colour 0 is
// white, 1 black. Templates over a colour call it C.
// The step of a pawn of the colour toward its promotion rank.
constexpr int pawn_up(int colour) { return colour == 0 ? NORTH : SOUTH; }
// The square that stands for sq on the colour's side: sq itself for white,
// the square flipped top to bottom for black.
constexpr int relative_square(int colour, int sq) { return colour == 0 ? sq : sq ^ 0x70; }
// A rank (0 to 7) counted from the colour's own back rank.
constexpr int relative_rank(int colour, int rank) { return colour == 0 ? rank : 7 - rank; }

// Step offsets per piece code, each row ending with 0. The row order fixes
// the order of generated moves.
inline constexpr int32_t dir_vect[16][9] = {
    {0},
    {15, 17, 0},                                // white pawn captures
    {14, 31, 33, 18, -14, -31, -33, -18, 0},    // knight
    {17, -15, -17, 15, 0},                      // bishop
    {16, -16, -1, 1, 0},                        // rook
    {17, -15, -17, 15, 16, -16, -1, 1, 0},      // queen
    {1, -1, 16, -16, 15, -15, 17, -17, 0},      // king
    {0},
    {0},
    {-15, -17, 0},                              // black pawn captures
    {14, 31, 33, 18, -14, -31, -33, -18, 0},
    {17, -15, -17, 15, 0},
    {16, -16, -1, 1, 0},
    {17, -15, -17, 15, 16, -16, -1, 1, 0},
    {1, -1, 16, -16, 15, -15, 17, -17, 0},
    {0},
};

// The number of steps in the row of a piece code (the row ends with 0).
constexpr int step_count(int code) {
    int n = 0;
    while (dir_vect[code][n] != 0) ++n;
    return n;
}

// Calls visit(std::integral_constant<int, step>{}) for each step of the row
// of Code, in row order. The steps are compile-time constants, so a walk
// along a ray needs no step load and the row is unrolled.
template <int Code, typename Visit, std::size_t... I>
inline void for_each_step(Visit &&visit, std::index_sequence<I...>) {
    (visit(std::integral_constant<int, dir_vect[Code][I]>{}), ...);
}
template <int Code, typename Visit>
inline void for_each_step(Visit &&visit) {
    for_each_step<Code>(visit, std::make_index_sequence<step_count(Code)>{});
}

// Attack kinds: along a rank or file, along a diagonal, a knight jump.
constexpr uint8_t ATK_LINE = 2;
constexpr uint8_t ATK_DIAG = 4;
constexpr uint8_t ATK_KNIGHT = 8;

inline constexpr int32_t atk_masks[16] = {0, 0, 8, 4, 2, 6, 0, 0, 0, 0, 8, 4, 2, 6, 0, 0};

struct attack_entry_t {
    uint8_t mask;  // attack kinds that can reach the target from this square
    int8_t step;   // step from this square toward the target
};
static_assert(sizeof(attack_entry_t) == 2);

template <typename T>
using square_pair_table = std::array<std::array<T, 128>, 128>;

// distance_table[a][b]: king steps between two squares.
inline constexpr square_pair_table<int32_t> distance_table = [] {
    square_pair_table<int32_t> t{};
    for (int a = 0; a < 128; ++a)
        for (int b = 0; b < 128; ++b) {
            const int dr = (a >> 4) - (b >> 4), df = (a & 7) - (b & 7);
            const int ar = dr < 0 ? -dr : dr, af = df < 0 ? -df : df;
            t[a][b] = ar > af ? ar : af;
        }
    return t;
}();

// direction[a][b]: the queen step leading from a to b, 0 when b is on no line from a.
inline constexpr square_pair_table<int32_t> direction = [] {
    square_pair_table<int32_t> t{};
    for (int a = 0; a < 128; ++a)
        for (int i = 0; dir_vect[5][i] != 0; ++i) {
            const int d = dir_vect[5][i];
            for (int x = a + d; x >= 0 && (x & 0x88) == 0; x += d) t[a][x] = d;
        }
    return t;
}();

// attack_vector[target][from]: the kinds that attack target from from, and the
// step from from toward target. Knight entries include two- and three-jump
// repetitions of one offset; users check from + step == target for knights.
inline constexpr square_pair_table<attack_entry_t> attack_vector = [] {
    square_pair_table<attack_entry_t> t{};
    constexpr int kinds[3][2] = {{4, ATK_LINE}, {3, ATK_DIAG}, {2, ATK_KNIGHT}};
    for (int a = 0; a < 120; ++a) {
        if ((a & 0x88) != 0) continue;
        for (const auto &kind : kinds)
            for (int i = 0; dir_vect[kind[0]][i] != 0; ++i) {
                const int d = dir_vect[kind[0]][i];
                for (int x = a + d; x >= 0 && (x & 0x88) == 0; x += d) {
                    t[a][x].mask = static_cast<uint8_t>(t[a][x].mask | kind[1]);
                    t[a][x].step = static_cast<int8_t>(-d);
                }
            }
    }
    return t;
}();
