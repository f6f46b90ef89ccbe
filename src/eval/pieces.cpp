#include "eval/pieces.h"

#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>

#include "eval/pawns.h"
#include "position/bitboard.h"
#include "eval/tables.h"
#include "position/position.h"

namespace {

using row = std::array<int8_t, 128>;     // 0x88 squares
using rank_row = std::array<int8_t, 8>;  // one rank, files a to h

// A white row that is zero outside a band of ranks: the band is given from
// its highest rank down, that rank being top (1 to 8).
template <std::size_t N>
constexpr row rank_band(int top, const rank_row (&ranks)[N]) {
    std::array<int8_t, 64> rank8_first{};
    for (std::size_t i = 0; i < N; ++i)
        for (int file = 0; file < 8; ++file) rank8_first[(8 - top + i) * 8 + file] = ranks[i][file];
    return from_ranks(rank8_first);
}

// Central squares a piece is rewarded for reaching, for both colours.
constexpr row sq_ctrl = rank_band(6, {
    {0, 0, 2, 2, 2, 2, 0, 0},
    {0, 0, 2, 4, 4, 2, 0, 0},
    {0, 0, 2, 4, 4, 2, 0, 0},
    {0, 0, 2, 2, 2, 2, 0, 0},
});

// King zones, white half first; the black half is the white half mirrored.
// A zone covers the king's first two ranks.
constexpr row empty{};

constexpr row safety_kingside_white = rank_band(2, {
    {0, 0, 0, 0, 0, 4, 8, 4},
    {0, 0, 0, 0, 0, 4, 10, 4},
});
constexpr row safety_kingside[2] = {safety_kingside_white, mirrored(safety_kingside_white)};

constexpr row safety_queenside_white = rank_band(2, {
    {4, 6, 8, 4, 0, 0, 0, 0},
    {0, 8, 10, 4, 0, 0, 0, 0},
});
constexpr row safety_queenside[2] = {safety_queenside_white, mirrored(safety_queenside_white)};
static_assert(safety_kingside[WHITE][G1] == 10 && safety_kingside[BLACK][G7] == 8 && safety_queenside[BLACK][A7] == 4);

constexpr row psq_outposts_white = rank_band(6, {
    {0, 4, 4, 6, 6, 4, 4, 0},
    {0, 2, 6, 12, 12, 6, 2, 0},
    {0, 2, 6, 10, 10, 6, 2, 0},
});
constexpr row psq_outposts[2] = {psq_outposts_white, mirrored(psq_outposts_white)};

// By the relative rank of the rearmost own pawn of a file; index 0 also
// stands for a file without own pawns.
constexpr int shelter_rank[8] = {-12, 2, -4, -8, -12, -12, -12, -12};

// By piece type and number of reachable squares.
constexpr int8_t mobility[6][28] = {
    {},
    {},
    {-4, -3, -2, -1, 0, 1, 2, 3, 4},                                  // knight
    {-5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8},                  // bishop
    {-8, -7, -6, -5, -4, -1, 0, 1, 4, 5, 6, 7, 8, 9, 10},             // rook
    {-3, -2, -1, -1, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 3, 3, 4, 4, 4, 4,  // queen
     5, 5, 6, 6, 7, 7, 7, 0},
};

// What a reached square is worth to a piece: its square control plus its
// value in the enemy king's zone, summed once here so that the ray walks
// make one lookup per square. Indexed by the king's colour and zone.
constexpr row plus(const row &a, const row &b) {
    row t{};
    for (int sq = 0; sq < 128; ++sq) t[sq] = static_cast<int8_t>(a[sq] + b[sq]);
    return t;
}
constexpr row reach_value[2][3] = {
    {plus(sq_ctrl, empty), plus(sq_ctrl, safety_kingside[WHITE]), plus(sq_ctrl, safety_queenside[WHITE])},
    {plus(sq_ctrl, empty), plus(sq_ctrl, safety_kingside[BLACK]), plus(sq_ctrl, safety_queenside[BLACK])},
};

constexpr int QUEEN_ON_SEVENTH = 15;
constexpr int ROOK_ON_SEVENTH = 20;
constexpr int ROOK_OPEN_FILE = 5;
constexpr int ROOKS_DOUBLED_OPEN = 4;
constexpr int ROOK_HALF_OPEN_FILE = 7;
constexpr int ROOK_TRAPPED = -50;
constexpr int ROOK_CENTRE_FILE = 5;
constexpr int SHELTER_CASTLE_COVERED = -15;
constexpr int SHELTER_CASTLE_OPEN = -27;
constexpr int SHELTER_CENTRE = -20;
constexpr int STORM_PAWN = -4;

// Enemy pawns storming a castled king: three files, the second to fourth ranks
// from the king's side.
template <int C>
constexpr uint64_t storm_mask(int first_file) {
    uint64_t set = 0;
    for (int rank = 1; rank <= 3; ++rank)
        for (int file = first_file; file < first_file + 3; ++file)
            set |= 1ULL << (relative_rank(C, rank) * 8 + file);
    return set;
}

// shelter_rank of the rearmost own pawn of a file.
template <int C>
inline int shelter_of_file(const position_t &pos, int file) {
    const uint64_t pawns = pos.pawn_bb[C] & file_mask[file];
    if (pawns == 0) return shelter_rank[0];
    const int rank = rearmost<C>(pawns) >> 3;
    return shelter_rank[relative_rank(C, rank)];
}

// The number of squares of a set that holds at most a few: without a
// popcount instruction in the default build this beats the library call.
inline int count_few(uint64_t set) {
    int n = 0;
    for (; set != 0; set &= set - 1) ++n;
    return n;
}

template <int C>
king_safety_t king_safety(const position_t &pos) {
    constexpr int them = 1 - C;
    constexpr int own_pawn = make_code(C, PAWN);
    constexpr uint8_t rights = C == WHITE ? (CASTLE_WK | CASTLE_WQ) : (CASTLE_BK | CASTLE_BQ);
    constexpr int up = pawn_up(C);
    const int k = pos.king_square(C);

    if (pos.castle & rights) {
        const bool covered = pos.piece_on(k + up) == own_pawn ||
                             (pos.piece_on(k + up + WEST) == own_pawn && pos.piece_on(k + up + EAST) == own_pawn);
        return {covered ? SHELTER_CASTLE_COVERED : SHELTER_CASTLE_OPEN, ZONE_EMPTY};
    }
    const int home = relative_square(C, k);
    const uint64_t enemy = pos.pawn_bb[them];
    if (home == G1 || home == H1) {
        const int shelter = 3 * shelter_of_file<C>(pos, 5) + 2 * shelter_of_file<C>(pos, 6) + shelter_of_file<C>(pos, 7) +
                            STORM_PAWN * count_few(enemy & storm_mask<C>(5));
        return {shelter, ZONE_KINGSIDE};
    }
    if (home == A1 || home == B1 || home == C1) {
        const int shelter = 3 * shelter_of_file<C>(pos, 2) + 2 * shelter_of_file<C>(pos, 1) + shelter_of_file<C>(pos, 0) +
                            STORM_PAWN * count_few(enemy & storm_mask<C>(0));
        return {shelter, ZONE_QUEENSIDE};
    }
    return {SHELTER_CENTRE, ZONE_EMPTY};
}

template <int C>
int eval_rook(const position_t &pos, int sq) {
    constexpr int them = 1 - C;
    constexpr int own_rook = make_code(C, ROOK);
    const int f = file_of(sq), home = relative_square(C, sq);
    const uint64_t own = pos.pawn_bb[C] & file_mask[f], enemy = pos.pawn_bb[them] & file_mask[f];
    int v = 0;
    if (rank_of(home) == 6) v += ROOK_ON_SEVENTH;
    if ((own | enemy) == 0) {
        v += ROOK_OPEN_FILE;
        if (pos.piece_on(sq - pawn_up(C)) == own_rook) v += ROOKS_DOUBLED_OPEN;
    } else if (own == 0) {
        v += ROOK_HALF_OPEN_FILE;
    }
    // A rook shut in the corner by its own uncastled king. In a Chess960
    // array a rook that can still castle is not shut in; in the standard
    // one a king on these squares has no rights left.
    const int king = relative_square(C, pos.king_square(C));
    const bool shut_in = ((home == G1 || home == H1) && (king == F1 || king == G1)) ||
                         ((home == A1 || home == B1 || home == C1) && (king >= A1 && king <= D1));
    if (shut_in && !pos.castling_rook(C, sq)) v += ROOK_TRAPPED;
    if (f == 3 || f == 4) v += ROOK_CENTRE_FILE;
    return v;
}

template <int C>
int eval_bishop(const position_t &pos, int sq) {
    constexpr int own_pawn = make_code(C, PAWN), enemy_pawn = make_code(1 - C, PAWN);
    // Squares are named from the colour's own side.
    switch (relative_square(C, sq)) {
        case A7: return piece_on_relative<C>(pos, B6) == enemy_pawn ? -80 : 0;
        case H7: return piece_on_relative<C>(pos, G6) == enemy_pawn ? -80 : 0;
        case B8: return piece_on_relative<C>(pos, C7) == enemy_pawn ? -80 : 0;
        case G8: return piece_on_relative<C>(pos, F7) == enemy_pawn ? -80 : 0;
        case A6: return piece_on_relative<C>(pos, B5) == enemy_pawn ? -40 : 0;
        case H6: return piece_on_relative<C>(pos, G5) == enemy_pawn ? -40 : 0;
        case C1: return piece_on_relative<C>(pos, D2) == own_pawn && piece_on_relative<C>(pos, D3) != EMPTY ? -50 : 0;
        case F1: return piece_on_relative<C>(pos, E2) == own_pawn && piece_on_relative<C>(pos, E3) != EMPTY ? -50 : 0;
        default: return 0;
    }
}

template <int C>
inline int knight_outpost(const pawn_entry_t &pawns, int sq) {
    const uint64_t bit = mask64[rsz[sq]];
    if (pawns.attacks[1 - C] & bit) return 0;
    const int v = psq_outposts[C][sq];
    return (pawns.attacks[C] & bit) ? 2 * v : v;
}

template <int C>
inline int bishop_outpost(const pawn_entry_t &pawns, int sq) {
    const uint64_t bit = mask64[rsz[sq]];
    if (pawns.attacks[1 - C] & bit) return 0;
    const int v = psq_outposts[C][sq] / 2;
    return (pawns.attacks[C] & bit) ? 2 * v : v;
}

// The reach values as bit planes: plane k holds the squares whose value has
// bit k set, so that the value of a set of squares is a sum of popcounts.
struct value_planes_t {
    uint64_t plane[4];
};
constexpr value_planes_t planes_of(const row &values) {
    value_planes_t p{};
    for (int s = 0; s < 64; ++s)
        for (int k = 0; k < 4; ++k)
            if ((values[(s >> 3) * 16 + (s & 7)] >> k) & 1) p.plane[k] |= uint64_t(1) << s;
    return p;
}
constexpr bool fits_planes(const row &values) {
    for (const int8_t v : values)
        if (v < 0 || v > 15) return false;
    return true;
}
static_assert(fits_planes(reach_value[0][0]) && fits_planes(reach_value[0][1]) && fits_planes(reach_value[0][2]) &&
              fits_planes(reach_value[1][0]) && fits_planes(reach_value[1][1]) && fits_planes(reach_value[1][2]));
constexpr value_planes_t reach_planes[2][3] = {
    {planes_of(reach_value[0][0]), planes_of(reach_value[0][1]), planes_of(reach_value[0][2])},
    {planes_of(reach_value[1][0]), planes_of(reach_value[1][1]), planes_of(reach_value[1][2])},
};

// What the squares of a piece's reach are worth: the value of each square
// and the mobility term of their number. With a popcount instruction the
// bit planes give it in a few instructions; without, a walk over the bits is
// quicker than a popcount done in software.
struct reach_tables_t {
    const int8_t *value;   // by 0x88 square
    const uint64_t *planes;
};

template <bool Popcount>
inline int reach(uint64_t set, int type, const reach_tables_t &t) {
    if constexpr (Popcount) {
        const int v = std::popcount(set & t.planes[0]) + 2 * std::popcount(set & t.planes[1]) +
                      4 * std::popcount(set & t.planes[2]) + 8 * std::popcount(set & t.planes[3]);
        return v + mobility[type][std::popcount(set)];
    } else {
        int n = 0, v = 0;
        for (; set != 0; ++n) v += t.value[rsu[pop_lowest(set)]];
        return v + mobility[type][n];
    }
}

// The squares a piece reaches are those of its attack set not held by its
// own side: every empty square and every enemy piece in its way.
template <int C, bool Popcount>
inline int slider(const position_t &pos, int sq, int type, const reach_tables_t &t) {
    const int s = sq64(sq);
    const uint64_t occ = pos.occupied_bb();
    uint64_t set = 0;
    if (type != BISHOP) set |= rook_attacks(s, occ);
    if (type != ROOK) set |= bishop_attacks(s, occ);
    return reach<Popcount>(set & ~pos.colour_bb[C], type, t);
}

template <int C, bool Popcount>
inline int knight_reach(const position_t &pos, int sq, const reach_tables_t &t) {
    return reach<Popcount>(knight_attacks_bb[sq64(sq)] & ~pos.colour_bb[C], KNIGHT, t);
}

// A queen on the seventh rank with the enemy king on the eighth.
template <int C>
inline bool queen_on_seventh(const position_t &pos, int sq) {
    return rank_of(relative_square(C, sq)) == 6 && rank_of(relative_square(C, pos.king_square(1 - C))) == 7;
}

template <int C, bool Popcount>
inline int pieces(const position_t &pos, const pawn_entry_t &pawns, king_zone_t enemy_zone) {
    constexpr int them = 1 - C;
    const reach_tables_t value{reach_value[them][enemy_zone].data(), reach_planes[them][enemy_zone].plane};
    int v = 0;

    for (const int sq : pos.pieces_of(make_code(C, QUEEN))) {
        v += psq_table[make_code(C, QUEEN)][sq];
        if (queen_on_seventh<C>(pos, sq)) v += QUEEN_ON_SEVENTH;
        v += slider<C, Popcount>(pos, sq, QUEEN, value);
    }
    for (const int sq : pos.pieces_of(make_code(C, ROOK))) {
        v += psq_table[make_code(C, ROOK)][sq] + eval_rook<C>(pos, sq);
        v += slider<C, Popcount>(pos, sq, ROOK, value);
    }
    for (const int sq : pos.pieces_of(make_code(C, BISHOP))) {
        v += psq_table[make_code(C, BISHOP)][sq] + eval_bishop<C>(pos, sq);
        v += slider<C, Popcount>(pos, sq, BISHOP, value);
        v += bishop_outpost<C>(pawns, sq);
    }
    for (const int sq : pos.pieces_of(make_code(C, KNIGHT))) {
        v += psq_table[make_code(C, KNIGHT)][sq];
        v += knight_reach<C, Popcount>(pos, sq, value);
        v += knight_outpost<C>(pawns, sq);
    }
    return v;
}

// The terms of pieces() that need no walk over the reached squares.
template <int C>
int piece_terms(const position_t &pos, const pawn_entry_t &pawns) {
    int v = 0;
    for (const int sq : pos.pieces_of(make_code(C, QUEEN)))
        v += psq_table[make_code(C, QUEEN)][sq] + (queen_on_seventh<C>(pos, sq) ? QUEEN_ON_SEVENTH : 0);
    for (const int sq : pos.pieces_of(make_code(C, ROOK)))
        v += psq_table[make_code(C, ROOK)][sq] + eval_rook<C>(pos, sq);
    for (const int sq : pos.pieces_of(make_code(C, BISHOP)))
        v += psq_table[make_code(C, BISHOP)][sq] + eval_bishop<C>(pos, sq) + bishop_outpost<C>(pawns, sq);
    for (const int sq : pos.pieces_of(make_code(C, KNIGHT)))
        v += psq_table[make_code(C, KNIGHT)][sq] + knight_outpost<C>(pawns, sq);
    return v;
}

}  // namespace

king_safety_t eval_white_king_safety(const position_t &pos) { return king_safety<WHITE>(pos); }
king_safety_t eval_black_king_safety(const position_t &pos) { return king_safety<BLACK>(pos); }

namespace {

// The piece terms compiled for processors with a popcount instruction,
// chosen at start-up; the default build runs on every x86 processor.
[[gnu::target("popcnt")]] int pieces_with_popcount(const position_t &pos, const pawn_entry_t &pawns, int colour,
                                                   king_zone_t enemy_zone) {
    return colour == WHITE ? pieces<WHITE, true>(pos, pawns, enemy_zone) : pieces<BLACK, true>(pos, pawns, enemy_zone);
}

const bool has_popcount = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("popcnt") != 0;
}();

}  // namespace

int eval_white_pieces(const position_t &pos, const pawn_entry_t &pawns, king_zone_t black_king_zone) {
    return has_popcount ? pieces_with_popcount(pos, pawns, WHITE, black_king_zone)
                        : pieces<WHITE, false>(pos, pawns, black_king_zone);
}
int eval_black_pieces(const position_t &pos, const pawn_entry_t &pawns, king_zone_t white_king_zone) {
    return has_popcount ? pieces_with_popcount(pos, pawns, BLACK, white_king_zone)
                        : pieces<BLACK, false>(pos, pawns, white_king_zone);
}

int eval_pieces_without_popcount(const position_t &pos, const pawn_entry_t &pawns, int colour, king_zone_t enemy_zone) {
    return colour == WHITE ? pieces<WHITE, false>(pos, pawns, enemy_zone) : pieces<BLACK, false>(pos, pawns, enemy_zone);
}

int eval_white_piece_terms(const position_t &pos, const pawn_entry_t &pawns) { return piece_terms<WHITE>(pos, pawns); }
int eval_black_piece_terms(const position_t &pos, const pawn_entry_t &pawns) { return piece_terms<BLACK>(pos, pawns); }

int eval_white_rook(const position_t &pos, int sq) { return eval_rook<WHITE>(pos, sq); }
int eval_black_rook(const position_t &pos, int sq) { return eval_rook<BLACK>(pos, sq); }

int eval_white_bishop(const position_t &pos, int sq) { return eval_bishop<WHITE>(pos, sq); }
int eval_black_bishop(const position_t &pos, int sq) { return eval_bishop<BLACK>(pos, sq); }

int eval_knight_outpost(const pawn_entry_t &pawns, int colour, int sq) {
    return colour == WHITE ? knight_outpost<WHITE>(pawns, sq) : knight_outpost<BLACK>(pawns, sq);
}
int eval_bishop_outpost(const pawn_entry_t &pawns, int colour, int sq) {
    return colour == WHITE ? bishop_outpost<WHITE>(pawns, sq) : bishop_outpost<BLACK>(pawns, sq);
}
