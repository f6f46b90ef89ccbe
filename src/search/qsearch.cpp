/*
 * Settles captures at the leaves of the main search: the static score serves as a lower bound, and
 * a capture that might raise it is made, searched by recursion with the window negated and
 * swapped, and undone.
 */
#include "search/qsearch.h"

#include "eval/eval.h"
#include "frontend/poll.h"
#include "moves/evasion.h"
#include "moves/makemove.h"
#include "moves/movegen.h"
#include "position/attack.h"
#include "position/board.h"
#include "search/ordering.h"
#include "search/params.h"
#include "search/searchinfo.h"
#include "search/tt.h"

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
        count = move_gen_captures(list);
        if (count == 0) return best;
        ordering_captures(list, count);
    }

    // Captures whose ordering score cannot lift the stand-pat score to best
    // are not worth making.
    const int threshold = best - QSEARCH_CAPTURE_MARGIN - stand_pat;
    for (int i = 0; i < count; ++i) {
        const move_t &m = pick_move(list, i, count);
        // With alpha 300 and a static score of 50 the threshold is 150, so losing captures, which
        // score below zero, are skipped. When the static score is itself the best, the threshold
        // is -100 and small losses are still tried.
        if (!check && !(m.flags & MOVE_PROMOTION) && m.score < threshold) continue;
        if (!move_make(move_word(m))) continue;
        const int v = -qsearch(-beta, -best);
        move_undo();
        // The zero is no score: the loops that made the moves test si->stop before using it.
        if (si->stop) return 0;
        if (v > best) {
            if (v >= beta) return v;
            best = v;
        }
    }
    return best;
}
