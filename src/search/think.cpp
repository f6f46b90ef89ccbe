#include "search/think.h"

#include <cstdio>
#include <cstring>

#include "book/book.h"
#include "frontend/options.h"
#include "frontend/poll.h"
#include "moves/evasion.h"
#include "moves/makemove.h"
#include "moves/movegen.h"
#include "moves/san.h"
#include "position/attack.h"
#include "position/board.h"
#include "search/root.h"
#include "search/search.h"
#include "search/searchinfo.h"
#include "search/tablebase.h"
#include "search/tt.h"

namespace {

// The deepest iteration whose root moves all get a full search: a root child
// has at most 4 x i - 4 + 4 (check) + 2 (extension) quarter plies, within
// MAX_DEPTH up to i = 63; deeper, some children would be leaves and others
// not, and the reduced ones would be searched nearly to MAX_DEPTH.
constexpr int MAX_ITERATIONS = (MAX_DEPTH - ONE_PLY / 2) / ONE_PLY;
static_assert(ONE_PLY * MAX_ITERATIONS + ONE_PLY / 2 <= MAX_DEPTH);

uint64_t console_total = 0;  // nodes of the finished iterations, for the speed line

void prepare() {
    si->nodes = 0;
    si->best_move = move_t{};
    si->stop = 0;
    std::memset(si->history, 0, sizeof(si->history));
    si->tt_stores = 0;
    age = age < 15 ? age + 1 : 1;
    opt->start_time = time_ms();
    console_total = 0;
    tb_new_search();
}

// The first legal move of the position, 0 when there is none.
uint32_t first_legal_move() {
    move_t list[MAX_MOVES];
    const int count = move_gen(list);
    for (int i = 0; i < count; ++i)
        if (move_make(move_word(list[i]))) {
            move_undo();
            return move_word(list[i]);
        }
    return 0;
}

int iterate(int limit) {
    int alpha = -INF_SCORE, beta = INF_SCORE, v = 0;
    if (limit > MAX_ITERATIONS) limit = MAX_ITERATIONS;
    for (int i = 1; i <= limit; ++i) {
        if (opt->mode == 0) {
            console_total += si->nodes;
            si->nodes = 0;
        }
        v = root_search(alpha, beta, ONE_PLY * i);
        if (si->stop) return 0;
        if (v >= beta || v <= alpha) {
            v = root_search(-INF_SCORE, INF_SCORE, ONE_PLY * i);
            if (si->stop) return 0;
        }
        if (si->root_moves == 0) break;  // no legal move: deeper iterations say the same
        if (opt->mate_limit > 0 && v > MATE_BOUND && (MATE_SCORE + 1 - v) / 2 <= opt->mate_limit) break;
        if (i >= 8 && !opt->infinite && !opt->fixed_time && elapsed_ms(opt->start_time) > opt->soft_time * 80 / 128)
            break;
        alpha = v - opt->window > -INF_SCORE ? v - opt->window : -INF_SCORE;
        beta = v + opt->window < INF_SCORE ? v + opt->window : INF_SCORE;
    }
    return v;
}

// The console line of the engine's move, made just before: its coordinates
// and, for a person, its algebraic notation.
void print_engine_move(uint32_t move) {
    std::printf("\nmove ");
    print_move(move);
    char san[SAN_SIZE];
    last_move_to_san(san);
    std::printf("(%s)", san);
    std::puts("\n");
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

    if (opt->own_book && book_move(&si->best_move)) {
        const uint32_t move = move_word(si->best_move);
        if (move_make(move)) {
            if (opt->mode == 1) {
                std::printf("bestmove ");
                print_move(move);
                std::printf("\n");
                move_undo();
            } else {
                print_engine_move(move);
            }
            return;
        }
        // A book move that is not legal here must not be played by accident.
        si->best_move = move_t{};
    }

    const int v = iterate(limit);
    // An infinite or ponder search that has run out of depth still answers
    // only when the interface asks for it.
    while (opt->mode == 1 && opt->until_stop && opt->infinite && !si->stop) check_for_poll();
    // Stopped before any root move was searched: play a legal move all the same.
    uint32_t best = move_word(si->best_move);
    if (best == 0) best = first_legal_move();

    if (opt->mode == 1) {
        if (best == 0) {
            std::printf("bestmove 0000\n");  // no legal move: the protocol's null move
            return;
        }
        std::printf("bestmove ");
        print_move(best);
        if (move_make(best)) {
            // The reply is offered for pondering only when it is legal.
            const uint32_t reply = tt_move();
            const bool legal_reply = reply != 0 && make_if_legal(reply);
            if (legal_reply) move_undo();
            move_undo();
            if (legal_reply) {
                std::printf("ponder ");
                print_move(reply);
            }
        }
        std::printf("\n");
        return;
    }

    console_total += si->nodes;
    const float seconds = static_cast<float>(elapsed_ms(entry_ms)) * 0.001f;
    const int speed = seconds > 0 ? static_cast<int>(static_cast<float>(console_total / 1000) / seconds) : 0;
    if (speed > 0) std::printf("   %d Kn/s,  %.2f sec\n", speed, seconds);

    if (best == 0) {
        // The side to move has no legal move: report it, play nothing.
        std::puts(in_check() ? "\ncheckmate.\n" : "\nstalemate.\n");
        return;
    }
    move_make(best);
    print_engine_move(best);
    if (v > MATE_BOUND || v < -MATE_BOUND) {
        if (v == MATE_SCORE - 1) std::puts("\ncheckmate.\n");
        else if (v > 0) std::printf("\ngives mate in %d.\n\n", (MATE_SCORE + 1 - v) / 2);
        else std::printf("\nreceives mate in %d.\n\n", (v + MATE_SCORE) / 2);
    }
}
