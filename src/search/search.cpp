#include "search/search.h"

#include <cassert>

#include "moves/evasion.h"
#include "moves/makemove.h"
#include "moves/movegen.h"
#include "position/attack.h"
#include "position/bitboard.h"
#include "position/geometry.h"
#include "search/checkup.h"
#include "search/ordering.h"
#include "search/params.h"
#include "search/qsearch.h"
#include "search/report.h"
#include "search/root.h"
#include "search/searchinfo.h"
#include "tablebase/tablebase.h"
#include "search/tt.h"
#include "search/worker.h"

namespace {

// Both sides keep material and there are pieces on the board: the null move
// and reductions are trusted only then.
inline bool material_condition(const position_t &b) {
    return b.nonpawn_total != 0 && (b.piece_mat[0] || b.pawn_mat[0]) && (b.piece_mat[1] || b.pawn_mat[1]);
}

// The side to move stands in check and has no legal move. The history must
// have room to try the evasions; without it the position is not taken for mate.
bool is_checkmate(search_worker_t &w) {
    position_t &pos = w.pos;
    if (!in_check_noted(w) || pos.hist_count >= HIST_SIZE) return false;
    move_t list[MAX_MOVES];
    return first_legal_of(pos, list, move_gen_evasions(pos, list)) == 0;
}

// The plies a quiet move's history adds to its reduction: one for each
// LMR_HISTORY_STEP below zero, one less for each above.
int history_reduction_plies(int history) {
    const int plies = -history / LMR_HISTORY_STEP;
    return plies < -LMR_HISTORY_PLIES ? -LMR_HISTORY_PLIES : plies > LMR_HISTORY_PLIES ? LMR_HISTORY_PLIES : plies;
}

// Extension and reducibility of a move that has just been made.
struct move_traits_t {
    int extension;     // quarter plies: a queen promotion or a pawn reaching its seventh rank
    bool gives_check;
    bool reducible;    // a quiet enough move: no check, no passed pawn reaching its sixth rank
};

move_traits_t made_move_traits(search_worker_t &w, uint32_t move) {
    const position_t &pos = w.pos;
    move_traits_t t{0, in_check_noting(w), false};
    const int mover = pos.xside;
    const int to = move_to(move);
    const int arrived = pos.piece_on(to);
    if (move_promotion(move) == make_code(mover, QUEEN)) t.extension = PAWN_EXTENSION;
    const int own_rank = relative_rank(mover, rank_of(to));
    if (arrived == make_code(mover, PAWN)) {
        if (own_rank == 6) t.extension = PAWN_EXTENSION;
        // A passed pawn reaching its sixth rank is searched in full.
        if (own_rank == 5 && !(passer_mask[mover][rsz[to]] & pos.pawn_bb[1 - mover])) {
            t.reducible = false;
            return t;
        }
    }
    t.reducible = !t.gives_check;
    return t;
}

// Searches a move that has just been made, from the side that made it:
// with a late-move reduction first when reduce is set (a capture loses the
// smaller reduction only), with the full window when it is the node's first
// move, else with a null window and, when the score lands inside the window,
// once more with the full one. Callers pass the three flags as named locals,
// so the call reads search_made_move(..., reduce, first, capture); a reduced
// search loses extra_reduction more (less when negative: a reduction that
// comes to nothing leaves the move unreduced).
int search_made_move(search_worker_t &w, int alpha, int beta, int depth, int child_depth, bool reduce, bool first,
                     bool capture, int extra_reduction) {
    const int reduction =
        reduce ? (capture || depth <= LMR_DEEP_DEPTH ? LMR_REDUCTION : LMR_DEEP_REDUCTION) + extra_reduction : 0;
    if (reduction > 0) {
        // A reduced move is searched at the full depth again only when it
        // surprises; it is reduced only when no extension applies, so the
        // full depth is child_depth. The reduced depth stops at a leaf.
        const int reduced = depth - ONE_PLY - reduction;
        const int v = -search(w, -alpha - 1, -alpha, reduced > 0 ? reduced : 0, 1);
        if (v <= alpha) return v;
    } else if (first) {
        return -search(w, -beta, -alpha, child_depth, 1);
    }
    int v = -search(w, -alpha - 1, -alpha, child_depth, 1);
    if (v > alpha && v < beta) v = -search(w, -beta, -alpha, child_depth, 1);
    return v;
}

// Whether a late move may be searched with reduced depth; called for the
// position before the move, with the move's ordering score.
bool ok_to_reduce(search_worker_t &w, uint32_t move, int score) {
    search_info_t &si = w.si;
    if (move_promotion(move)) return false;
    if (!material_condition(w.pos)) return false;
    const int ply = w.pos.ply;
    if (ply < MAX_PLY && (move == si.stack[ply].killers[0] || move == si.stack[ply].killers[1])) return false;
    if (move_flags(move) & MOVE_CAPTURE) return score < 0;
    return true;
}

// A node under search: its window and depth, and what the steps before its
// moves learn of it.
struct node_t {
    int alpha, beta, depth;
    int ply;
    ply_state_t *ss;    // the ply's record; none from MAX_PLY on
    uint32_t excluded;  // the move a singular test searches the node without, 0 for none
    bool allow_null;
    bool pv_node;       // searched with an open window
    // The table's entry: its move, depth (-1 without one), bound and score.
    uint32_t hash_move = 0;
    int tt_depth = -1, tt_bound = TT_UPPER, tt_value = 0;
    bool check = false;
    int static_score = 0;  // -INF_SCORE in check
    int plies = 0;         // the depth in whole plies, once internal iterative reduction has had its say
    bool improving = false;
    bool mate_threat = false;
    int check_extension = 0;     // of every move
    int singular_extension = 0;  // of the hash move
    bool futility = false;  // quiet moves cannot catch up with alpha
    int futility_base = 0;  // the static evaluation and the margin, which a move's gain adds to
};

// What a step of the node returns when it leaves the node to be searched on;
// any other value is the node's score.
constexpr int NOT_SETTLED = INF_SCORE + 1;

// The table's entry of the node: its move, and a bound deep enough to settle
// the node or narrow its window (never at the root, which always searches
// and reports its moves). A node searched without one move (the singular
// test) neither uses nor overwrites the entry of its position, and does not
// prune before its moves: it must say what the other moves are worth.
template <bool ROOT>
int probe_table(search_worker_t &w, node_t &n) {
    position_t &pos = w.pos;
    // The null move's bucket loads while this node's own is read.
    if (n.allow_null && n.depth > NULL_MIN_DEPTH) tt_prefetch(w, key_after_null(pos));
    if (tt_entry_t e; n.excluded == 0 && tt_probe(w, &e)) {
        const int bound = e.flags & 15;
        const int score = tt_score(w, e);
        if (bound == TT_UPPER && score < n.beta && e.depth >= n.depth - ONE_PLY) n.allow_null = false;
        n.hash_move = e.move;
        n.tt_depth = e.depth;
        n.tt_bound = bound;
        n.tt_value = score;
        if (!ROOT && e.depth >= n.depth) {
            if (bound == TT_LOWER) {
                if (score >= n.beta) return score;
                if (score > n.alpha) n.alpha = score;
            } else if (bound == TT_UPPER) {
                if (score <= n.alpha) return n.alpha;
                if (score < n.beta) n.beta = score;
            } else if (bound == TT_EXACT) {
                return score;
            }
        }
    }

    // The hash move is searched first: its child's bucket loads while the
    // moves are generated and scored.
    // The word is read against the board before it is matched with a
    // generated move, so one that does not fit the position (an entry of a
    // position sharing the key, or torn by two threads' stores) is passed over.
    const uint32_t hash_move = n.hash_move;
    if (const int from = move_from(hash_move), to = move_to(hash_move);
        hash_move != 0 && on_board(from) && on_board(to) && pos.piece_on(from) != EMPTY &&
        (!(move_flags(hash_move) & MOVE_CAPTURE) || pos.piece_on(to) != EMPTY)) {
        tt_prefetch(w, key_after(pos, move_of(hash_move)));
    }
    return NOT_SETTLED;
}

// The static evaluation, which decides the pruning near the leaves (in
// check there is none to trust), and whether the side to move stands better
// than two plies before (improving): a fail high is then likelier and a
// fail low less so.
void evaluate_node(search_worker_t &w, node_t &n) {
    n.static_score = n.check ? -INF_SCORE : static_eval(w);
    if (n.ss != nullptr) n.ss->static_score = n.static_score;
    n.improving = !n.check && n.ply >= 2 && n.ss != nullptr && n.static_score > (n.ss - 2)->static_score;
}

// Pruning before the moves of a quiet node off the PV, from its static
// evaluation alone.
int prune_before_moves(search_worker_t &w, const node_t &n) {
    // Reverse futility: so far above beta that no quiet reply of the
    // opponent's can bring the score back down.
    if (n.depth <= RFP_DEPTH && n.beta > -MATE_BOUND && n.static_score < MATE_BOUND &&
        n.static_score - RFP_MARGIN * (n.depth - (n.improving ? ONE_PLY : 0)) / ONE_PLY >= n.beta)
        return n.static_score;
    // Razoring: so far below alpha that only captures can help; the
    // quiescence search decides.
    if (n.depth <= RAZOR_DEPTH && n.static_score + RAZOR_MARGIN * n.plies <= n.alpha) {
        const int v = qsearch(w, n.alpha, n.alpha + 1);
        if (stopped(w)) return 0;
        if (v <= n.alpha) return v;
    }
    return NOT_SETTLED;
}

// The null move: the side to move passes, and when even then the opponent's
// reduced search cannot reach beta, the node fails high. One that leaves the
// side to move mated marks a mate threat.
int try_null_move(search_worker_t &w, node_t &n) {
    position_t &pos = w.pos;
    if (!n.allow_null || n.depth <= NULL_MIN_DEPTH || n.static_score < n.beta || !material_condition(pos))
        return NOT_SETTLED;
    const bool deep =
        n.depth > NULL_DEEP_DEPTH && pos.nonpawn_total - pos.pawn_mat[0] - pos.pawn_mat[1] > NULL_DEEP_MATERIAL;
    const int reduction = deep ? NULL_DEEP_REDUCTION : NULL_REDUCTION;
    path_move(w.si, n.ply, CONT_NONE);
    const null_move_state_t saved = make_null_move(pos);
    const int v = -search(w, -n.beta, 1 - n.beta, n.depth - reduction - ONE_PLY, 0);
    undo_null_move(pos, saved);
    if (stopped(w)) return 0;
    if (v >= n.beta) return v;
    if (v < MATE_THREAT_SCORE) n.mate_threat = true;
    return NOT_SETTLED;
}

// Internal iterative deepening finds a move to try first at an open-window
// node that has none.
int find_first_move(search_worker_t &w, node_t &n) {
    const int v = search(w, n.alpha, n.beta, n.depth - IID_REDUCTION, 1);
    if (v <= n.alpha) search(w, -INF_SCORE, n.beta, n.depth - IID_REDUCTION, 1);
    if (stopped(w)) return 0;
    n.hash_move = tt_move(w);
    pv_clear(w.si, n.ply);  // the shallower search's variation is not this node's
    return NOT_SETTLED;
}

// Singular extension: when the table's move, searched deep enough to hold a
// score, is far better than every other move (a shallower search without it
// fails low at a margin below that score), it is searched a ply deeper
// (extension); when even the other moves hold beta, the node fails high
// (multi-cut), and the table keeps the cut: unkept, a node met again by
// transposition is tested again, which in endings with few pieces made
// searches many times slower. A node in check is extended already, and
// lines twice as long as the iteration are not extended, so that forced
// lines do not run away.
int singular_test(search_worker_t &w, node_t &n) {
    if (n.excluded != 0 || n.check || n.depth < SINGULAR_MIN_DEPTH || n.hash_move == 0 || n.tt_bound == TT_UPPER ||
        n.tt_depth < n.depth - SINGULAR_TT_DEPTH_MARGIN || n.tt_value >= MATE_BOUND || n.tt_value <= -MATE_BOUND ||
        n.ss == nullptr || n.ply >= 2 * (w.completed_depth + 1))
        return NOT_SETTLED;
    const int singular_beta = n.tt_value - SINGULAR_MARGIN_PER_PLY * n.plies;
    n.ss->singular_excluded = n.hash_move;
    const int v = search(w, singular_beta - 1, singular_beta, (n.depth - ONE_PLY) / 2, 0);
    n.ss->singular_excluded = 0;
    if (stopped(w)) return 0;
    if (v < singular_beta) {
        n.singular_extension = ONE_PLY;
    } else if (singular_beta >= n.beta) {
        tt_save(w, n.depth, singular_beta, TT_LOWER, n.hash_move);
        return singular_beta;
    }
    return NOT_SETTLED;
}

// Late-move pruning: near the leaves, once enough quiet moves have been
// tried, the rest are not searched; MAX_MOVES where every move is.
int quiet_move_limit(const search_worker_t &w, const node_t &n) {
    if (n.pv_node || n.check || n.mate_threat || n.depth > LMP_DEPTH || !material_condition(w.pos)) return MAX_MOVES;
    return (LMP_BASE + n.plies * n.plies) / (n.improving ? 1 : 2);
}

// The move is passed over before it is made: a quiet one beyond the limit,
// or, near the leaves away from the PV, a capture that loses material in the
// exchange (its ordering score is the exchange's value once it loses).
bool pruned_unmade(const node_t &n, const move_t &m, bool quiet, int tried, int quiets_tried, int quiet_limit) {
    if (quiet && quiets_tried >= quiet_limit && move_word(m) != n.hash_move) return true;
    return (m.flags & MOVE_CAPTURE) && !(m.flags & MOVE_PROMOTION) && !n.pv_node && !n.check && tried > 0 &&
           n.depth <= SEE_PRUNE_DEPTH && m.score < -SEE_PRUNE_MARGIN * n.plies;
}

// Futility, for a move just made: far below alpha near the leaves, what the
// move wins in material cannot bring the node up to alpha.
bool futile(const position_t &pos, const node_t &n, uint32_t move) {
    const int promotion = move_promotion(move);
    int gain = promotion ? pval[promotion] - pval[W_PAWN] : 0;
    if (move_flags(move) & MOVE_CAPTURE) gain += pval[pos.hs[pos.hist_count - 1].captured];
    return n.futility_base + gain <= n.alpha;
}

// The moves of the node, generated and filtered (list[0..count)), searched
// best first by their ordering: each is passed over, made and searched, or
// found futile; the node's score and bound go to the table (the root's do
// not).
template <bool ROOT>
int search_moves(search_worker_t &w, node_t &n, move_t *list, int count) {
    position_t &pos = w.pos;
    search_info_t &si = w.si;
    const uint32_t hash_move = n.hash_move;
    ordering(w, list, count, hash_move);
    int tried = 0, searched = 0;
    // The quiet moves searched before the one that fails high lose history.
    uint16_t quiets[MAX_MOVES];
    int quiet_count = 0;
    uint32_t best = hash_move;
    int bound = TT_UPPER;
    const int quiet_limit = quiet_move_limit(w, n);
    int quiets_tried = 0;

    // The scores do not change in the loop, so the move after this one can
    // be picked before this one is searched: its child's bucket then loads
    // during this move's whole subtree rather than only during its make.
    if (count > 0) tt_prefetch(w, key_after(pos, pick_move(list, 0, count)));
    for (int i = 0; i < count; ++i) {
        const move_t &m = list[i];  // picked in the step before
        const uint32_t word = move_word(m);
        if (i + 1 < count) tt_prefetch(w, key_after(pos, pick_move(list, i + 1, count)));
        if (word == n.excluded) continue;
        const bool quiet = !(m.flags & (MOVE_CAPTURE | MOVE_PROMOTION));
        if (pruned_unmade(n, m, quiet, tried, quiets_tried, quiet_limit)) {
            ++tried;
            continue;
        }
        const bool may_reduce = tried > (ROOT ? ROOT_LMR_AFTER_MOVES : LMR_AFTER_MOVES) && n.depth > LMR_MIN_DEPTH &&
                                !n.check && !n.mate_threat && ok_to_reduce(w, word, m.score);
        const int history_plies = may_reduce && quiet ? history_reduction_plies(quiet_history(w, m)) : 0;
        path_move(si, n.ply, cont_key_of(pos, m));
        if (!move_make(pos, word)) continue;
        if (quiet) ++quiets_tried;
        if (ROOT) report_currmove(w, word, ++si.root_moves);

        const move_traits_t t = made_move_traits(w, word);
        if (n.futility && t.reducible && t.extension == 0 && futile(pos, n, word)) {
            move_undo(pos);
            ++tried;
            continue;
        }

        const int child_depth =
            n.depth - ONE_PLY + n.check_extension + t.extension + (word == hash_move ? n.singular_extension : 0);
        const bool reduce = may_reduce && t.reducible && t.extension == 0;
        const bool first = tried == 0;
        const bool capture = (m.flags & MOVE_CAPTURE) != 0;
        // A quiet move of a node that is not improving loses a ply more, and
        // a reduced quiet move gains or loses plies by its history; the root
        // reduces by the plain rule alone.
        const int extra_reduction =
            ROOT ? 0 : (!n.improving && !capture && n.depth > LMR_DEEP_DEPTH ? ONE_PLY : 0) + history_plies * ONE_PLY;
        const int v = search_made_move(w, n.alpha, n.beta, n.depth, child_depth, reduce, first, capture, extra_reduction);
        move_undo(pos);
        if (stopped(w)) return 0;
        ++tried;
        ++searched;

        if (v > n.alpha) {
            best = word;
            if (n.pv_node) pv_update(si, n.ply, word);
            if (ROOT) root_new_best(w, word, v, n.plies, v >= n.beta ? bound_t::lower : bound_t::exact);
            if (v >= n.beta) {
                if (ROOT) {
                    store_killer(w, word);  // the root's cut earns a killer alone
                    return v;
                }
                if (quiet) reward_quiet_cut(w, word, quiets, quiet_count, n.depth);
                if (n.excluded == 0) tt_save(w, n.depth, v, TT_LOWER, word);
                return v;
            }
            n.alpha = v;
            bound = TT_EXACT;
        }
        if (quiet) quiets[quiet_count++] = static_cast<uint16_t>(m.from | m.to << 8);
    }

    // Without its one move the singular test has no other to go on.
    if (n.excluded != 0 && searched == 0) return n.alpha;
    if (tried > 0 && searched == 0) {
        if (checkup(w)) return 0;
        return qsearch(w, n.alpha, n.beta);
    }
    if (tried > 0) {
        if (ROOT || n.excluded != 0) return n.alpha;
        tt_save(w, n.depth, n.alpha, bound, best);
        return n.alpha;
    }
    return n.check ? n.ply - MATE_SCORE : 0;
}

// The node of the search, the root's (ROOT) or one of the tree's. The root
// searches the moves that go searchmoves, MultiPV and the tablebases leave
// it, reports its moves and new best moves, and prunes nothing: it has no
// null move, no pruning before or among its moves, no singular test, no cut
// on a table hit and no entry of its own in the table. It orders its moves
// as the tree does, and extends and reduces them by the root's rules of
// params.h.
template <bool ROOT>
int node(search_worker_t &w, int alpha, int beta, int depth, int allow_null) {
    assert(-INF_SCORE <= alpha && alpha < beta && beta <= INF_SCORE);
    assert(depth > -ONE_PLY);  // the deepest cut, a null move at 9, leaves -3
    assert(!ROOT || (w.pos.ply == 0 && !allow_null));
    position_t &pos = w.pos;
    search_info_t &si = w.si;
    const int ply = pos.ply;
    pv_clear(si, ply);
    // At the root too: a search at its node limit counts no more, so the next
    // line of a MultiPV search, or the next iteration, stops at once.
    if (checkup(w)) return 0;
    if (ply > si.seldepth) si.seldepth = ply;
    if (ROOT) si.root_moves = 0;
    if (!ROOT && alpha > MATE_SCORE - 1 - ply) return alpha;
    if (!ROOT && ply > 0) {
        // The fifty-move rule draws, unless the move that reached it mated.
        if (pos.fifty > 99) return is_checkmate(w) ? ply - MATE_SCORE : 0;
        if (is_repetition(pos)) return 0;
    }

    ply_state_t *const ss = ply < MAX_PLY ? &si.stack[ply] : nullptr;
    const uint32_t excluded = ss != nullptr ? ss->singular_excluded : 0;
    node_t n{alpha, beta, depth, ply, ss, excluded, allow_null != 0 && excluded == 0, ROOT || beta - alpha > 1};
    if (const int v = probe_table<ROOT>(w, n); v != NOT_SETTLED) return v;

    // After a capture or a pawn move the tables may know the exact value.
    if (int tb_value; !ROOT && excluded == 0 && tb_probe_search(w, depth, &tb_value)) {
        tt_save(w, depth, tb_value, TT_EXACT, 0);
        return tb_value;
    }

    // Less than a ply left, extensions gone too far, or no undo history left
    // to make a move with: a leaf.
    if (!ROOT && (depth < ONE_PLY || depth > MAX_SEARCH_DEPTH || pos.hist_count >= HIST_SIZE)) {
        if (checkup(w)) return 0;
        return qsearch(w, n.alpha, n.beta);
    }

    ++si.nodes;
    n.check = in_check_noted(w);
    // Internal iterative reduction: a node off the PV that the table does
    // not know is searched a ply shallower; its first search is cheap, and
    // leaves a move for the next iteration's.
    if (n.hash_move == 0 && !n.pv_node && excluded == 0 && n.depth >= IIR_MIN_DEPTH) n.depth -= ONE_PLY;
    n.plies = n.depth / ONE_PLY;
    evaluate_node(w, n);
    if (!ROOT && !n.check && !n.pv_node && excluded == 0)
        if (const int v = prune_before_moves(w, n); v != NOT_SETTLED) return v;

    move_t list[MAX_MOVES];
    int count;
    if constexpr (ROOT) {
        // The root generates all its moves, in check too, and keeps those it
        // may search; in check it extends them all alike.
        count = root_moves_to_search(w, list, move_gen(pos, list));
        if (n.check) n.check_extension = CHECK_EXTENSION;
        n.hash_move = root_first_move(w, list, count, n.hash_move);
    } else if (n.check) {
        count = move_gen_evasions(pos, list);
        n.check_extension = count == 1 ? SINGLE_REPLY_EXTENSION : CHECK_EXTENSION;
    } else {
        if (const int v = try_null_move(w, n); v != NOT_SETTLED) return v;
        count = move_gen(pos, list);
    }
    // The root has the last iteration's best move to try first.
    if (!ROOT && n.hash_move == 0 && n.pv_node && n.depth >= IID_MIN_DEPTH)
        if (const int v = find_first_move(w, n); v != NOT_SETTLED) return v;

    // Futility: far below alpha near the leaves, quiet moves cannot catch up.
    if (!n.check && !n.pv_node && !n.mate_threat && n.depth <= FUTILITY_DEPTH) {
        n.futility_base = n.static_score + FUTILITY_MARGIN * (n.plies > 0 ? n.plies : 1);
        n.futility = n.futility_base <= n.alpha;
    }
    if (!ROOT)
        if (const int v = singular_test(w, n); v != NOT_SETTLED) return v;

    return search_moves<ROOT>(w, n, list, count);
}

}  // namespace

int search(search_worker_t &w, int alpha, int beta, int depth, int allow_null) {
    return node<false>(w, alpha, beta, depth, allow_null);
}

int search_root(search_worker_t &w, int alpha, int beta, int depth) {
    w.pos.ply = 0;
    return node<true>(w, alpha, beta, depth, 0);
}
