/*
 * Settles a leaf by standing pat on the static evaluation, then recursively trying captures and
 * promotions, or evasions in check, until one reaches beta or none is left. Once the search stops,
 * the returned 0 is no score: test stopped() before using it.
 */
#include "search/qsearch.h"

#include "moves/evasion.h"
#include "moves/makemove.h"
#include "moves/movegen.h"
#include "position/attack.h"
#include "search/checkup.h"
#include "search/ordering.h"
#include "search/params.h"
#include "search/searchinfo.h"
#include "search/tt.h"
#include "search/worker.h"

int qsearch(search_worker_t &w, int alpha, int beta) {
    position_t &pos = w.pos;
    search_info_t &si = w.si;
    if (checkup(w)) return 0;
    if (pos.ply > si.seldepth) si.seldepth = pos.ply;
    ++si.nodes;

    const int stand_pat = static_eval(w);
    if (stand_pat >= beta) return stand_pat;
    int best = alpha > stand_pat ? alpha : stand_pat;

    move_t list[MAX_MOVES];
    int count;
    const bool check = in_check_noted(w);
    if (check) {
        count = move_gen_evasions(pos, list);
        if (count == 0) return best;  // a mate is not recognised here
        ordering(w, list, count, tt_move(w));
    } else {
        count = move_gen_captures(pos, list);
        if (count == 0) return best;
        ordering_captures(w, list, count);
    }

    // Captures whose ordering score cannot lift the stand-pat score to best
    // are not worth making.
    const int threshold = best - QSEARCH_CAPTURE_MARGIN - stand_pat;
    for (int i = 0; i < count; ++i) {
        const move_t &m = pick_move(list, i, count);
        // The threshold stays as set before the loop: with best equal to stand_pat it is -100, so
        // a capture scoring -150 is skipped.
        if (!check && !(m.flags & MOVE_PROMOTION) && m.score < threshold) continue;
        // Noted before the make, while the board and ply are still the mover's; the child's
        // continuation histories read it.
        path_move(si, pos.ply, cont_key_of(pos, m));
        if (!move_make(pos, move_word(m))) continue;
        const int v = -qsearch(w, -beta, -best);
        move_undo(pos);
        if (stopped(w)) return 0;
        if (v > best) {
            if (v >= beta) return v;
            best = v;
        }
    }
    return best;
}
