#include "search/root.h"

#include "moves/evasion.h"
#include "moves/makemove.h"
#include "moves/movegen.h"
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

// Keeps in place the legal moves of the list that the root may search;
// returns their number.
int keep_allowed(search_worker_t &w, move_t *list, int count) {
    position_t &pos = w.pos;
    int kept = 0;
    for (int i = 0; i < count; ++i)
        if (move_make(pos, move_word(list[i]))) {
            move_undo(pos);
            if (root_allows(w, move_word(list[i]))) list[kept++] = list[i];
        }
    return kept;
}

// The move is one of the list (0 is none).
bool in_list(const move_t *list, int count, uint32_t move) {
    for (int i = 0; i < count; ++i)
        if (move != 0 && move_word(list[i]) == move) return true;
    return false;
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
    move_t all[MAX_MOVES];
    return keep_allowed(w, all, move_gen(w.pos, all));
}

int root_moves_to_search(search_worker_t &w, move_t *list, int count) {
    count = keep_allowed(w, list, count);
    return tb_filter_root(w, list, count, nullptr);  // the tables keep only the moves that hold the best result
}

uint32_t root_first_move(search_worker_t &w, const move_t *list, int count, uint32_t table_move) {
    search_info_t &si = w.si;
    if (!in_list(list, count, move_word(si.best_move)))
        si.best_move = in_list(list, count, table_move) ? move_of(table_move) : move_t{};
    return move_word(si.best_move);
}

void root_new_best(search_worker_t &w, uint32_t move, int score, int plies, bound_t bound) {
    search_info_t &si = w.si;
    si.best_move = move_of(move);
    keep_best_line(w, move, score, plies);
    // With a single line the variation shown is the line's own.
    if (w.multipv <= 1) si.lines[0] = si.best_line;
    report_new_best(w, score, plies, bound, si.best_line.pv, si.best_line.pv_length);
}
