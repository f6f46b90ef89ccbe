#include "eval/tables.h"

#include <cassert>

namespace {

using rank_table = std::array<int16_t, 64>;  // rank 8 first, files a to h

constexpr rank_table psq_pawn = {
     0,   0,   0,   0,   0,   0,   0,   0,
    65,  80,  85,  90,  90,  85,  80,  65,
    12,  20,  20,  25,  25,  20,  20,  12,
     4,  12,  12,  14,  14,  12,  12,   4,
     0,   4,   4,  16,  16,   4,   4,   0,
     0,   0,   0,   4,   4,   0,   0,   0,
     0,   0,   0, -12, -12,   0,   0,   0,
     0,   0,   0,   0,   0,   0,   0,   0,
};

// Knights are worth most in the centre and least in the corners.
constexpr rank_table psq_knight = {
    -20, -15, -10, -10, -10, -10, -15, -20,
    -15,  -5,   2,   2,   2,   0,  -5, -15,
    -10,   0,   8,   8,   8,   8,   0, -10,
    -10,   0,   6,  12,  12,   6,   0, -10,
    -10,   0,   6,  10,  10,   6,   0, -10,
    -10,   0,   5,   5,   5,   5,   0, -10,
    -15,  -5,   0,   2,   2,   0,  -5, -15,
    -20, -15, -10, -10, -10, -10, -15, -20,
};

constexpr rank_table psq_bishop = {
     0,   2,   0,   0,   0,   0,   2,   0,
     0,   4,   3,   2,   2,   3,   4,   0,
     2,   5,   8,   8,   8,   8,   5,   2,
     2,   8,   8,  10,  10,   8,   8,   2,
     2,   6,   8,  10,  10,   8,   6,   2,
     2,   4,   8,   6,   6,   8,   4,   2,
     0,   7,   2,   2,   2,   2,   7,   0,
     2,  -1,  -2,  -5,  -5,  -2,  -1,   2,
};

constexpr rank_table psq_rook = {
     4,   6,   8,  10,  10,   8,   6,   4,
     8,  10,  12,  14,  14,  12,  10,   8,
     4,   6,   8,  10,  10,   8,   6,   4,
    -1,   1,   3,   4,   4,   3,   1,  -1,
    -1,   1,   3,   4,   4,   3,   1,  -1,
    -1,   1,   3,   4,   4,   3,   1,  -1,
    -1,   1,   3,   4,   4,   3,   1,  -1,
    -1,   1,   3,   4,   4,   3,   1,  -1,
};

constexpr rank_table psq_queen = {
    -2,   1,   2,   3,   3,   2,   1,  -2,
     2,   4,   8,  12,  12,   8,   4,   2,
     1,   4,   6,  10,  10,   6,   4,   1,
     1,   3,   6,   9,   9,   6,   3,   1,
     0,   2,   4,   8,   8,   4,   2,   0,
     0,   1,   4,   4,   4,   4,   1,   0,
    -2,   0,   2,   3,   3,   2,   0,  -2,
    -5,  -4,  -3,   0,   0,  -3,  -4,  -5,
};

// The middle-game king stays on its first rank, best where it stands after
// castling.
constexpr rank_table psq_king = {
    -20, -20, -20, -20, -20, -20, -20, -20,
    -20, -20, -20, -20, -20, -20, -20, -20,
    -20, -20, -20, -20, -20, -20, -20, -20,
    -20, -20, -20, -20, -20, -20, -20, -20,
    -20, -20, -20, -20, -20, -20, -20, -20,
    -10, -10, -10, -10, -10, -10, -10, -10,
     -2,  -1, -10, -10, -10, -10,  -1,  -2,
      2,   3,   5,  -5,  -5,  -2,   5,   2,
};

// By the number of pawns of the piece's own colour: knights lose value as
// pawns come off, rooks gain.
constexpr int knight_imbalance[9] = {-30, -24, -18, -12, -6, 0, 6, 12, 18};
constexpr int rook_imbalance[9] = {60, 48, 36, 24, 12, 0, -12, -24, -36};

constexpr int BISHOP_PAIR = 50;

}  // namespace

constexpr std::array<std::array<int16_t, 128>, 15> psq_table = [] {
    std::array<std::array<int16_t, 128>, 15> t{};
    const rank_table *white[7] = {nullptr, &psq_pawn, &psq_knight, &psq_bishop, &psq_rook, &psq_queen, &psq_king};
    for (int type = PAWN; type <= KING; ++type) {
        t[make_code(WHITE, type)] = from_ranks(*white[type]);
        t[make_code(BLACK, type)] = mirrored(t[make_code(WHITE, type)]);
    }
    return t;
}();
// The black rows mirror the white ones, asymmetric entries included.
static_assert(psq_table[W_KNIGHT][F7] == 0 && psq_table[B_KNIGHT][F2] == 0 && psq_table[B_KNIGHT][C2] == 2);
static_assert(psq_table[W_KING][C1] == 5 && psq_table[B_KING][C8] == 5 && psq_table[B_KING][F8] == -2);
static_assert(psq_table[W_PAWN][E2] == -12 && psq_table[B_PAWN][E7] == -12 && psq_table[B_PAWN][A2] == 65);

int eval_imbalance(const position_t &pos, int colour) {
    const int8_t *count = pos.code_count + 8 * colour;
    const int pawns = count[PAWN];
    assert(pawns >= 0 && pawns <= 8);
    int v = count[ROOK] * rook_imbalance[pawns] + count[KNIGHT] * knight_imbalance[pawns];
    if (count[BISHOP] > 1) v += BISHOP_PAIR - pos.pawn_count;
    return v;
}
