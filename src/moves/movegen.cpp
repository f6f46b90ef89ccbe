#include "moves/movegen.h"

#include <bit>

#include "position/bitboard.h"
#include "position/position.h"
#include "position/geometry.h"

namespace {

// One ray, nearest square first, the capture that ends it last. For the
// captures alone the ray's attack set gives its first piece at once: the set
// holds one piece at most.
template <int Them, int Step, bool CapturesOnly>
inline void ray_moves(const position_t &pos, move_t *list, int &count, int sq, uint64_t occ) {
    if constexpr (CapturesOnly) {
        const uint64_t target = ray_attacks<ray_of_step(Step)>(sq64(sq), occ) & pos.colour_bb[Them];
        if (target != 0) move_add(list, count, sq, rsu[std::countr_zero(target)], MOVE_CAPTURE);
    } else {
        int t = sq + Step;
        for (; pos.piece_on(t) == EMPTY; t += Step) move_add(list, count, sq, t, 0);
        if ((pos.piece_on(t) >> 3) == Them) move_add(list, count, sq, t, MOVE_CAPTURE);
    }
}

template <int Them, int Step, bool CapturesOnly>
inline void jump_move(const position_t &pos, move_t *list, int &count, int sq) {
    const int t = sq + Step;
    const int content = pos.piece_on(t);
    if (!CapturesOnly && content == EMPTY) move_add(list, count, sq, t, 0);
    else if ((content >> 3) == Them) move_add(list, count, sq, t, MOVE_CAPTURE);
}

// The rays of every piece of a sliding code, in dir_vect order: the order
// the moves are listed in decides ties in ordering.
template <int Them, int Code, bool CapturesOnly>
inline void slider_moves(const position_t &pos, move_t *list, int &count) {
    const uint64_t occ = CapturesOnly ? pos.occupied_bb() : 0;
    for (int sq : pos.pieces_of(Code))
        for_each_step<Code>(
            [&](auto step) { ray_moves<Them, decltype(step)::value, CapturesOnly>(pos, list, count, sq, occ); });
}

template <int Them, int Code, bool CapturesOnly>
inline void step_moves(const position_t &pos, move_t *list, int &count, int sq) {
    for_each_step<Code>(
        [&](auto step) { jump_move<Them, decltype(step)::value, CapturesOnly>(pos, list, count, sq); });
}

// Every pseudo-legal move, or with CapturesOnly the captures and promotions
// alone, in the same order as they come in the full list.
template <int C, bool CapturesOnly>
int generate(const position_t &pos, move_t *list) {
    constexpr int Them = 1 - C;
    constexpr int base = C * 8;
    constexpr int up = pawn_up(C);
    constexpr int promotion_rank = relative_rank(C, 6);
    constexpr int double_push_rank = relative_rank(C, 1);
    int count = 0;

    for (int sq : pos.pieces_of(base + PAWN)) {
        const bool promotes = rank_of(sq) == promotion_rank;
        for_each_step<base + PAWN>([&](auto step) {
            const int t = sq + decltype(step)::value;
            // Off-board cells hold GUARD, which is nobody's piece.
            if ((pos.piece_on(t) >> 3) != Them) return;
            if (promotes) move_promote(pos, list, &count, sq, t);
            else move_add(list, count, sq, t, MOVE_CAPTURE);
        });
        const int t = sq + up;
        if (pos.piece_on(t) != EMPTY) continue;
        if (promotes) {
            move_promote(pos, list, &count, sq, t);
        } else if constexpr (!CapturesOnly) {
            move_add(list, count, sq, t, 0);
            if (rank_of(sq) == double_push_rank && pos.piece_on(t + up) == EMPTY) move_push(list, &count, sq, t + up, 0);
        }
    }

    slider_moves<Them, base + QUEEN, CapturesOnly>(pos, list, count);
    slider_moves<Them, base + ROOK, CapturesOnly>(pos, list, count);
    slider_moves<Them, base + BISHOP, CapturesOnly>(pos, list, count);
    for (int sq : pos.pieces_of(base + KNIGHT)) step_moves<Them, base + KNIGHT, CapturesOnly>(pos, list, count, sq);
    step_moves<Them, base + KING, CapturesOnly>(pos, list, count, pos.king_square(C));

    // Castling from the rights and the empty squares alone (a right held
    // means its king and rook stand on their start squares); move_make tests
    // the attacks.
    if constexpr (!CapturesOnly) {
        constexpr int king_side = CASTLE_WK << 2 * C, queen_side = CASTLE_WQ << 2 * C;
        if (const uint8_t castle = pos.castle & (king_side | queen_side)) {
            const uint64_t occ = pos.occupied_bb();
            for (const int right : {king_side, queen_side}) {
                const castle_rule_t &rule = pos.castle_rules[castle_index(right)];
                if ((castle & right) && (occ & rule.empty) == 0)
                    move_push(list, &count, rule.king_from, rule.king_to, right);
            }
        }
    }

    if (const int ep = pos.ep) {
        // The cells from which an own pawn reaches the square are those an
        // enemy pawn on it would attack.
        for (const int32_t *step = dir_vect[Them * 8 + PAWN]; *step != 0; ++step)
            if (pos.piece_on(ep + *step) == base + PAWN) move_add(list, count, ep + *step, ep, MOVE_EP | MOVE_CAPTURE);
    }
    return count;
}

}  // namespace

void move_push(move_t *list, int *count, int from, int to, int castle_kind) {
    const uint8_t flags = castle_kind ? static_cast<uint8_t>(castle_kind | MOVE_CASTLE) : 0;
    move_add(list, *count, from, to, flags);
}

void move_promote(const position_t &pos, move_t *list, int *count, int from, int to) {
    const uint8_t flags = pos.piece_on(to) == EMPTY ? MOVE_PROMOTION : MOVE_PROMOTION | MOVE_CAPTURE;
    const int base = pos.side * 8;
    for (int type : {QUEEN, ROOK, BISHOP, KNIGHT})
        list[(*count)++] = move_t{static_cast<uint8_t>(from), static_cast<uint8_t>(to), flags,
                                  static_cast<uint8_t>(base + type), 0};
}

int move_gen(const position_t &pos, move_t *list) {
    return pos.side == WHITE ? generate<WHITE, false>(pos, list) : generate<BLACK, false>(pos, list);
}

int move_gen_captures(const position_t &pos, move_t *list) {
    return pos.side == WHITE ? generate<WHITE, true>(pos, list) : generate<BLACK, true>(pos, list);
}
