#include "search/see.h"

#include <array>
#include <bit>
#include <cassert>

#include "moves/move.h"
#include "position/bitboard.h"
#include "position/position.h"
#include "position/geometry.h"

namespace {

// Exchange values. Unlike pval the king is worth most of all, so that it is
// always the last piece to join an exchange.
constexpr int32_t see_pval[16] = {0, 100, 321, 325, 500, 950, 1000, 0,
                                  0, 100, 321, 325, 500, 950, 1000, 0};
constexpr int32_t KING_VALUE = 1000;
constexpr int ILLEGAL = -30000;

// Every piece but the first capturer can join at most once, and a colour has
// at most 16 men; one gain per capture.
constexpr int MAX_ATTACKERS = 16;
constexpr int MAX_GAINS = 32;

struct attackers_t {
    int sq[MAX_ATTACKERS];
    int count;
};

inline void add(attackers_t &list, int sq) {
    assert(list.count < MAX_ATTACKERS);
    list.sq[list.count++] = sq;
}

// The exchange being played out: attacker lists per colour, the squares whose
// pieces have already captured (they still stand in the board array), and
// per colour whether its king stands in a discovered check.
struct exchange_t {
    attackers_t list[2];
    uint64_t vacated;
    bool in_check[2];
};

inline int colour_at(const position_t &pos, int sq) { return pos.piece_on(sq) >> 3; }

// True for a piece on sq that could reach target along the line between them;
// sq must hold a piece.
inline bool attacks_along(const position_t &pos, int sq, int target) {
    return (atk_masks[pos.piece_on(sq)] & attack_vector[target][sq].mask) != 0;
}

// The ray direction of each queen step, indexed by step - SOUTH_WEST (the
// lowest step).
constexpr std::array<int8_t, 35> ray_of = [] {
    std::array<int8_t, 35> t{};
    for (const int step : {NORTH, EAST, NORTH_EAST, NORTH_WEST, SOUTH, WEST, SOUTH_WEST, SOUTH_EAST})
        t[step - SOUTH_WEST] = static_cast<int8_t>(ray_of_step(step));
    return t;
}();

// The first square of set after sq in queen steps of d, or -1 (off the
// board) when the ray holds none.
inline int first_on_ray(int sq, int d, uint64_t set) {
    const int dir = ray_of[d - SOUTH_WEST];
    const uint64_t hits = ray_bb[dir][sq64(sq)] & set;
    if (hits == 0) return -1;
    return rsu[dir < RAY_SOUTH ? std::countr_zero(hits) : 63 - std::countl_zero(hits)];
}

// The first square after sq in steps of d that holds a piece.
inline int first_occupied(const position_t &pos, int sq, int d) { return first_on_ray(sq, d, pos.occupied_bb()); }

// The same, looking through the pieces that have already captured.
inline int first_standing(const position_t &pos, const exchange_t &x, int sq, int d) {
    return first_on_ray(sq, d, pos.occupied_bb() & ~x.vacated);
}

// The pieces of code Code on the squares of set (attackers of the target),
// in list order: the order decides which of two equal pieces captures
// first. A lone attacker needs no list walk.
template <int Code>
inline void add_attackers(const position_t &pos, exchange_t &x, uint64_t set) {
    if (set == 0) return;
    attackers_t &list = x.list[piece_colour(Code)];
    if ((set & (set - 1)) == 0) {
        add(list, rsu[std::countr_zero(set)]);
        return;
    }
    for (int q : pos.pieces_of(Code))
        if (set & sq_bit(q)) add(list, q);
}

// Direct attackers of to, pawns first, then queens, rooks, bishops and
// knights, white before black; the order decides between equal values.
void collect_attackers(const position_t &b, exchange_t &x, int from, int to) {
    for (const int step : {SOUTH_EAST, SOUTH_WEST})
        if (to + step != from && b.piece_on(to + step) == W_PAWN) add(x.list[WHITE], to + step);
    for (const int step : {NORTH_WEST, NORTH_EAST})
        if (to + step != from && b.piece_on(to + step) == B_PAWN) add(x.list[BLACK], to + step);

    const int t = sq64(to);
    const uint64_t occ = b.occupied_bb();
    const uint64_t others = ~sq_bit(from);
    const uint64_t lines = rook_attacks(t, occ) & others, diagonals = bishop_attacks(t, occ) & others;
    const uint64_t white = b.colour_bb[WHITE], black = b.colour_bb[BLACK];
    const uint64_t queens = (lines | diagonals) & b.type_bb[QUEEN];
    const uint64_t rooks = lines & b.type_bb[ROOK], bishops = diagonals & b.type_bb[BISHOP];
    const uint64_t knights = knight_attacks_bb[t] & others & b.type_bb[KNIGHT];
    add_attackers<W_QUEEN>(b, x, queens & white);
    add_attackers<B_QUEEN>(b, x, queens & black);
    add_attackers<W_ROOK>(b, x, rooks & white);
    add_attackers<B_ROOK>(b, x, rooks & black);
    add_attackers<W_BISHOP>(b, x, bishops & white);
    add_attackers<B_BISHOP>(b, x, bishops & black);
    add_attackers<W_KNIGHT>(b, x, knights & white);
    add_attackers<B_KNIGHT>(b, x, knights & black);
}

// A line piece standing behind sq, seen from to, joins the exchange once the
// piece on sq has captured. It joins its own colour's list: a piece behind
// the capturer can be of either side.
[[gnu::always_inline]] inline void add_xray(const position_t &pos, exchange_t &x, int sq, int to) {
    const int d = direction[to][sq];
    if (d == 0) return;
    const int behind = first_occupied(pos, sq, d);
    if (on_board(behind) && attacks_along(pos, behind, to)) add(x.list[colour_at(pos, behind)], behind);
}

// Whether the king of colour k stands in check once the piece on the vacated
// square sq has left: the first standing piece beyond sq, seen from the king,
// is a line piece of the other colour aiming at the king. Forced inline: it
// runs at every step of the exchange, and the call cost as much as the test.
[[gnu::always_inline]] inline bool discovered_check(const position_t &pos, const exchange_t &x, int k, int sq) {
    const int ksq = pos.king_square(k);
    const int d = direction[ksq][sq];
    if (d == 0) return false;
    const int hit = first_standing(pos, x, ksq, d);
    return on_board(hit) && colour_at(pos, hit) == (k ^ 1) && attacks_along(pos, hit, ksq);
}

}  // namespace

int see(const position_t &pos, uint32_t move, int score) {
    const int flags = move_flags(move);
    if (!(flags & MOVE_CAPTURE) || move_promotion(move) != 0 || (flags & MOVE_EP)) return score;

    const int from = move_from(move), to = move_to(move);
    const int side = pos.side, opp = pos.xside;
    assert(on_board(from) && on_board(to));
    assert(pos.piece_on(from) != EMPTY && colour_at(pos, from) == side);
    assert(pos.piece_on(to) != EMPTY && colour_at(pos, to) == opp);

    // Only the counts need clearing: the lists are filled before they are read.
    exchange_t x;
    x.list[WHITE].count = x.list[BLACK].count = 0;
    x.in_check[side] = false;
    collect_attackers(pos, x, from, to);

    // A king may not step onto a defended square.
    if (piece_type(pos.piece_on(from)) == KING && x.list[opp].count != 0) return ILLEGAL;

    // Kings next to the square join too; their value puts them last.
    for (int k = WHITE; k <= BLACK; ++k) {
        const int ksq = pos.king_square(k);
        const attack_entry_t e = attack_vector[to][ksq];
        if (ksq != from && (e.mask & (ATK_LINE | ATK_DIAG)) && ksq + e.step == to) add(x.list[k], ksq);
    }

    add_xray(pos, x, from, to);

    // The capturer may not leave a line on which it shields its king, unless
    // it takes the piece that pins it.
    {
        const int ksq = pos.king_square(side);
        const int d = direction[ksq][from];
        if (d != 0 && first_occupied(pos, ksq, d) == from) {
            const int pinner = first_occupied(pos, from, d);
            if (on_board(pinner) && pinner != to && colour_at(pos, pinner) == opp && attacks_along(pos, pinner, ksq))
                return ILLEGAL;
        }
    }

    x.vacated = uint64_t(1) << rsz[from];
    x.in_check[opp] = discovered_check(pos, x, opp, from);

    int gain[MAX_GAINS];
    int n = 0;
    gain[n++] = see_pval[pos.piece_on(to)];
    int on_to = see_pval[pos.piece_on(from)];  // value of the piece now standing on to
    int s = opp;
    if (x.list[s].count == 0) return gain[0];

    for (;;) {
        const int other = s ^ 1;
        attackers_t &list = x.list[s];

        int best = 0;
        for (int i = 1; i < list.count; ++i)
            if (see_pval[pos.piece_on(list.sq[i])] < see_pval[pos.piece_on(list.sq[best])]) best = i;
        const int a = list.sq[best];
        const int value = see_pval[pos.piece_on(a)];

        // In check, only the king may take, and only an undefended piece.
        if (x.in_check[s]) {
            if (distance_table[pos.king_square(s)][to] == 1 && x.list[other].count == 0) {
                assert(n < MAX_GAINS);
                gain[n] = on_to - gain[n - 1];
                ++n;
            }
            break;
        }
        if (value == KING_VALUE) {
            if (x.list[other].count == 0) {
                assert(n < MAX_GAINS);
                gain[n] = on_to - gain[n - 1];
                ++n;
            }
            break;
        }

        // A pinned least valuable attacker ends the exchange for this side.
        {
            const int ksq = pos.king_square(s);
            const int d = direction[ksq][a];
            if (d != 0 && first_standing(pos, x, ksq, d) == a) {
                const int pinner = first_standing(pos, x, a, d);
                if (on_board(pinner) && pinner != to && colour_at(pos, pinner) == other &&
                    attacks_along(pos, pinner, ksq))
                    break;
            }
        }

        x.vacated |= uint64_t(1) << rsz[a];
        x.in_check[other] = discovered_check(pos, x, other, a);

        list.sq[best] = list.sq[--list.count];
        add_xray(pos, x, a, to);

        assert(n < MAX_GAINS);
        gain[n] = on_to - gain[n - 1];
        ++n;
        on_to = value;

        if (x.list[other].count == 0) break;
        s = other;
    }

    // Either side may stop capturing when going on would lose.
    for (int i = n - 1; i > 0; --i)
        if (-gain[i] < gain[i - 1]) gain[i - 1] = -gain[i];
    return gain[0];
}
