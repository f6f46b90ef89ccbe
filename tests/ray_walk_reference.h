#pragma once
// The engine's earlier answers, walking 0x88 rays square by square, kept as
// the reference that the attack-set queries must match: whether a square is
// attacked, which squares a piece reaches (its mobility), and the exchange
// evaluation of a capture.
#include <cassert>
#include <cstdint>

#include "moves/move.h"
#include "position/attack.h"
#include "position/geometry.h"
#include "position/position.h"

namespace ray_walk {

// Whether a piece of colour c attacks target.
inline bool attacked(const position_t &pos, int target, int c) {
    const int base = c * 8;
    const int pawn_a = c == WHITE ? -15 : 15, pawn_b = c == WHITE ? -17 : 17;
    if (pos.piece_on(target + pawn_a) == base + PAWN || pos.piece_on(target + pawn_b) == base + PAWN) return true;
    const auto reaches = [&pos, target](int from, int step) {
        int s = from + step;
        while (s != target && pos.piece_on(s) == EMPTY) s += step;
        return s == target;
    };
    const auto &row = attack_vector[target];
    for (int sq : pos.pieces_of(base + QUEEN))
        if ((row[sq].mask & (ATK_LINE | ATK_DIAG)) && reaches(sq, row[sq].step)) return true;
    for (int sq : pos.pieces_of(base + ROOK))
        if ((row[sq].mask & ATK_LINE) && reaches(sq, row[sq].step)) return true;
    for (int sq : pos.pieces_of(base + BISHOP))
        if ((row[sq].mask & ATK_DIAG) && reaches(sq, row[sq].step)) return true;
    for (int sq : pos.pieces_of(base + KNIGHT))
        if ((row[sq].mask & ATK_KNIGHT) && sq + row[sq].step == target) return true;
    const int k = pos.king_square(c);
    return (row[k].mask & (ATK_LINE | ATK_DIAG)) && k + row[k].step == target;
}

// The squares (bit set, a1 = bit 0) that the knight, bishop, rook or queen on
// sq reaches: every empty square on its rays or jumps and the first enemy
// piece, as the mobility term counts them.
inline uint64_t reached(const position_t &pos, int sq) {
    const int code = pos.piece_on(sq);
    const int them = 1 - piece_colour(code);
    uint64_t set = 0;
    const auto add = [&set](int s) { set |= 1ULL << rsz[s]; };
    for (const int32_t *d = dir_vect[code]; *d != 0; ++d) {
        int s = sq + *d;
        if (piece_type(code) == KNIGHT) {
            if (pos.piece_on(s) == EMPTY || piece_colour(pos.piece_on(s)) == them) add(s);
            continue;
        }
        for (; pos.piece_on(s) == EMPTY; s += *d) add(s);
        if (piece_colour(pos.piece_on(s)) == them) add(s);
    }
    return set;
}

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

inline bool is_vacated(const exchange_t &x, int sq) { return (x.vacated >> rsz[sq]) & 1; }

// The first square after sq in steps of d that holds a piece or lies off the
// board. The guard band stops every walk, so no edge test is needed.
inline int first_occupied(const position_t &pos, int sq, int d) {
    do sq += d;
    while (pos.piece_on(sq) == EMPTY);
    return sq;
}

// The same, looking through the pieces that have already captured.
inline int first_standing(const position_t &pos, const exchange_t &x, int sq, int d) {
    do sq += d;
    while (on_board(sq) && (pos.piece_on(sq) == EMPTY || is_vacated(x, sq)));
    return sq;
}

// A line piece on q reaches target when nothing stands between them.
inline bool line_reaches(const position_t &pos, int q, int target, int step) {
    int c = q + step;
    while (c != target && pos.piece_on(c) == EMPTY) c += step;
    return c == target;
}

// The pieces of code Code that attack to directly, in list order. The code
// is a compile-time constant so that each list's walk has its kind mask and
// its colour fixed.
template <int Code>
inline void add_line_attackers(const position_t &pos, exchange_t &x, const attack_entry_t *row, int from, int to) {
    for (int q : pos.pieces_of(Code)) {
        const attack_entry_t e = row[q];
        if (q != from && (e.mask & atk_masks[Code]) && line_reaches(pos, q, to, e.step)) add(x.list[piece_colour(Code)], q);
    }
}

// Knight entries include repeated jumps, hence the landing test.
template <int Code>
inline void add_knight_attackers(const position_t &pos, exchange_t &x, const attack_entry_t *row, int from, int to) {
    for (int q : pos.pieces_of(Code)) {
        const attack_entry_t e = row[q];
        if (q != from && (e.mask & ATK_KNIGHT) && q + e.step == to) add(x.list[piece_colour(Code)], q);
    }
}

// Direct attackers of to, pawns first, then queens, rooks, bishops and
// knights, white before black; the order decides between equal values.
inline void collect_attackers(const position_t &pos, exchange_t &x, int from, int to) {
    if (to - 15 != from && pos.piece_on(to - 15) == W_PAWN) add(x.list[WHITE], to - 15);
    if (to - 17 != from && pos.piece_on(to - 17) == W_PAWN) add(x.list[WHITE], to - 17);
    if (to + 15 != from && pos.piece_on(to + 15) == B_PAWN) add(x.list[BLACK], to + 15);
    if (to + 17 != from && pos.piece_on(to + 17) == B_PAWN) add(x.list[BLACK], to + 17);

    const attack_entry_t *row = attack_vector[to].data();
    add_line_attackers<W_QUEEN>(pos, x, row, from, to);
    add_line_attackers<B_QUEEN>(pos, x, row, from, to);
    add_line_attackers<W_ROOK>(pos, x, row, from, to);
    add_line_attackers<B_ROOK>(pos, x, row, from, to);
    add_line_attackers<W_BISHOP>(pos, x, row, from, to);
    add_line_attackers<B_BISHOP>(pos, x, row, from, to);
    add_knight_attackers<W_KNIGHT>(pos, x, row, from, to);
    add_knight_attackers<B_KNIGHT>(pos, x, row, from, to);
}

// A line piece standing behind sq, seen from to, joins the exchange once the
// piece on sq has captured. It joins its own colour's list: a piece behind
// the capturer can be of either side.
inline void add_xray(const position_t &pos, exchange_t &x, int sq, int to) {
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


inline int see(const position_t &pos, uint32_t move, int score) {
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
                if (on_board(pinner) && pinner != to && colour_at(pos, pinner) == other && attacks_along(pos, pinner, ksq))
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

}  // namespace ray_walk
