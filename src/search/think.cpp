#include "search/think.h"

#include <cstring>
#include <utility>

#include "book/book.h"
#include "frontend/options.h"
#include "frontend/poll.h"
#include "moves/evasion.h"
#include "moves/makemove.h"
#include "moves/movegen.h"
#include "position/attack.h"
#include "position/board.h"
#include "search/params.h"
#include "search/report.h"
#include "search/root.h"
#include "search/search.h"
#include "search/searchinfo.h"
#include "search/strength.h"
#include "search/tablebase.h"
#include "search/timeman.h"
#include "search/tt.h"

namespace {

// The deepest iteration whose root moves all get a full search: a root child
// has at most 4 x i - 4 + 4 (check) + 2 (extension) quarter plies, within
// MAX_SEARCH_DEPTH up to i = 63; deeper, some children would be leaves and
// others not, and the reduced ones would be searched nearly to the limit.
constexpr int MAX_ITERATIONS = (MAX_SEARCH_DEPTH - ONE_PLY / 2) / ONE_PLY;
static_assert(ONE_PLY * MAX_ITERATIONS + ONE_PLY / 2 <= MAX_SEARCH_DEPTH);

// A MultiPV iteration stopped after some of its lines: the first of them,
// which the answer is; nullptr otherwise.
const root_line_t *stopped_first_line = nullptr;
uint64_t console_total = 0;  // nodes of the finished iterations, for the speed line
uint64_t node_budget = 0;    // a strength level's nodes for the whole search, 0 for none

void prepare() {
    si->nodes = 0;
    si->best_move = move_t{};
    si->stop = 0;
    si->tt_stores = 0;
    si->excluded_count = 0;
    si->line_count = 0;
    si->lines[0].move = 0;  // no variation of an earlier search is taken for this one
    si->lines[0].pv_length = 0;
    stopped_first_line = nullptr;
    age = age < 15 ? age + 1 : 1;
    time_start();
    checkup_start();
    console_total = 0;
    tb_new_search();
}

move_t move_of(uint32_t word) {
    return move_t{static_cast<uint8_t>(move_from(word)), static_cast<uint8_t>(move_to(word)),
                  static_cast<uint8_t>(move_flags(word)), static_cast<uint8_t>(move_promotion(word)), 0};
}

// One root search with the aspiration window and, when the score falls
// outside it, once more with the full window. The window is widened in place.
int search_window(int &alpha, int &beta, int plies) {
    const int v = root_search(alpha, beta, ONE_PLY * plies);
    if (si->stop || (v < beta && v > alpha)) return v;
    if (v <= alpha && alpha > -INF_SCORE && opt->multipv <= 1) {
        // Every root move failed low: say so before the search with the full
        // window, with the variation last shown for the best move.
        const root_line_t &line = si->lines[0];
        const uint32_t best = move_word(si->best_move);
        if (best != 0 && line.move == best) report_new_best(v, plies, bound_t::upper, line.pv, line.pv_length);
        else if (best != 0) report_new_best(v, plies, bound_t::upper, &best, 1);
    }
    alpha = -INF_SCORE;
    beta = INF_SCORE;
    return root_search(alpha, beta, ONE_PLY * plies);
}

// The line of a root search just finished: its best move with the
// variation collected for it.
void keep_line(root_line_t &line, int score) {
    const uint32_t best = move_word(si->best_move);
    if (si->best_line.move == best) {
        line = si->best_line;
    } else {
        line.move = best;
        line.pv[0] = best;
        line.pv_length = best != 0 ? 1 : 0;
    }
    line.score = score;
}

// Best first, by the tablebase rank and then the score, each line's search
// score (the next iteration's window) going with it; equal lines keep the
// order they were found in.
void sort_lines(root_line_t *lines, int *searched, int count) {
    const auto above = [](const root_line_t &a, const root_line_t &b) {
        const int rank_a = tb_root_rank(a.move), rank_b = tb_root_rank(b.move);
        return rank_a != rank_b ? rank_a > rank_b : a.score > b.score;
    };
    for (int i = 1; i < count; ++i)
        for (int j = i; j > 0 && above(lines[j], lines[j - 1]); --j) {
            std::swap(lines[j], lines[j - 1]);
            std::swap(searched[j], searched[j - 1]);
        }
}

// Iteration plies searched line by line for MultiPV: each line is the best
// of the root moves the lines before it left. False when the search stopped.
bool search_lines(int lines, int plies, int &v, int &alpha, int &beta) {
    static root_line_t found[MULTIPV_MAX];
    int searched[MULTIPV_MAX];  // each line's search score, the next iteration's window
    si->excluded_count = 0;
    for (int k = 0; k < lines; ++k) {
        int a = alpha, b = beta;
        if (k > 0) {
            // Start each later line from the move it had in the last iteration.
            a = -INF_SCORE;
            b = INF_SCORE;
            si->best_move = k < si->line_count ? move_of(si->lines[k].move) : move_t{};
        }
        const int score = search_window(a, b, plies);
        if (k > 0 && !si->stop && si->root_moves == 0) {
            // The tablebases left fewer root moves than lines.
            lines = k;
            break;
        }
        if (si->stop) {
            // The answer is the move of the last complete first line, and
            // the lines shown last agree with it: the lines of this
            // iteration that were completed are shown, else the answer is
            // the last iteration's first line.
            if (k > 0) {
                sort_lines(found, searched, k);
                report_lines(plies, found, k);
                stopped_first_line = &found[0];
                si->best_move = move_of(found[0].move);
            } else if (si->line_count > 0) {
                si->best_move = move_of(si->lines[0].move);
            }
            return false;
        }
        if (k == 0) v = score;
        // A line shows the tablebase result of its move, as a single line would.
        keep_line(found[k], tb_line_score(move_word(si->best_move), score));
        searched[k] = score;
        si->excluded[si->excluded_count++] = found[k].move;
    }
    si->excluded_count = 0;
    sort_lines(found, searched, lines);
    for (int k = 0; k < lines; ++k) si->lines[k] = found[k];
    si->line_count = lines;
    si->best_move = move_of(si->lines[0].move);
    v = searched[0];
    report_lines(plies, si->lines, lines);
    return true;
}

// Sets the node limit of the next iteration from a strength level's budget;
// false when the budget is spent. The console counts nodes per iteration,
// so there the limit is what the finished iterations left.
bool budget_left() {
    if (node_budget == 0) return true;
    const uint64_t used = opt->mode == protocol_t::console ? console_total : 0;
    if (used >= node_budget) return false;
    if (opt->max_nodes == 0 || opt->max_nodes > node_budget - used) opt->max_nodes = node_budget - used;
    return true;
}

int iterate(int limit) {
    int alpha = -INF_SCORE, beta = INF_SCORE, v = 0;
    if (limit > MAX_ITERATIONS) limit = MAX_ITERATIONS;
    const int moves = root_move_count();
    const int lines = opt->multipv < moves ? opt->multipv : moves;
    for (int i = 1; i <= limit; ++i) {
        if (opt->mode == protocol_t::console) {
            console_total += si->nodes;
            si->nodes = 0;
        }
        if (!budget_left()) break;
        si->seldepth = 0;
        if (opt->multipv > 1 && lines > 0) {
            if (!search_lines(lines, i, v, alpha, beta)) return 0;
        } else {
            v = search_window(alpha, beta, i);
            if (si->stop) return 0;
            keep_line(si->lines[0], v);
            si->line_count = si->root_moves > 0 ? 1 : 0;
        }
        if (si->root_moves == 0) break;  // no legal move: deeper iterations say the same
        if (opt->mate_limit > 0 && v > MATE_BOUND && (MATE_SCORE + 1 - v) / 2 <= opt->mate_limit) break;
        if (time_soft_stop(i)) break;
        alpha = v - opt->window > -INF_SCORE ? v - opt->window : -INF_SCORE;
        beta = v + opt->window < INF_SCORE ? v + opt->window : INF_SCORE;
    }
    return v;
}

// The line of the search that begins with the answer: the first line of a
// stopped MultiPV iteration, or a line of the last one (the root keeps the
// single line up to date at every new best move).
const root_line_t *line_of(uint32_t best) {
    if (stopped_first_line != nullptr && stopped_first_line->move == best) return stopped_first_line;
    for (int k = 0; k < si->line_count || k == 0; ++k)
        if (si->lines[k].move == best) return &si->lines[k];
    return nullptr;
}

// The reply to offer for pondering: the second move of the answer's
// variation, else the table's move after best; 0 when neither is legal.
uint32_t ponder_move(uint32_t best) {
    if (!move_make(best)) return 0;
    const root_line_t *line = line_of(best);
    const uint32_t from_line = line != nullptr && line->pv_length > 1 ? line->pv[1] : 0;
    uint32_t reply = 0;
    for (const uint32_t candidate : {from_line, tt_move()}) {
        if (candidate != 0 && make_if_legal(candidate)) {
            move_undo();
            reply = candidate;
            break;
        }
    }
    move_undo();
    return reply;
}

// The book's move for the position, 0 when it has none that is legal here.
uint32_t book_answer() {
    // Analysis wants the search: neither go infinite nor the analysis mode asks the book.
    if (!opt->own_book || opt->analyse_mode || (opt->until_stop && !opt->pondering)) return 0;
    if (si->searchmove_count != 0) return 0;  // the book knows nothing of a restricted root
    if (!book_move(&si->best_move)) return 0;
    const uint32_t move = move_word(si->best_move);
    if (move_make(move)) {
        move_undo();
        return move;
    }
    // A book move that is not legal here must not be played by accident.
    si->best_move = move_t{};
    return 0;
}

}  // namespace

uint64_t think_iterations(int limit) {
    prepare();
    iterate(limit);
    return console_total + si->nodes;
}

void think() {
    const int32_t entry_ms = time_ms();
    prepare();
    const int limit = opt->max_depth != 0 ? opt->max_depth : 50;
    const bool uci = opt->mode == protocol_t::uci;

    if (const uint32_t move = book_answer()) {
        if (uci) {
            wait_for_release();  // a ponder search answers only when released
        } else {
            move_make(move);
        }
        report_answer(move, 0, false);
        return;
    }

    // A strength level searches a few root lines within its node budget and
    // then picks one of them.
    const bool limited = strength_limited();
    const strength_level_t level = strength_level(strength_elo());
    const int32_t multipv = opt->multipv;
    const uint64_t max_nodes = opt->max_nodes;
    if (limited) {
        if (opt->multipv < level.lines) opt->multipv = level.lines;
        // A ponder search has the clock of the move it may become.
        const bool clock = !opt->infinite || opt->pondering;
        const int32_t move_ms = !clock ? 0 : opt->fixed_time ? opt->max_time : opt->soft_time;
        node_budget = strength_budget(level, move_ms);
    }
    int v = iterate(limit);
    opt->multipv = multipv;
    opt->max_nodes = max_nodes;
    node_budget = 0;
    // An infinite or ponder search that has run out of depth or nodes still
    // answers only when the interface asks for it.
    if (uci) wait_for_release();
    // Stopped before any root move was searched: play a legal move all the same.
    uint32_t best = move_word(si->best_move);
    if (best == 0) best = si->searchmove_count != 0 ? si->searchmoves[0] : first_legal_move();
    if (limited) best = strength_pick(best, level.margin, &v);

    if (uci) {
        report_answer(best, best != 0 ? ponder_move(best) : 0, false);
        return;
    }

    console_total += si->nodes;
    report_speed(console_total, elapsed_ms(entry_ms));
    if (best == 0) {
        // The side to move has no legal move: report it, play nothing.
        report_answer(0, 0, in_check());
        return;
    }
    move_make(best);
    report_answer(best, 0, false);
    report_mate_note(v);
}
