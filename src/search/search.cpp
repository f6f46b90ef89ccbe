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

}  // namespace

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

bool ok_to_reduce(search_worker_t &w, uint32_t move, int score) {
    search_info_t &si = w.si;
    if (move_promotion(move)) return false;
    if (!material_condition(w.pos)) return false;
    const int ply = w.pos.ply;
    if (ply < MAX_PLY && (move == si.stack[ply].killers[0] || move == si.stack[ply].killers[1])) return false;
    if (move_flags(move) & MOVE_CAPTURE) return score < 0;
    return true;
}

int search(search_worker_t &w, int alpha, int beta, int depth, int allow_null) {
    assert(-INF_SCORE <= alpha && alpha < beta && beta <= INF_SCORE);
    assert(depth > -ONE_PLY);  // the deepest cut, a null move at 9, leaves -3
    position_t &pos = w.pos;
    search_info_t &si = w.si;
    const int ply = pos.ply;
    pv_clear(si, ply);
    if (checkup(w)) return 0;
    if (ply > si.seldepth) si.seldepth = ply;
    if (alpha > MATE_SCORE - 1 - ply) return alpha;
    if (ply > 0) {
        // The fifty-move rule draws, unless the move that reached it mated.
        if (pos.fifty > 99) return is_checkmate(w) ? ply - MATE_SCORE : 0;
        if (is_repetition(pos)) return 0;
    }

    const int entry_alpha = alpha, entry_beta = beta;
    uint32_t hash_move = 0;
    // A node searched without one move (the singular test) neither uses nor
    // overwrites the table's entry of its position, and does not prune
    // before its moves: it must say what the other moves are worth.
    ply_state_t *const ss = ply < MAX_PLY ? &si.stack[ply] : nullptr;
    const uint32_t excluded = ss != nullptr ? ss->singular_excluded : 0;
    if (excluded != 0) allow_null = 0;
    int tt_depth = -1, tt_bound = TT_UPPER, tt_value = 0;
    // The null move's bucket loads while this node's own is read.
    if (allow_null && depth > NULL_MIN_DEPTH) tt_prefetch(w, key_after_null(pos));
    if (tt_entry_t e; excluded == 0 && tt_probe(w, &e)) {
        const int bound = e.flags & 15;
        const int score = tt_score(w, e);
        if (bound == TT_UPPER && score < beta && e.depth >= depth - ONE_PLY) allow_null = 0;
        hash_move = e.move;
        tt_depth = e.depth;
        tt_bound = bound;
        tt_value = score;
        if (e.depth >= depth) {
            if (bound == TT_LOWER) {
                if (score >= beta) return score;
                if (score > alpha) alpha = score;
            } else if (bound == TT_UPPER) {
                if (score <= alpha) return alpha;
                if (score < beta) beta = score;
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
    if (const int from = move_from(hash_move), to = move_to(hash_move);
        hash_move != 0 && on_board(from) && on_board(to) && pos.piece_on(from) != EMPTY &&
        (!(move_flags(hash_move) & MOVE_CAPTURE) || pos.piece_on(to) != EMPTY)) {
        tt_prefetch(w, key_after(pos, move_of(hash_move)));
    }

    // After a capture or a pawn move the tables may know the exact value.
    if (int tb_value; excluded == 0 && tb_probe_search(w, depth, &tb_value)) {
        tt_save(w, depth, tb_value, TT_EXACT, 0);
        return tb_value;
    }

    // Less than a ply left, extensions gone too far, or no undo history left
    // to make a move with: a leaf.
    if (depth < ONE_PLY || depth > MAX_SEARCH_DEPTH || pos.hist_count >= HIST_SIZE) {
        if (checkup(w)) return 0;
        return qsearch(w, alpha, beta);
    }

    ++si.nodes;
    const bool check = in_check_noted(w);
    move_t list[MAX_MOVES];
    int count;
    int check_extension = 0;
    bool mate_threat = false;

    const bool pv_node = entry_beta - entry_alpha > 1;
    // Internal iterative reduction: a node off the PV that the table does
    // not know is searched a ply shallower; its first search is cheap, and
    // leaves a move for the next iteration's.
    if (hash_move == 0 && !pv_node && excluded == 0 && depth >= IIR_MIN_DEPTH) depth -= ONE_PLY;
    // The static evaluation decides the pruning near the leaves; in check
    // there is none to trust.
    const int static_score = check ? -INF_SCORE : static_eval(w);
    const int plies = depth / ONE_PLY;
    // Improving: the side to move stands better than two plies before, so a
    // fail high is likelier and a fail low less so.
    if (ss != nullptr) ss->static_score = static_score;
    const bool improving = !check && ply >= 2 && ss != nullptr && static_score > (ss - 2)->static_score;

    if (!check && !pv_node && excluded == 0) {
        // Reverse futility: so far above beta that no quiet reply of the
        // opponent's can bring the score back down.
        if (depth <= RFP_DEPTH && beta > -MATE_BOUND && static_score < MATE_BOUND &&
            static_score - RFP_MARGIN * (depth - (improving ? ONE_PLY : 0)) / ONE_PLY >= beta)
            return static_score;
        // Razoring: so far below alpha that only captures can help; the
        // quiescence search decides.
        if (depth <= RAZOR_DEPTH && static_score + RAZOR_MARGIN * plies <= alpha) {
            const int v = qsearch(w, alpha, alpha + 1);
            if (stopped(w)) return 0;
            if (v <= alpha) return v;
        }
    }

    if (check) {
        count = move_gen_evasions(pos, list);
        check_extension = count == 1 ? SINGLE_REPLY_EXTENSION : CHECK_EXTENSION;
    } else {
        if (allow_null && depth > NULL_MIN_DEPTH && static_score >= beta && material_condition(pos)) {
            const position_t &b = pos;
            const bool deep =
                depth > NULL_DEEP_DEPTH && b.nonpawn_total - b.pawn_mat[0] - b.pawn_mat[1] > NULL_DEEP_MATERIAL;
            const int reduction = deep ? NULL_DEEP_REDUCTION : NULL_REDUCTION;
            path_move(si, ply, CONT_NONE);
            const null_move_state_t saved = make_null_move(pos);
            const int v = -search(w, -beta, 1 - beta, depth - reduction - ONE_PLY, 0);
            undo_null_move(pos, saved);
            if (stopped(w)) return 0;
            if (v >= beta) return v;
            if (v < MATE_THREAT_SCORE) mate_threat = true;
        }
        count = move_gen(pos, list);
    }

    // Internal iterative deepening finds a move to try first at open-window
    // nodes that have none.
    if (hash_move == 0 && pv_node && depth >= IID_MIN_DEPTH) {
        const int v = search(w, alpha, beta, depth - IID_REDUCTION, 1);
        if (v <= alpha) search(w, -INF_SCORE, beta, depth - IID_REDUCTION, 1);
        if (stopped(w)) return 0;
        hash_move = tt_move(w);
        pv_clear(si, ply);  // the shallower search's variation is not this node's
    }

    // Futility: far below alpha near the leaves, quiet moves cannot catch up.
    bool futility = false;
    int futility_base = 0;
    if (!check && !pv_node && !mate_threat && depth <= FUTILITY_DEPTH) {
        futility_base = static_score + FUTILITY_MARGIN * (plies > 0 ? plies : 1);
        futility = futility_base <= alpha;
    }

    // Singular extension: when the table's move, searched deep enough to
    // hold a score, is far better than every other move (a shallower search
    // without it fails low at a margin below that score), it is searched a
    // ply deeper; when even the other moves hold beta, the node fails high
    // (multi-cut), and the table keeps the cut: unkept, a node met again by
    // transposition is tested again, which in endings with few pieces made
    // searches many times slower. A node in check is extended already, and lines twice as
    // long as the iteration are not extended, so that forced lines do not
    // run away.
    int singular_extension = 0;
    if (excluded == 0 && !check && depth >= SINGULAR_MIN_DEPTH && hash_move != 0 && tt_bound != TT_UPPER &&
        tt_depth >= depth - SINGULAR_TT_DEPTH_MARGIN && tt_value < MATE_BOUND && tt_value > -MATE_BOUND &&
        ss != nullptr && ply < 2 * (w.completed_depth + 1)) {
        const int singular_beta = tt_value - SINGULAR_MARGIN_PER_PLY * plies;
        ss->singular_excluded = hash_move;
        const int v = search(w, singular_beta - 1, singular_beta, (depth - ONE_PLY) / 2, 0);
        ss->singular_excluded = 0;
        if (stopped(w)) return 0;
        if (v < singular_beta) singular_extension = ONE_PLY;
        else if (singular_beta >= beta) {
            tt_save(w, depth, singular_beta, TT_LOWER, hash_move);
            return singular_beta;
        }
    }

    ordering(w, list, count, hash_move);
    int tried = 0, searched = 0;
    // The quiet moves searched before the one that fails high lose history.
    uint16_t quiets[MAX_MOVES];
    int quiet_count = 0;
    uint32_t best = hash_move;
    int bound = TT_UPPER;
    // Late-move pruning: near the leaves, once enough quiet moves have been
    // tried, the rest are not searched.
    const int quiet_limit = !pv_node && !check && !mate_threat && depth <= LMP_DEPTH && material_condition(pos)
                                ? (LMP_BASE + plies * plies) / (improving ? 1 : 2)
                                : MAX_MOVES;
    int quiets_tried = 0;

    // The scores do not change in the loop, so the move after this one can
    // be picked before this one is searched: its child's bucket then loads
    // during this move's whole subtree rather than only during its make.
    if (count > 0) tt_prefetch(w, key_after(pos, pick_move(list, 0, count)));
    for (int i = 0; i < count; ++i) {
        const move_t &m = list[i];  // picked in the step before
        const uint32_t word = move_word(m);
        if (i + 1 < count) tt_prefetch(w, key_after(pos, pick_move(list, i + 1, count)));
        if (word == excluded) continue;
        const bool quiet = !(m.flags & (MOVE_CAPTURE | MOVE_PROMOTION));
        if (quiet && quiets_tried >= quiet_limit && word != hash_move) {
            ++tried;
            continue;
        }
        // Near the leaves a capture that loses material in the exchange is
        // not worth a search away from the PV (its ordering score is the
        // exchange's value once it loses).
        if ((m.flags & MOVE_CAPTURE) && !(m.flags & MOVE_PROMOTION) && !pv_node && !check && tried > 0 &&
            depth <= SEE_PRUNE_DEPTH && m.score < -SEE_PRUNE_MARGIN * plies) {
            ++tried;
            continue;
        }
        const bool may_reduce = tried > LMR_AFTER_MOVES && depth > LMR_MIN_DEPTH && !check && !mate_threat &&
                                ok_to_reduce(w, word, m.score);
        const int history_plies = may_reduce && quiet ? history_reduction_plies(quiet_history(w, m)) : 0;
        path_move(si, ply, cont_key_of(pos, m));
        if (!move_make(pos, word)) continue;
        if (quiet) ++quiets_tried;

        const move_traits_t t = made_move_traits(w, word);
        if (futility && t.reducible && t.extension == 0) {
            const int promotion = move_promotion(word);
            int gain = promotion ? pval[promotion] - pval[W_PAWN] : 0;
            if (m.flags & MOVE_CAPTURE) gain += pval[pos.hs[pos.hist_count - 1].captured];
            if (futility_base + gain <= alpha) {
                move_undo(pos);
                ++tried;
                continue;
            }
        }

        const int child_depth =
            depth - ONE_PLY + check_extension + t.extension + (word == hash_move ? singular_extension : 0);
        const bool reduce = may_reduce && t.reducible && t.extension == 0;
        const bool first = tried == 0;
        const bool capture = (m.flags & MOVE_CAPTURE) != 0;
        // A quiet move of a node that is not improving loses a ply more.
        const int extra_reduction =
            (!improving && !capture && depth > LMR_DEEP_DEPTH ? ONE_PLY : 0) + history_plies * ONE_PLY;
        const int v = search_made_move(w, alpha, beta, depth, child_depth, reduce, first, capture, extra_reduction);
        move_undo(pos);
        if (stopped(w)) return 0;
        ++tried;
        ++searched;

        if (v > alpha) {
            best = word;
            if (entry_beta - entry_alpha > 1) pv_update(si, ply, word);
            if (v >= beta) {
                if (quiet) reward_quiet_cut(w, word, quiets, quiet_count, depth);
                if (excluded == 0) tt_save(w, depth, v, TT_LOWER, word);
                return v;
            }
            alpha = v;
            bound = TT_EXACT;
        }
        if (quiet) quiets[quiet_count++] = static_cast<uint16_t>(m.from | m.to << 8);
    }

    // Without its one move the singular test has no other to go on.
    if (excluded != 0 && searched == 0) return alpha;
    if (tried > 0 && searched == 0) {
        if (checkup(w)) return 0;
        return qsearch(w, alpha, beta);
    }
    if (tried > 0) {
        if (excluded != 0) return alpha;
        tt_save(w, depth, alpha, bound, best);
        return alpha;
    }
    return check ? ply - MATE_SCORE : 0;
}
