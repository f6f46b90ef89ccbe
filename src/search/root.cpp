#include "search/root.h"

#include "frontend/options.h"
#include "moves/evasion.h"
#include "moves/makemove.h"
#include "moves/movegen.h"
#include "position/attack.h"
#include "position/board.h"
#include "search/ordering.h"
#include "search/report.h"
#include "search/search.h"
#include "search/searchinfo.h"
#include "search/tablebase.h"
#include "search/tt.h"

namespace {

// The move is one the root may search: allowed by go searchmoves and not
// yet given a line of this iteration.
bool root_allows(uint32_t move) {
    for (int i = 0; i < si->excluded_count; ++i)
        if (si->excluded[i] == move) return false;
    if (si->searchmove_count == 0) return true;
    for (int i = 0; i < si->searchmove_count; ++i)
        if (si->searchmoves[i] == move) return true;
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
bool variation_ends() { return board->fifty > 99 || is_repetition(); }

// Follows the table's moves from the current position into pv[count..].
void collect(uint32_t *pv, int &count) {
    if (count >= PV_MAX) return;
    const uint32_t move = tt_move();
    if (move == 0 || !make_if_legal(move)) return;
    pv[count++] = move;
    if (!variation_ends()) collect(pv, count);
    move_undo();
}

// The root move raised alpha: its line is the move and the variation the
// search collected after it; one cut short by a table hit is followed on
// in the table (the walk leaves the search tree as it was).
void keep_best_line(uint32_t move, int score, int plies) {
    root_line_t &line = si->best_line;
    line.move = move;
    line.score = score;
    line.pv[0] = move;
    int n = 1;
    for (int i = 0, len = si->pv_length[1]; i < len && n < PV_MAX; ++i) line.pv[n++] = si->pv[1][i];
    line.pv_length = pv_extend(line.pv, n, plies);
}

}  // namespace

void root_set_silent(bool value) { report_set_silent(value); }

int pv_extend(uint32_t *pv, int n, int plies) {
    if (n <= 0 || n >= plies || n >= PV_MAX) return n;
    // The walk makes and takes back moves, which reorders the piece lists
    // and so would change the search that follows: it runs on the position
    // and is undone by restoring a copy of it.
    static board_t saved;
    saved = board_;
    int count = 0;
    bool drawn = false;
    while (count < n && move_make(pv[count])) {
        ++count;
        drawn = variation_ends();
        if (drawn) break;
    }
    if (count == n && !drawn) collect(pv, count);
    board_ = saved;
    // A cycle of table entries fills the buffer; then only the iteration's plies are shown.
    return count < PV_MAX ? count : plies;
}

int root_move_count() {
    move_t all[MAX_MOVES];
    const int generated = move_gen(all);
    int count = 0;
    for (int i = 0; i < generated; ++i)
        if (move_make(move_word(all[i]))) {
            move_undo();
            if (root_allows(move_word(all[i]))) ++count;
        }
    return count;
}

int root_search(int alpha, int beta, int depth) {
    ++si->nodes;
    board->ply = 0;
    si->root_moves = 0;
    const bool check = in_check();
    const int check_extension = check ? ONE_PLY : 0;

    move_t all[MAX_MOVES], list[MAX_MOVES];
    const int generated = move_gen(all);
    int count = 0;
    for (int i = 0; i < generated; ++i)
        if (move_make(move_word(all[i]))) {
            move_undo();
            if (root_allows(move_word(all[i]))) list[count++] = all[i];
        }
    if (count == 0) return check ? -MATE_SCORE : 0;

    count = tb_filter_root(list, count, nullptr);  // the tables keep only the moves that hold the best result
    // The move tried first, and played when the search stops before any
    // root move is resolved: the last best move, else the table's, and only
    // a move that this search may play.
    if (find_in(list, count, move_word(si->best_move)) == nullptr) {
        const move_t *hash_move = find_in(list, count, tt_move());
        si->best_move = move_t{};
        if (hash_move != nullptr) {
            si->best_move.from = hash_move->from;
            si->best_move.to = hash_move->to;
            si->best_move.flags = hash_move->flags;
            si->best_move.promotion = hash_move->promotion;
        }
    }
    ordering(list, count, move_word(si->best_move));
    const int plies = depth / ONE_PLY;

    for (int i = 0; i < count; ++i) {
        const move_t &m = pick_move(list, i, count);
        const uint32_t word = move_word(m);
        const bool may_reduce = si->root_moves >= 4 && depth > 2 * ONE_PLY && !check && ok_to_reduce(word, m.score);
        if (!move_make(word)) continue;
        ++si->root_moves;
        report_currmove(word, si->root_moves);

        const move_traits_t t = made_move_traits(word);
        const int child_depth = depth - ONE_PLY + check_extension + t.extension;
        const int v = search_made_move(alpha, beta, depth, child_depth, may_reduce && t.reducible && t.extension == 0,
                                       si->root_moves == 1, m.flags & MOVE_CAPTURE);
        move_undo();
        if (si->stop) return 0;

        if (v > alpha) {
            si->best_move.from = m.from;
            si->best_move.to = m.to;
            si->best_move.flags = m.flags;
            si->best_move.promotion = m.promotion;
            keep_best_line(word, v, plies);
            // With a single line the variation shown is the line's own.
            if (opt->multipv <= 1) si->lines[0] = si->best_line;
            report_new_best(v, plies, v >= beta ? bound_t::lower : bound_t::exact, si->best_line.pv,
                            si->best_line.pv_length);
            if (v >= beta) {
                store_killer(word);
                return v;
            }
            alpha = v;
        }
    }
    return alpha;
}
