#include "search/root.h"

#include "moves/evasion.h"
#include "moves/makemove.h"
#include "moves/movegen.h"
#include "position/attack.h"
#include "search/checkup.h"
#include "search/ordering.h"
#include "search/report.h"
#include "search/search.h"
#include "search/searchinfo.h"
#include "tablebase/tablebase.h"
#include "search/tt.h"
#include "search/worker.h"

namespace {

// The move is one the root may search: allowed by go searchmoves and not
// yet given a line of this iteration.
bool root_allows(const search_worker_t &w, uint32_t move) {
    const search_info_t &si = w.si;
    const search_limits_t &limits = *w.limits;
    for (int i = 0; i < si.excluded_count; ++i)
        if (si.excluded[i] == move) return false;
    if (limits.searchmove_count == 0) return true;
    for (int i = 0; i < limits.searchmove_count; ++i)
        if (limits.searchmoves[i] == move) return true;
    return false;
}

// The entry of the list that is the move, nullptr when none is.
const move_t *find_in(const move_t *list, int count, uint32_t move) {
    for (int i = 0; i < count; ++i)
        if (move != 0 && move_word(list[i]) == move) return &list[i];
    return nullptr;
}

// After a move of the variation: the game is drawn here, so the variation
// ends with this move.
bool variation_ends(const position_t &pos) { return pos.fifty > 99 || is_repetition(pos); }

// Follows the table's moves from the worker's position into pv[count..].
void collect(search_worker_t &w, uint32_t *pv, int &count) {
    if (count >= PV_MAX) return;
    const uint32_t move = tt_move(w);
    if (move == 0 || !make_if_legal(w.pos, move)) return;
    pv[count++] = move;
    if (!variation_ends(w.pos)) collect(w, pv, count);
    move_undo(w.pos);
}

// The root move raised alpha: its line is the move and the variation the
// search collected after it; one cut short by a table hit is followed on
// in the table (the walk leaves the search tree as it was).
void keep_best_line(search_worker_t &w, uint32_t move, int score, int plies) {
    search_info_t &si = w.si;
    root_line_t &line = si.best_line;
    line.move = move;
    line.score = score;
    line.pv[0] = move;
    int n = 1;
    for (int i = 0, len = si.pv_length[1]; i < len && n < PV_MAX; ++i) line.pv[n++] = si.pv[1][i];
    line.pv_length = pv_extend(w, line.pv, n, plies);
}

}  // namespace

int pv_extend(search_worker_t &w, uint32_t *pv, int n, int plies) {
    if (n <= 0 || n >= plies || n >= PV_MAX) return n;
    // The walk makes and takes back moves, which reorders the piece lists
    // and so would change the search that follows: it runs on the position
    // and is undone by restoring a copy of it.
    position_t &pos = w.pos;
    w.pv_position = pos;
    int count = 0;
    bool drawn = false;
    while (count < n && move_make(pos, pv[count])) {
        ++count;
        drawn = variation_ends(pos);
        if (drawn) break;
    }
    if (count == n && !drawn) collect(w, pv, count);
    pos = w.pv_position;
    // A cycle of table entries fills the buffer; then only the iteration's plies are shown.
    return count < PV_MAX ? count : plies;
}

int root_move_count(search_worker_t &w) {
    position_t &pos = w.pos;
    move_t all[MAX_MOVES];
    const int generated = move_gen(pos, all);
    int count = 0;
    for (int i = 0; i < generated; ++i)
        if (move_make(pos, move_word(all[i]))) {
            move_undo(pos);
            if (root_allows(w, move_word(all[i]))) ++count;
        }
    return count;
}

int root_search(search_worker_t &w, int alpha, int beta, int depth) {
    position_t &pos = w.pos;
    search_info_t &si = w.si;
    // A search at its node limit counts no more: the next line of a MultiPV
    // search, or the next iteration, would count its root past the limit.
    if (checkup(w)) return 0;
    ++si.nodes;
    pos.ply = 0;
    si.root_moves = 0;
    const bool check = in_check(pos);
    const int check_extension = check ? ONE_PLY : 0;
    // The first entry of the path's static evaluations, which the nodes two
    // plies down compare with.
    si.stack[0].static_score = check ? -INF_SCORE : static_eval(w);

    move_t all[MAX_MOVES], list[MAX_MOVES];
    const int generated = move_gen(pos, all);
    int count = 0;
    for (int i = 0; i < generated; ++i)
        if (move_make(pos, move_word(all[i]))) {
            move_undo(pos);
            if (root_allows(w, move_word(all[i]))) list[count++] = all[i];
        }
    if (count == 0) return check ? -MATE_SCORE : 0;

    count = tb_filter_root(w, list, count, nullptr);  // the tables keep only the moves that hold the best result
    // The move tried first, and played when the search stops before any
    // root move is resolved: the last best move, else the table's, and only
    // a move that this search may play.
    if (find_in(list, count, move_word(si.best_move)) == nullptr) {
        const move_t *hash_move = find_in(list, count, tt_move(w));
        si.best_move = hash_move != nullptr ? move_of(move_word(*hash_move)) : move_t{};
    }
    ordering(w, list, count, move_word(si.best_move));
    const int plies = depth / ONE_PLY;

    for (int i = 0; i < count; ++i) {
        const move_t &m = pick_move(list, i, count);
        const uint32_t word = move_word(m);
        const bool may_reduce = si.root_moves >= 4 && depth > 2 * ONE_PLY && !check && ok_to_reduce(w, word, m.score);
        path_move(si, 0, cont_key_of(pos, m));
        if (!move_make(pos, word)) continue;
        ++si.root_moves;
        report_currmove(w, word, si.root_moves);

        const move_traits_t t = made_move_traits(w, word);
        const int child_depth = depth - ONE_PLY + check_extension + t.extension;
        const int v = search_made_move(w, alpha, beta, depth, child_depth, may_reduce && t.reducible && t.extension == 0,
                                       si.root_moves == 1, m.flags & MOVE_CAPTURE);
        move_undo(pos);
        if (stopped(w)) return 0;

        if (v > alpha) {
            si.best_move = move_of(word);
            keep_best_line(w, word, v, plies);
            // With a single line the variation shown is the line's own.
            if (w.multipv <= 1) si.lines[0] = si.best_line;
            report_new_best(w, v, plies, v >= beta ? bound_t::lower : bound_t::exact, si.best_line.pv,
                            si.best_line.pv_length);
            if (v >= beta) {
                store_killer(w, word);
                return v;
            }
            alpha = v;
        }
    }
    return alpha;
}
