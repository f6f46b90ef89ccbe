#include "search/report.h"

#include <cstdarg>
#include <cstdio>

#include "eval/wdl.h"
#include "frontend/options.h"
#include "moves/san.h"
#include "position/attack.h"
#include "search/search.h"
#include "search/tablebase.h"
#include "search/timeman.h"
#include "search/tt.h"

namespace {

bool silent = false;

bool uci() { return opt->mode == protocol_t::uci; }

// Nodes a second over us microseconds, in parts so that the product cannot overflow.
unsigned long long nps(unsigned long long nodes, int64_t us) {
    if (us <= 0) return 0;
    const auto u = static_cast<unsigned long long>(us);
    return nodes / u * 1000000 + nodes % u * 1000000 / u;
}

// The moves one after another, separated by blanks.
const char *pv_text(const uint32_t *pv, int n) {
    static char text[PV_MAX * 6 + 1];
    char *out = text;
    *out = '\0';
    for (int i = 0; i < n && i < PV_MAX; ++i) out += move_to_text(board_, pv[i], out);
    if (out > text) out[-1] = '\0';  // the blank after the last move
    return text;
}

// One move as text, without the blank that move_to_text writes after it.
struct move_text_t {
    char text[8];
    explicit move_text_t(uint32_t move) { text[move_to_text(board_, move, text) - 1] = '\0'; }
};

// Tablebase wins and losses score beyond this and short of every mate.
constexpr int TB_SCORE_BOUND = TB_WIN_SCORE - MAX_PLY;

bool mate_score(int v) { return v > MATE_BOUND || v < -MATE_BOUND; }
bool decided_score(int v) { return v >= TB_SCORE_BOUND || v <= -TB_SCORE_BOUND; }

// The score as reported: normalised, mates and tablebase results as they are.
int shown_score(int v) { return decided_score(v) ? v : normalised_score(v); }

// "score cp 35" or "score mate -3", with the win/draw/loss chances when
// UCI_ShowWDL is on (a mate or a tablebase result is certain), and a bound
// word when it is one.
void print_score(int v, bound_t bound) {
    if (mate_score(v)) {
        const int mate = v > 0 ? (MATE_SCORE + 1 - v) / 2 : (-MATE_SCORE - v) / 2;
        std::printf("score mate %d", mate);
    } else {
        std::printf("score cp %d", shown_score(v));
    }
    if (opt->show_wdl) {
        const wdl_t w = decided_score(v) ? (v > 0 ? wdl_t{1000, 0, 0} : wdl_t{0, 0, 1000})
                                         : wdl_of_score(v, wdl_material(board_));
        std::printf(" wdl %d %d %d", w.win, w.draw, w.loss);
    }
    if (bound == bound_t::lower) std::printf(" lowerbound");
    else if (bound == bound_t::upper) std::printf(" upperbound");
}

// One info line with a principal variation; multipv 0 leaves the field out.
void print_pv_line(int plies, int multipv, int v, bound_t bound, const uint32_t *pv, int n) {
    const int64_t us = time_elapsed_us();
    const auto ms = static_cast<int32_t>(us / 1000);
    const unsigned long long nodes = si->nodes;
    // A cut-off from the table can end an iteration above its nominal depth.
    std::printf("info depth %d seldepth %d ", plies, si->seldepth > plies ? si->seldepth : plies);
    if (multipv > 0) std::printf("multipv %d ", multipv);
    print_score(v, bound);
    std::printf(" time %d nodes %llu nps %llu hashfull %.0f%s pv %s\n", ms, nodes, nps(nodes, us), tt_hashfull(),
                tb_hits_text(), pv_text(pv, n));
}

// Console: the score from White's point of view, aligned after the node count.
void print_console_line(int v, int plies, const uint32_t *pv, int n) {
    float f = static_cast<float>(shown_score(v)) * 0.01f;
    if (v != 0 && opt->engine_side == 1) f = -f;
    char number[24];
    const int digits = std::snprintf(number, sizeof number, "%llu", static_cast<unsigned long long>(si->nodes));
    std::printf("%2d %s", plies, number);
    for (int pad = (f >= 0 ? 11 : 10) - digits; pad > 0; --pad) std::printf(" ");
    std::printf(" %.2f %s\n", f, pv_text(pv, n));
}

}  // namespace

void report_set_silent(bool value) { silent = value; }
bool report_is_silent() { return silent; }

void report_new_best(int score, int plies, bound_t bound, const uint32_t *pv, int n) {
    if (silent) return;
    score = tb_shown_score(score);
    if (uci()) {
        if (opt->multipv <= 1) print_pv_line(plies, 0, score, bound, pv, n);
        return;
    }
    if (bound != bound_t::upper) print_console_line(score, plies, pv, n);
}

void report_lines(int plies, const root_line_t *lines, int count) {
    if (silent || !uci()) return;
    for (int k = 0; k < count; ++k)
        print_pv_line(plies, k + 1, lines[k].score, bound_t::exact, lines[k].pv, lines[k].pv_length);
}

void report_currmove(uint32_t move, int number) {
    if (silent || !uci()) return;
    std::printf("info currmove %s currmovenumber %d\n", move_text_t(move).text, number);
    if (number % 7 == 0) {
        const int64_t us = time_elapsed_us();
        const auto ms = static_cast<int32_t>(us / 1000);
        const unsigned long long nodes = si->nodes;
        std::printf("info time %d nodes %llu nps %llu hashfull %.0f%s\n", ms, nodes, nps(nodes, us), tt_hashfull(),
                    tb_hits_text());
    }
}

void report_answer(uint32_t best, uint32_t ponder, bool in_check) {
    if (uci()) {
        if (best == 0) {
            // No legal move: the result, then the protocol's null move.
            std::printf("info depth 0 score %s\n", in_check || ::in_check() ? "mate 0" : "cp 0");
            std::printf("bestmove 0000\n");
            return;
        }
        if (ponder != 0) std::printf("bestmove %s ponder %s\n", move_text_t(best).text, move_text_t(ponder).text);
        else std::printf("bestmove %s\n", move_text_t(best).text);
        return;
    }
    if (best == 0) {
        std::puts(in_check ? "\ncheckmate.\n" : "\nstalemate.\n");
        return;
    }
    // The engine's move, made just before: its coordinates and, for a
    // person, its algebraic notation.
    char san[SAN_SIZE];
    last_move_to_san(san);
    std::printf("\nmove %s (%s)", move_text_t(best).text, san);
    std::puts("\n");
}

void report_speed(uint64_t nodes, int32_t ms) {
    if (uci()) return;
    const float seconds = static_cast<float>(ms) * 0.001f;
    const int speed = seconds > 0 ? static_cast<int>(static_cast<float>(nodes / 1000) / seconds) : 0;
    if (speed > 0) std::printf("   %d Kn/s,  %.2f sec\n", speed, seconds);
}

void report_mate_note(int v) {
    if (uci() || (v <= MATE_BOUND && v >= -MATE_BOUND)) return;
    if (v == MATE_SCORE - 1) std::puts("\ncheckmate.\n");
    else if (v > 0) std::printf("\ngives mate in %d.\n\n", (MATE_SCORE + 1 - v) / 2);
    else std::printf("\nreceives mate in %d.\n\n", (v + MATE_SCORE) / 2);
}

void report_info_string(const char *format, ...) {
    if (!uci()) return;
    std::printf("info string ");
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::printf("\n");
}

void report_message(const char *format, ...) {
    if (uci()) std::printf("info string ");
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::printf("\n");
}
