#include "search/root.h"

#include <cstdio>

#include "frontend/options.h"
#include "moves/evasion.h"
#include "moves/makemove.h"
#include "moves/movegen.h"
#include "position/attack.h"
#include "position/board.h"
#include "search/ordering.h"
#include "search/search.h"
#include "search/searchinfo.h"
#include "search/tablebase.h"
#include "search/tt.h"

uint32_t pv_backup[PV_MAX];

namespace {

bool silent = false;

unsigned long long nps(unsigned long long nodes, int32_t ms) {
    return ms <= 0 ? 0 : nodes / static_cast<unsigned long long>(ms) * 1000;
}

void print_new_best(int v, int plies) {
    if (silent) return;
    v = tb_shown_score(v);
    static char pv[PV_MAX * 6 + 1];
    const int n = pv_to_string(pv, plies);
    const unsigned long long nodes = si->nodes;
    if (opt->mode == 1) {
        const int32_t ms = elapsed_ms(opt->start_time);
        const int seldepth = n > plies ? n : 0;
        if (v > MATE_BOUND || v < -MATE_BOUND) {
            const int mate = v > 0 ? (MATE_SCORE + 1 - v) / 2 : (-MATE_SCORE - v) / 2;
            std::printf("info depth %d seldepth %d score mate %d time %d nodes %llu nps %llu hashfull %.0f%s pv %s\n", plies,
                        seldepth, mate, ms, nodes, nps(nodes, ms), tt_hashfull(), tb_hits_text(), pv);
        } else {
            std::printf("info depth %d seldepth %d score cp %d time %d nodes %llu nps %llu hashfull %.0f%s pv %s\n", plies,
                        seldepth, v, ms, nodes, nps(nodes, ms), tt_hashfull(), tb_hits_text(), pv);
        }
        return;
    }
    // Console: the score from White's point of view, aligned after the node count.
    float f = static_cast<float>(v) * 0.01f;
    if (v != 0 && opt->engine_side == 1) f = -f;
    char number[24];
    const int digits = std::snprintf(number, sizeof number, "%llu", nodes);
    std::printf("%2d %s", plies, number);
    for (int pad = (f >= 0 ? 11 : 10) - digits; pad > 0; --pad) std::printf(" ");
    std::printf(" %.2f %s\n", f, pv);
}

}  // namespace

void root_set_silent(bool value) { silent = value; }

void collect(int &count) {
    if (count >= PV_MAX) return;
    const uint32_t move = tt_move();
    if (move == 0 || !make_if_legal(move)) return;
    pv_backup[count++] = move;
    collect(count);
    move_undo();
}

int pv_to_string(char *buffer, int plies) {
    int count = 1;
    pv_backup[0] = move_word(si->best_move);
    if (make_if_legal(pv_backup[0])) {
        const uint32_t reply = tt_move();
        if (reply != 0 && make_if_legal(reply)) {
            pv_backup[1] = reply;
            count = 2;
            collect(count);
            move_undo();
        }
        move_undo();
    }
    // A cycle of table entries fills the buffer; then only the iteration's plies are shown.
    const int n = count < PV_MAX ? count : plies;
    buffer[0] = '\0';
    if (n <= 0) return 0;
    char *out = buffer;
    for (int i = 0; i < n; ++i) out += move_to_text(pv_backup[i], out);
    return n;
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
            list[count++] = all[i];
        }
    if (count == 0) return check ? -MATE_SCORE : 0;

    if (move_word(si->best_move) == 0) {
        const uint32_t hash_move = tt_move();
        si->best_move = move_t{static_cast<uint8_t>(move_from(hash_move)), static_cast<uint8_t>(move_to(hash_move)),
                               static_cast<uint8_t>(move_flags(hash_move)),
                               static_cast<uint8_t>(move_promotion(hash_move)), 0};
    }
    count = tb_filter_root(list, count, nullptr);  // the tables keep only the moves that hold the best result
    ordering(list, count, move_word(si->best_move));
    const int plies = depth / ONE_PLY;

    for (int i = 0; i < count; ++i) {
        const move_t &m = pick_move(list, i, count);
        const uint32_t word = move_word(m);
        const bool may_reduce = si->root_moves >= 4 && depth > 2 * ONE_PLY && !check && ok_to_reduce(word, m.score);
        if (!move_make(word)) continue;
        ++si->root_moves;
        if (opt->mode == 1 && !silent) {
            std::printf("info currmove ");
            print_move(word);
            std::printf(" currmovenumber %d\n", si->root_moves);
            if (si->root_moves % 7 == 0) {
                const int32_t ms = elapsed_ms(opt->start_time);
                std::printf("info time %d nodes %llu nps %llu hashfull %.0f%s\n", ms, (unsigned long long)si->nodes,
                            nps(si->nodes, ms), tt_hashfull(), tb_hits_text());
            }
        }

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
            print_new_best(v, plies);
            if (v >= beta) {
                if (!(m.flags & (MOVE_CAPTURE | MOVE_PROMOTION)) && word != si->killers[0][0]) {
                    si->killers[1][0] = si->killers[0][0];
                    si->killers[0][0] = word;
                }
                return v;
            }
            alpha = v;
            si->history[m.from][m.to] += plies;
        }
    }
    return alpha;
}
