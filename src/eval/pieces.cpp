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

using row = std::array<int8_t, 128>;  // 0x88 squares

constexpr int mobility_block[6] = {0, 0, weight::MOBILITY_KNIGHT, weight::MOBILITY_BISHOP, weight::MOBILITY_ROOK,
                                   weight::MOBILITY_QUEEN};

// The weight that a square reached by a piece of colour 1 - king_colour
// scores, with the enemy king of king_colour in zone: square control on the
// ranks 3 to 6 seen from the piece's side, the king zone on the king's first
// two ranks; -1 for a square worth nothing.
constexpr int reach_weight(int king_colour, int zone, int s) {
    const int rank = s >> 3, file = s & 7;
    const int piece_rank = king_colour == BLACK ? rank : 7 - rank;
    if (piece_rank >= 2 && piece_rank <= 5) return weight::SQUARE_CONTROL + (5 - piece_rank) * 8 + file;
    const int king_rank = king_colour == WHITE ? rank : 7 - rank;
    if (king_rank > 1 || zone == ZONE_EMPTY) return -1;
    return (zone == ZONE_KINGSIDE ? weight::KING_ZONE_KINGSIDE : weight::KING_ZONE_QUEENSIDE) + (1 - king_rank) * 8 + file;
}
constexpr std::array<std::array<std::array<int16_t, 64>, 3>, 2> reach_weight_index = [] {
    std::array<std::array<std::array<int16_t, 64>, 3>, 2> t{};
    for (int k = 0; k < 2; ++k)
        for (int z = 0; z < 3; ++z)
            for (int s = 0; s < 64; ++s) t[k][z][s] = static_cast<int16_t>(reach_weight(k, z, s));
    return t;
}();

// Where on its own side a knight or bishop stands on an outpost (ranks 6 to
// 4), as the index of the outpost block's entry; -1 elsewhere.
template <int C>
constexpr int outpost_index(int sq) {
    const int own_rank = relative_rank(C, rank_of(sq));
    return own_rank >= 3 && own_rank <= 5 ? (5 - own_rank) * 8 + file_of(sq) : -1;
}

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

// The shelter weight of the rearmost own pawn of a file, by its rank from
// the own side; a file without own pawns counts as rank 1.
template <int C, class Trace>
inline score_pair_t shelter_of_file(const position_t &pos, int file, int count, Trace &t) {
    const uint64_t pawns = pos.pawn_bb[C] & file_mask[file];
    const int rank = pawns == 0 ? 0 : relative_rank(C, rearmost<C>(pawns) >> 3);
    return term(t, weight::SHELTER_RANK + rank, C, count);
}

// The number of squares of a set that holds at most a few: without a
// popcount instruction in the default build this beats the library call.
inline int count_few(uint64_t set) {
    int n = 0;
    for (; set != 0; set &= set - 1) ++n;
    return n;
}

// The squares around a king of colour c on s that the king danger counts:
// its own square, those next to it, and the rank in front of those.
constexpr std::array<std::array<uint64_t, 64>, 2> danger_zone = [] {
    std::array<std::array<uint64_t, 64>, 2> t{};
    for (int s = 0; s < 64; ++s) {
        const uint64_t ring = king_attacks_bb[s] | uint64_t(1) << s;
        t[WHITE][s] = ring | ring << 8;
        t[BLACK][s] = ring | ring >> 8;
    }
    return t;
}();

// What a piece that reaches the enemy king's zone adds to the attack units,
// by type, besides one unit for each zone square it reaches. The units
// index the king danger block; one attacker alone scores nothing.
constexpr int attack_unit[7] = {0, 0, 2, 2, 3, 5, 0};
constexpr int KING_DANGER_SIZE = weight::KING_DANGER_LAST - weight::KING_DANGER + 1;

// The entries of the threat block: an enemy piece of a type attacked by an
// own pawn, by an own knight or bishop, or a queen by an own rook.
enum : int {
    PAWN_ON_KNIGHT, PAWN_ON_BISHOP, PAWN_ON_ROOK, PAWN_ON_QUEEN, MINOR_ON_ROOK, MINOR_ON_QUEEN, ROOK_ON_QUEEN,
};

// The attacks of one colour's pieces that its king danger and threat terms read.
struct attack_tally_t {
    uint64_t zone;          // the enemy king's danger zone
    int attackers = 0;      // pieces that reach it
    int units = 0;
    uint64_t minors = 0;    // squares attacked by knights and bishops
    uint64_t rooks = 0;
};

template <int C, class Trace>
king_safety_t king_safety(const position_t &pos, Trace &t) {
    constexpr int them = 1 - C;
    constexpr int own_pawn = make_code(C, PAWN);
    constexpr uint8_t rights = C == WHITE ? (CASTLE_WK | CASTLE_WQ) : (CASTLE_BK | CASTLE_BQ);
    constexpr int up = pawn_up(C);
    const int k = pos.king_square(C);

    if (pos.castle & rights) {
        const bool covered = pos.piece_on(k + up) == own_pawn ||
                             (pos.piece_on(k + up + WEST) == own_pawn && pos.piece_on(k + up + EAST) == own_pawn);
        return {term(t, covered ? weight::SHELTER_CASTLE_COVERED : weight::SHELTER_CASTLE_OPEN, C), ZONE_EMPTY};
    }
    const int home = relative_square(C, k);
    const uint64_t enemy = pos.pawn_bb[them];
    if (home == G1 || home == H1) {
        score_t shelter{0, 0};
        shelter += shelter_of_file<C>(pos, 5, 3, t);
        shelter += shelter_of_file<C>(pos, 6, 2, t);
        shelter += shelter_of_file<C>(pos, 7, 1, t);
        shelter += term(t, weight::STORM_PAWN, C, count_few(enemy & storm_mask<C>(5)));
        return {{shelter.mg, shelter.eg}, ZONE_KINGSIDE};
    }
    if (home == A1 || home == B1 || home == C1) {
        score_t shelter{0, 0};
        shelter += shelter_of_file<C>(pos, 2, 3, t);
        shelter += shelter_of_file<C>(pos, 1, 2, t);
        shelter += shelter_of_file<C>(pos, 0, 1, t);
        shelter += term(t, weight::STORM_PAWN, C, count_few(enemy & storm_mask<C>(0)));
        return {{shelter.mg, shelter.eg}, ZONE_QUEENSIDE};
    }
    return {term(t, weight::SHELTER_CENTRE, C), ZONE_EMPTY};
}

template <int C, class Trace>
score_t eval_rook(const position_t &pos, int sq, Trace &t) {
    constexpr int them = 1 - C;
    constexpr int own_rook = make_code(C, ROOK);
    const int f = file_of(sq), home = relative_square(C, sq);
    const uint64_t own = pos.pawn_bb[C] & file_mask[f], enemy = pos.pawn_bb[them] & file_mask[f];
    score_t v{0, 0};
    if (rank_of(home) == 6) v += term(t, weight::ROOK_ON_SEVENTH, C);
    if ((own | enemy) == 0) {
        v += term(t, weight::ROOK_OPEN_FILE, C);
        if (pos.piece_on(sq - pawn_up(C)) == own_rook) v += term(t, weight::ROOKS_DOUBLED_OPEN, C);
    } else if (own == 0) {
        v += term(t, weight::ROOK_HALF_OPEN_FILE, C);
    }
    // A rook shut in the corner by its own uncastled king. In a Chess960
    // array a rook that can still castle is not shut in; in the standard
    // one a king on these squares has no rights left.
    const int king = relative_square(C, pos.king_square(C));
    const bool shut_in = ((home == G1 || home == H1) && (king == F1 || king == G1)) ||
                         ((home == A1 || home == B1 || home == C1) && (king >= A1 && king <= D1));
    if (shut_in && !pos.castling_rook(C, sq)) v += term(t, weight::ROOK_TRAPPED, C);
    if (f == 3 || f == 4) v += term(t, weight::ROOK_CENTRE_FILE, C);
    return v;
}

template <int C, class Trace>
score_t eval_bishop(const position_t &pos, int sq, Trace &t) {
    constexpr int own_pawn = make_code(C, PAWN), enemy_pawn = make_code(1 - C, PAWN);
    // Squares are named from the colour's own side.
    int index = -1;
    switch (relative_square(C, sq)) {
        case A7: index = piece_on_relative<C>(pos, B6) == enemy_pawn ? weight::BISHOP_TRAPPED_DEEP : -1; break;
        case H7: index = piece_on_relative<C>(pos, G6) == enemy_pawn ? weight::BISHOP_TRAPPED_DEEP : -1; break;
        case B8: index = piece_on_relative<C>(pos, C7) == enemy_pawn ? weight::BISHOP_TRAPPED_DEEP : -1; break;
        case G8: index = piece_on_relative<C>(pos, F7) == enemy_pawn ? weight::BISHOP_TRAPPED_DEEP : -1; break;
        case A6: index = piece_on_relative<C>(pos, B5) == enemy_pawn ? weight::BISHOP_TRAPPED : -1; break;
        case H6: index = piece_on_relative<C>(pos, G5) == enemy_pawn ? weight::BISHOP_TRAPPED : -1; break;
        case C1:
            index = piece_on_relative<C>(pos, D2) == own_pawn && piece_on_relative<C>(pos, D3) != EMPTY
                        ? weight::BISHOP_BLOCKED
                        : -1;
            break;
        case F1:
            index = piece_on_relative<C>(pos, E2) == own_pawn && piece_on_relative<C>(pos, E3) != EMPTY
                        ? weight::BISHOP_BLOCKED
                        : -1;
            break;
        default: break;
    }
    score_t v{0, 0};
    if (index >= 0) v += term(t, index, C);
    return v;
}

// A knight or bishop on an outpost square that no enemy pawn attacks; twice
// the value when an own pawn defends it.
template <int C, class Trace>
inline score_t outpost(const pawn_entry_t &pawns, int sq, int block, Trace &t) {
    score_t v{0, 0};
    const int index = outpost_index<C>(sq);
    const uint64_t bit = mask64[rsz[sq]];
    if (index < 0 || (pawns.attacks[1 - C] & bit)) return v;
    v += term(t, block + index, C, (pawns.attacks[C] & bit) ? 2 : 1);
    return v;
}

// What a reached square is worth to a piece, by the enemy king's colour and
// zone: its square control plus its value in the king's zone (middle-game
// values, each kept within 0 to 15), rebuilt from the weights by
// eval_weights_changed. As bit planes too: plane k holds the squares whose
// value has bit k set, so that the value of a set of squares is a sum of
// popcounts.
struct value_planes_t {
    uint64_t plane[4];
};
row reach_value[2][3];
value_planes_t reach_planes[2][3];

void build_reach_tables() {
    for (int k = 0; k < 2; ++k)
        for (int z = 0; z < 3; ++z) {
            row &values = reach_value[k][z];
            value_planes_t &p = reach_planes[k][z];
            values = row{};
            p = value_planes_t{};
            for (int s = 0; s < 64; ++s) {
                const int index = reach_weight_index[k][z][s];
                int v = index < 0 ? 0 : eval_weights[index].mg;
                v = v < 0 ? 0 : v > 15 ? 15 : v;
                values[(s >> 3) * 16 + (s & 7)] = static_cast<int8_t>(v);
                for (int bit = 0; bit < 4; ++bit)
                    if ((v >> bit) & 1) p.plane[bit] |= uint64_t(1) << s;
            }
        }
}

const bool reach_tables_built = (build_reach_tables(), true);

// What the squares of a piece's reach are worth: the value of each square
// and the mobility term of their number. With a popcount instruction the
// bit planes give it in a few instructions; without, a walk over the bits is
// quicker than a popcount done in software. The trace walks the squares.
struct reach_tables_t {
    const int8_t *value;   // by 0x88 square
    const uint64_t *planes;
    const int16_t *weight_index;  // by bit index
};

template <int C, bool Popcount, class Trace>
inline score_t reach(uint64_t set, int type, const reach_tables_t &r, Trace &t) {
    score_t v{0, 0};
    if constexpr (Trace::enabled) {
        int n = 0;
        for (; set != 0; ++n) {
            const int s = pop_lowest(set);
            if (r.weight_index[s] >= 0) v.mg += mg_term(t, r.weight_index[s], C);
        }
        v += term(t, mobility_block[type] + n, C);
    } else if constexpr (Popcount) {
        v.mg = std::popcount(set & r.planes[0]) + 2 * std::popcount(set & r.planes[1]) +
               4 * std::popcount(set & r.planes[2]) + 8 * std::popcount(set & r.planes[3]);
        v += eval_weights[mobility_block[type] + std::popcount(set)];
    } else {
        int n = 0;
        for (; set != 0; ++n) v.mg += r.value[rsu[pop_lowest(set)]];
        v += eval_weights[mobility_block[type] + n];
    }
    return v;
}

// The squares a piece reaches are those of its attack set not held by its
// own side: every empty square and every enemy piece in its way. The attack
// set is tallied for the king danger first.
template <int C, bool Popcount, class Trace>
inline score_t piece_reach(const position_t &pos, uint64_t attacks, int type, const reach_tables_t &r,
                           attack_tally_t &a, Trace &t) {
    if (const uint64_t near = attacks & a.zone) {
        ++a.attackers;
        a.units += attack_unit[type] + (Popcount ? std::popcount(near) : count_few(near));
    }
    return reach<C, Popcount>(attacks & ~pos.colour_bb[C], type, r, t);
}

inline uint64_t slider_attacks(const position_t &pos, int sq, int type) {
    const int s = sq64(sq);
    const uint64_t occ = pos.occupied_bb();
    uint64_t set = 0;
    if (type != BISHOP) set |= rook_attacks(s, occ);
    if (type != ROOK) set |= bishop_attacks(s, occ);
    return set;
}

// Enemy pieces attacked by lesser ones, and the danger to the enemy king
// from the pieces that reach its zone.
template <int C, class Trace>
inline score_t threats_and_danger(const position_t &pos, const pawn_entry_t &pawns, const attack_tally_t &a,
                                  Trace &t) {
    constexpr int them = 1 - C;
    const uint64_t rooks = pos.pieces_bb(them, ROOK), queens = pos.pieces_bb(them, QUEEN);
    const struct {
        int entry;
        uint64_t set;
    } threats[] = {
        {PAWN_ON_KNIGHT, pawns.attacks[C] & pos.pieces_bb(them, KNIGHT)},
        {PAWN_ON_BISHOP, pawns.attacks[C] & pos.pieces_bb(them, BISHOP)},
        {PAWN_ON_ROOK, pawns.attacks[C] & rooks},
        {PAWN_ON_QUEEN, pawns.attacks[C] & queens},
        {MINOR_ON_ROOK, a.minors & rooks},
        {MINOR_ON_QUEEN, a.minors & queens},
        {ROOK_ON_QUEEN, a.rooks & queens},
    };
    score_t v{0, 0};
    for (const auto &threat : threats)
        if (threat.set != 0) v += term(t, weight::THREAT + threat.entry, C, count_few(threat.set));
    if (a.attackers >= 2)
        v += term(t, weight::KING_DANGER + (a.units < KING_DANGER_SIZE ? a.units : KING_DANGER_SIZE - 1), C);
    return v;
}

// A queen on the seventh rank with the enemy king on the eighth.
template <int C>
inline bool queen_on_seventh(const position_t &pos, int sq) {
    return rank_of(relative_square(C, sq)) == 6 && rank_of(relative_square(C, pos.king_square(1 - C))) == 7;
}

// The sum over the pieces of colour C.
template <int C, bool Popcount, class Trace>
inline score_t pieces(const position_t &pos, const pawn_entry_t &pawns, king_zone_t enemy_zone, Trace &t) {
    constexpr int them = 1 - C;
    const reach_tables_t r{reach_value[them][enemy_zone].data(), reach_planes[them][enemy_zone].plane,
                           reach_weight_index[them][enemy_zone].data()};
    score_t v{0, 0};
    attack_tally_t a;
    a.zone = danger_zone[them][sq64(pos.king_square(them))];

    for (const int sq : pos.pieces_of(make_code(C, QUEEN))) {
        v += psq_term(t, C, QUEEN, sq);
        if (queen_on_seventh<C>(pos, sq)) v += term(t, weight::QUEEN_ON_SEVENTH, C);
        v += piece_reach<C, Popcount>(pos, slider_attacks(pos, sq, QUEEN), QUEEN, r, a, t);
    }
    for (const int sq : pos.pieces_of(make_code(C, ROOK))) {
        v += psq_term(t, C, ROOK, sq);
        v += eval_rook<C>(pos, sq, t);
        const uint64_t attacks = slider_attacks(pos, sq, ROOK);
        a.rooks |= attacks;
        v += piece_reach<C, Popcount>(pos, attacks, ROOK, r, a, t);
    }
    for (const int sq : pos.pieces_of(make_code(C, BISHOP))) {
        v += psq_term(t, C, BISHOP, sq);
        v += eval_bishop<C>(pos, sq, t);
        const uint64_t attacks = slider_attacks(pos, sq, BISHOP);
        a.minors |= attacks;
        v += piece_reach<C, Popcount>(pos, attacks, BISHOP, r, a, t);
        v += outpost<C>(pawns, sq, weight::BISHOP_OUTPOST, t);
    }
    for (const int sq : pos.pieces_of(make_code(C, KNIGHT))) {
        v += psq_term(t, C, KNIGHT, sq);
        const uint64_t attacks = knight_attacks_bb[sq64(sq)];
        a.minors |= attacks;
        v += piece_reach<C, Popcount>(pos, attacks, KNIGHT, r, a, t);
        v += outpost<C>(pawns, sq, weight::KNIGHT_OUTPOST, t);
    }
    v += threats_and_danger<C>(pos, pawns, a, t);
    return v;
}

no_trace_t no_trace;

// The piece terms compiled for processors with a popcount instruction,
// chosen at start-up; the default build runs on every x86 processor.
// WebAssembly counts bits with an instruction of its own.
#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("popcnt")]]
#endif
score_t pieces_with_popcount(const position_t &pos, const pawn_entry_t &pawns, int colour, king_zone_t enemy_zone) {
    return colour == WHITE ? pieces<WHITE, true>(pos, pawns, enemy_zone, no_trace)
                           : pieces<BLACK, true>(pos, pawns, enemy_zone, no_trace);
}

#if defined(__x86_64__) || defined(__i386__)
const bool has_popcount = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("popcnt") != 0;
}();
#else
constexpr bool has_popcount = true;
#endif

score_pair_t as_pair(score_t v) { return {v.mg, v.eg}; }

}  // namespace

void eval_weights_changed() { build_reach_tables(); }

template <class Trace>
king_safety_t eval_king_safety(const position_t &pos, int colour, Trace &trace) {
    return colour == WHITE ? king_safety<WHITE>(pos, trace) : king_safety<BLACK>(pos, trace);
}
template king_safety_t eval_king_safety(const position_t &, int, no_trace_t &);
template king_safety_t eval_king_safety(const position_t &, int, eval_trace_t &);

king_safety_t eval_white_king_safety(const position_t &pos) { return king_safety<WHITE>(pos, no_trace); }
king_safety_t eval_black_king_safety(const position_t &pos) { return king_safety<BLACK>(pos, no_trace); }

template <class Trace>
score_pair_t eval_pieces(const position_t &pos, const pawn_entry_t &pawns, int colour, king_zone_t enemy_zone,
                         Trace &trace) {
    score_t v;
    if constexpr (!Trace::enabled)
        v = has_popcount ? pieces_with_popcount(pos, pawns, colour, enemy_zone)
            : colour == WHITE ? pieces<WHITE, false>(pos, pawns, enemy_zone, no_trace)
                              : pieces<BLACK, false>(pos, pawns, enemy_zone, no_trace);
    else
        v = colour == WHITE ? pieces<WHITE, false>(pos, pawns, enemy_zone, trace)
                            : pieces<BLACK, false>(pos, pawns, enemy_zone, trace);
    return {v.mg, v.eg};
}
template score_pair_t eval_pieces(const position_t &, const pawn_entry_t &, int, king_zone_t, no_trace_t &);
template score_pair_t eval_pieces(const position_t &, const pawn_entry_t &, int, king_zone_t, eval_trace_t &);

score_pair_t eval_white_pieces(const position_t &pos, const pawn_entry_t &pawns, king_zone_t black_king_zone) {
    return eval_pieces(pos, pawns, WHITE, black_king_zone, no_trace);
}
score_pair_t eval_black_pieces(const position_t &pos, const pawn_entry_t &pawns, king_zone_t white_king_zone) {
    return eval_pieces(pos, pawns, BLACK, white_king_zone, no_trace);
}

score_pair_t eval_pieces_without_popcount(const position_t &pos, const pawn_entry_t &pawns, int colour,
                                          king_zone_t enemy_zone) {
    const score_t v = colour == WHITE ? pieces<WHITE, false>(pos, pawns, enemy_zone, no_trace)
                                      : pieces<BLACK, false>(pos, pawns, enemy_zone, no_trace);
    return {v.mg, v.eg};
}

score_pair_t eval_white_rook(const position_t &pos, int sq) { return as_pair(eval_rook<WHITE>(pos, sq, no_trace)); }
score_pair_t eval_black_rook(const position_t &pos, int sq) { return as_pair(eval_rook<BLACK>(pos, sq, no_trace)); }

score_pair_t eval_white_bishop(const position_t &pos, int sq) {
    return as_pair(eval_bishop<WHITE>(pos, sq, no_trace));
}
score_pair_t eval_black_bishop(const position_t &pos, int sq) {
    return as_pair(eval_bishop<BLACK>(pos, sq, no_trace));
}

score_pair_t eval_knight_outpost(const pawn_entry_t &pawns, int colour, int sq) {
    return colour == WHITE ? as_pair(outpost<WHITE>(pawns, sq, weight::KNIGHT_OUTPOST, no_trace))
                           : as_pair(outpost<BLACK>(pawns, sq, weight::KNIGHT_OUTPOST, no_trace));
}
score_pair_t eval_bishop_outpost(const pawn_entry_t &pawns, int colour, int sq) {
    return colour == WHITE ? as_pair(outpost<WHITE>(pawns, sq, weight::BISHOP_OUTPOST, no_trace))
                           : as_pair(outpost<BLACK>(pawns, sq, weight::BISHOP_OUTPOST, no_trace));
}
