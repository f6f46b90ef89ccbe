#include "search/qsearch.h"

#include <bit>

#include "eval/eval.h"
#include "frontend/poll.h"
#include "moves/evasion.h"
#include "moves/makemove.h"
#include "moves/movegen.h"
#include "position/attack.h"
#include "position/bitboard.h"
#include "position/board.h"
#include "position/geometry.h"
#include "search/ordering.h"
#include "search/params.h"
#include "search/searchinfo.h"
#include "search/tt.h"

namespace {

// A slider's capture along one ray, if the first piece on it is an enemy:
// the ray's attack set holds one piece at most, its first.
template <int Them, int Step>
inline void ray_capture(move_t *list, int &count, int sq, uint64_t occ) {
    const uint64_t target = ray_attacks<ray_of_step(Step)>(sq64(sq), occ) & board_.colour_bb[Them];
    if (target != 0) move_add(list, count, sq, rsu[std::countr_zero(target)], MOVE_CAPTURE);
}

template <int Them, int Step>
inline void jump_capture(move_t *list, int &count, int sq) {
    if ((square[sq + Step] >> 3) == Them) move_add(list, count, sq, sq + Step, MOVE_CAPTURE);
}

// The captures of every piece of a code, its rays or jumps in dir_vect
// order: the order the moves are listed in decides ties in ordering.
template <int Them, int Code>
inline void slider_captures(move_t *list, int &count) {
    const uint64_t occ = occupied_bb();
    for (int sq : pieces_of(Code))
        for_each_step<Code>([&](auto step) { ray_capture<Them, decltype(step)::value>(list, count, sq, occ); });
}

template <int Them, int Code>
inline void jump_captures(move_t *list, int &count, int sq) {
    for_each_step<Code>([&](auto step) { jump_capture<Them, decltype(step)::value>(list, count, sq); });
}

// Captures and promotions only, walked from the piece lists of the side to move.
template <int C>
int generate_captures(move_t *list) {
    constexpr int Them = 1 - C;
    constexpr int base = C * 8;
    constexpr int up = pawn_up(C);
    constexpr int promotion_rank = relative_rank(C, 6);
    int count = 0;

    for (int sq : pieces_of(base + PAWN)) {
        const bool promotes = rank_of(sq) == promotion_rank;
        for (const int32_t *step = dir_vect[base + PAWN]; *step != 0; ++step) {
            const int t = sq + *step;
            if ((square[t] >> 3) != Them) continue;
            if (promotes) move_promote(list, &count, sq, t);
            else move_add(list, count, sq, t, MOVE_CAPTURE);
        }
        if (promotes && square[sq + up] == EMPTY) move_promote(list, &count, sq, sq + up);
    }
    slider_captures<Them, base + QUEEN>(list, count);
    slider_captures<Them, base + ROOK>(list, count);
    slider_captures<Them, base + BISHOP>(list, count);
    for (int sq : pieces_of(base + KNIGHT)) jump_captures<Them, base + KNIGHT>(list, count, sq);
    jump_captures<Them, base + KING>(list, count, king_square(C));

    if (const int ep = board->ep)
        for (const int32_t *step = dir_vect[Them * 8 + PAWN]; *step != 0; ++step)
            if (square[ep + *step] == base + PAWN) move_add(list, count, ep + *step, ep, MOVE_EP | MOVE_CAPTURE);
    return count;
}

}  // namespace

int qsearch(int alpha, int beta) {
    if (checkup()) return 0;
    if (board->ply > si->seldepth) si->seldepth = board->ply;
    ++si->nodes;

    const int stand_pat = static_eval();
    if (stand_pat >= beta) return stand_pat;
    int best = alpha > stand_pat ? alpha : stand_pat;

    move_t list[MAX_MOVES];
    int count;
    const bool check = in_check_noted();
    if (check) {
        count = move_gen_evasions(list);
        if (count == 0) return best;  // a mate is not recognised here
        ordering(list, count, tt_move());
    } else {
        count = board->side == WHITE ? generate_captures<WHITE>(list) : generate_captures<BLACK>(list);
        if (count == 0) return best;
        ordering_captures(list, count);
    }

    // Captures whose ordering score cannot lift the stand-pat score to best
    // are not worth making.
    const int threshold = best - QSEARCH_CAPTURE_MARGIN - stand_pat;
    for (int i = 0; i < count; ++i) {
        const move_t &m = pick_move(list, i, count);
        if (!check && !(m.flags & MOVE_PROMOTION) && m.score < threshold) continue;
        if (!move_make(move_word(m))) continue;
        const int v = -qsearch(-beta, -best);
        move_undo();
        if (si->stop) return 0;
        if (v > best) {
            if (v >= beta) return v;
            best = v;
        }
    }
    return best;
}
