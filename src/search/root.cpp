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

}  // namespace

void root_set_silent(bool value) { report_set_silent(value); }

int pv_read(uint32_t first, uint32_t *pv, int plies) {
    int count = 1;
    pv[0] = first;
    if (make_if_legal(first)) {
        if (!variation_ends()) {
            const uint32_t reply = tt_move();
            if (reply != 0 && make_if_legal(reply)) {
                pv[1] = reply;
                count = 2;
                if (!variation_ends()) collect(pv, count);
                move_undo();
            }
        }
        move_undo();
    }
    // A cycle of table entries fills the buffer; then only the iteration's plies are shown.
    const int n = count < PV_MAX ? count : plies;
    return n > 0 ? n : 0;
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
            if (!report_is_silent()) {
                // With a single line the variation shown is the line's own.
                static uint32_t line_pv[PV_MAX];
                uint32_t *pv = opt->multipv <= 1 ? si->lines[0].pv : line_pv;
                const int n = pv_read(move_word(si->best_move), pv, plies);
                if (opt->multipv <= 1) {
                    si->lines[0].move = move_word(si->best_move);
                    si->lines[0].pv_length = n;
                }
                report_new_best(v, plies, v >= beta ? bound_t::lower : bound_t::exact, pv, n);
            }
            if (v >= beta) {
                store_killer(word);
                return v;
            }
            alpha = v;
            si->history[m.from][m.to] += plies;
        }
    }
    return alpha;
}
