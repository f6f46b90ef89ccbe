#include "search/think.h"

#include <cstring>
#include <utility>

#include "moves/evasion.h"
#include "moves/makemove.h"
#include "moves/movegen.h"
#include "position/attack.h"
#include "search/checkup.h"
#include "search/params.h"
#include "search/report.h"
#include "search/root.h"
#include "search/search.h"
#include "search/searchinfo.h"
#include "tablebase/tablebase.h"
#include "search/timeman.h"
#include "search/tt.h"
#include "search/worker.h"
#include "support/clock.h"

namespace {

// The deepest iteration whose root moves all get a full search: a root child
// has at most 4 x i - 4 + 4 (check) + 2 (extension) quarter plies, within
// MAX_SEARCH_DEPTH up to i = 63; deeper, some children would be leaves and
// others not, and the reduced ones would be searched nearly to the limit.
constexpr int MAX_ITERATIONS = (MAX_SEARCH_DEPTH - ONE_PLY / 2) / ONE_PLY;
static_assert(ONE_PLY * MAX_ITERATIONS + ONE_PLY / 2 <= MAX_SEARCH_DEPTH);

void prepare(search_worker_t &w) {
    search_info_t &si = w.si;
    si.nodes = 0;
    si.tb_hits = 0;
    si.best_move = move_t{};
    si.excluded_count = 0;
    si.line_count = 0;
    si.lines[0].move = 0;  // no variation of an earlier search is taken for this one
    si.lines[0].pv_length = 0;
    w.stopped_first_line = nullptr;
    w.max_nodes = w.is_main() ? w.limits->max_nodes : 0;  // the main worker counts the helpers' nodes too
    w.multipv = w.is_main() ? w.options->multipv : 1;  // a helper searches one line
    w.node_budget = w.is_main() ? w.limits->node_budget : 0;
    w.completed_depth = 0;
    w.completed_score = 0;
    w.helper_nodes_base = 0;
    w.tb_men = w.options->tablebases != nullptr ? w.options->tablebases->search_men.load() : 0;
    checkup_start(w);
    w.console_total = 0;
    if (w.is_main()) {
        w.tt->new_search();
        w.tb_root = &w.own_tb_root;
        tb_rank_root(w, w.own_tb_root);
    }
}

// One root search with the aspiration window and, when the score falls
// outside it, once more with the full window. The window is widened in place.
int search_window(search_worker_t &w, int &alpha, int &beta, int plies) {
    search_info_t &si = w.si;
    const int v = search_root(w, alpha, beta, ONE_PLY * plies);
    if (stopped(w) || (v < beta && v > alpha)) return v;
    if (v <= alpha && alpha > -INF_SCORE && w.multipv <= 1) {
        // Every root move failed low: say so before the search with the full
        // window, with the variation last shown for the best move.
        const root_line_t &line = si.lines[0];
        const uint32_t best = move_word(si.best_move);
        if (best != 0 && line.move == best) report_new_best(w, v, plies, bound_t::upper, line.pv, line.pv_length);
        else if (best != 0) report_new_best(w, v, plies, bound_t::upper, &best, 1);
    }
    alpha = -INF_SCORE;
    beta = INF_SCORE;
    return search_root(w, alpha, beta, ONE_PLY * plies);
}

// The line of a root search just finished: its best move with the
// variation collected for it.
void keep_line(const search_worker_t &w, root_line_t &line, int score) {
    const search_info_t &si = w.si;
    const uint32_t best = move_word(si.best_move);
    if (si.best_line.move == best) {
        line = si.best_line;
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
void sort_lines(const search_worker_t &w, root_line_t *lines, int *searched, int count) {
    const auto above = [&w](const root_line_t &a, const root_line_t &b) {
        const int rank_a = tb_root_rank(w, a.move), rank_b = tb_root_rank(w, b.move);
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
bool search_lines(search_worker_t &w, int lines, int plies, int &v, int &alpha, int &beta) {
    search_info_t &si = w.si;
    root_line_t *const found = w.found_lines;
    int searched[MULTIPV_MAX];  // each line's search score, the next iteration's window
    si.excluded_count = 0;
    for (int k = 0; k < lines; ++k) {
        int a = alpha, b = beta;
        if (k > 0) {
            // Start each later line from the move it had in the last iteration.
            a = -INF_SCORE;
            b = INF_SCORE;
            si.best_move = k < si.line_count ? move_of(si.lines[k].move) : move_t{};
        }
        const int score = search_window(w, a, b, plies);
        if (k > 0 && !stopped(w) && si.root_moves == 0) {
            // The tablebases left fewer root moves than lines.
            lines = k;
            break;
        }
        if (stopped(w)) {
            // The answer is the move of the last complete first line, and
            // the lines shown last agree with it: the lines of this
            // iteration that were completed are shown, else the answer is
            // the last iteration's first line.
            if (k > 0) {
                sort_lines(w, found, searched, k);
                report_lines(w, plies, found, k);
                w.stopped_first_line = &found[0];
                si.best_move = move_of(found[0].move);
            } else if (si.line_count > 0) {
                si.best_move = move_of(si.lines[0].move);
            }
            return false;
        }
        if (k == 0) v = score;
        // A line shows the tablebase result of its move, as a single line would.
        keep_line(w, found[k], tb_line_score(w, move_word(si.best_move), score));
        searched[k] = score;
        si.excluded[si.excluded_count++] = found[k].move;
    }
    si.excluded_count = 0;
    sort_lines(w, found, searched, lines);
    for (int k = 0; k < lines; ++k) si.lines[k] = found[k];
    si.line_count = lines;
    si.best_move = move_of(si.lines[0].move);
    v = searched[0];
    report_lines(w, plies, si.lines, lines);
    return true;
}

// Sets the node limit of the next iteration from a strength level's budget;
// false when the budget is spent. Counted per iteration, the limit is what
// the finished iterations left.
bool budget_left(search_worker_t &w) {
    if (w.node_budget == 0) return true;
    const uint64_t used = w.options->nodes_per_iteration ? w.console_total : 0;
    if (used >= w.node_budget) return false;
    if (w.max_nodes == 0 || w.max_nodes > w.node_budget - used) w.max_nodes = w.node_budget - used;
    return true;
}

// Helpers pass over some iterations, each helper others, so that the
// threads spread over neighbouring depths rather than all searching the
// same one: helper k (counted from 1) skips iteration i when
// (i + phase) / size is odd, with size and phase from its row of the table.
constexpr int SKIP_ROWS = 20;
constexpr int SKIP_SIZE[SKIP_ROWS] = {1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4};
constexpr int SKIP_PHASE[SKIP_ROWS] = {0, 1, 0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 6, 7};

bool skips_iteration(const search_worker_t &w, int i) {
    if (w.is_main()) return false;
    const int row = (w.id - 1) % SKIP_ROWS;
    return ((i + SKIP_PHASE[row]) / SKIP_SIZE[row]) % 2 != 0;
}

int iterate(search_worker_t &w, int limit) {
    search_info_t &si = w.si;
    const search_limits_t &limits = *w.limits;
    int alpha = -INF_SCORE, beta = INF_SCORE, v = 0;
    if (limit > MAX_ITERATIONS) limit = MAX_ITERATIONS;
    const int moves = root_move_count(w);
    const int lines = w.multipv < moves ? w.multipv : moves;
    soft_trend_t trend;
    for (int i = 1; i <= limit; ++i) {
        if (skips_iteration(w, i)) continue;
        // Each iteration's own nodes, when they are counted so; a helper's
        // count is summed into the search's and runs on.
        if (w.options->nodes_per_iteration && w.is_main()) {
            w.console_total += si.nodes;
            si.nodes = 0;
        }
        if (!budget_left(w)) break;
        si.seldepth = 0;
        w.finishing_first = i == 1 && w.is_main();
        if (w.multipv > 1 && lines > 0) {
            const bool whole = search_lines(w, lines, i, v, alpha, beta);
            w.finishing_first = false;
            if (!whole) return 0;
        } else {
            v = search_window(w, alpha, beta, i);
            const bool whole = !stopped(w);
            w.finishing_first = false;
            if (!whole) return 0;
            keep_line(w, si.lines[0], v);
            si.line_count = si.root_moves > 0 ? 1 : 0;
        }
        w.completed_depth = i;
        w.completed_score = v;
        if (si.root_moves == 0) break;  // no legal move: deeper iterations say the same
        const bool mated = limits.mate_limit > 0 && v > MATE_BOUND && (MATE_SCORE + 1 - v) / 2 <= limits.mate_limit;
        // A helper that has done what the go asks (the depth, the mate) ends
        // the search: its answer is the deepest. Several lines are the main
        // worker's to finish.
        if (!w.is_main() && (mated || i == limit) && w.options->multipv <= 1) {
            stop_search(w);
            break;
        }
        if (mated) break;
        if (w.is_main() && time_soft_stop(limits, *w.control, i, time_soft_scale(trend, move_word(si.best_move), v)))
            break;
        alpha = v - ASPIRATION_WINDOW > -INF_SCORE ? v - ASPIRATION_WINDOW : -INF_SCORE;
        beta = v + ASPIRATION_WINDOW < INF_SCORE ? v + ASPIRATION_WINDOW : INF_SCORE;
    }
    return v;
}

// The line of the search that begins with the answer: the first line of a
// stopped MultiPV iteration, or a line of the last one (the root keeps the
// single line up to date at every new best move).
const root_line_t *line_of(const search_worker_t &w, uint32_t best) {
    if (w.stopped_first_line != nullptr && w.stopped_first_line->move == best) return w.stopped_first_line;
    for (int k = 0; k < w.si.line_count || k == 0; ++k)
        if (w.si.lines[k].move == best) return &w.si.lines[k];
    return nullptr;
}

// An infinite or ponder search that has run out of depth or nodes still
// answers only when the interface releases it with stop or ponderhit.
void wait_for_release(search_worker_t &w) {
    search_control_t &control = *w.control;
    if (control.until_stop.load() && control.wait_release != nullptr) control.wait_release(control.release_context);
}

// The worker whose answer is played: of those that finished an iteration,
// the one that finished the deepest, the better score between equal depths;
// the main worker when none finished more.
const search_worker_t &answering_worker(const search_worker_t &w) {
    const search_worker_t *chosen = &w;
    if (w.helpers == nullptr || w.multipv > 1) return *chosen;
    for (int k = 0; k < w.helpers->helper_count(); ++k) {
        const search_worker_t &h = w.helpers->helper(k);
        if (move_word(h.si.best_move) == 0) continue;
        if (h.completed_depth > chosen->completed_depth ||
            (h.completed_depth == chosen->completed_depth && h.completed_score > chosen->completed_score))
            chosen = &h;
    }
    return *chosen;
}

}  // namespace

uint32_t ponder_move(search_worker_t &w, const search_worker_t &answering, uint32_t best) {
    position_t &pos = w.pos;
    if (!move_make(pos, best)) return 0;
    const root_line_t *line = line_of(answering, best);
    const uint32_t from_line = line != nullptr && line->pv_length > 1 ? line->pv[1] : 0;
    uint32_t reply = 0;
    for (const uint32_t candidate : {from_line, tt_move(w)}) {
        if (candidate != 0 && make_if_legal(pos, candidate)) {
            move_undo(pos);
            reply = candidate;
            break;
        }
    }
    move_undo(pos);
    return reply;
}

uint64_t think_iterations(search_worker_t &w, int limit) {
    prepare(w);
    iterate(w, limit);
    return w.console_total + w.si.nodes;
}

void think_helper(search_worker_t &w) {
    prepare(w);
    iterate(w, w.limits->max_depth != 0 ? w.limits->max_depth : 50);
}

search_answer_t think(search_worker_t &w) {
    const int32_t entry_ms = time_ms();
    prepare(w);
    const search_limits_t &limits = *w.limits;
    const int limit = limits.max_depth != 0 ? limits.max_depth : 50;

    // A strength level searches alone, its level being the nodes of one search.
    const bool helped = limits.node_budget == 0 && w.helpers != nullptr && w.helpers->helper_count() > 0;
    if (helped) w.helpers->start_helpers(w);
    int v = iterate(w, limit);
    if (helped) {
        stop_search(w);
        w.helpers->wait_helpers();
    }
    wait_for_release(w);
    // The deepest finished search gives the answer; its line is shown last.
    const search_worker_t &answering = helped ? answering_worker(w) : w;
    uint32_t best = move_word(answering.si.best_move);
    if (&answering != &w) {
        v = answering.completed_score;
        if (const root_line_t *line = line_of(answering, best))
            report_new_best(w, v, answering.completed_depth, bound_t::exact, line->pv, line->pv_length);
    }
    // No move chosen, which a finished first iteration leaves only at a root
    // without legal moves: a legal move all the same, when there is one.
    if (best == 0) best = limits.searchmove_count != 0 ? limits.searchmoves[0] : first_legal_move(w.pos);
    return search_answer_t{best, v, &answering, w.console_total + search_nodes(w), elapsed_ms(entry_ms)};
}
