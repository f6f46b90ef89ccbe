#include "frontend/search_report.h"

#include <cstdarg>
#include <cstdio>

#include "eval/wdl.h"
#include "moves/san.h"
#include "position/attack.h"
#include "position/position.h"
#include "search/search.h"
#include "tablebase/tablebase.h"

namespace {

// One line of output, built in place and written with one call.
class line_t {
public:
    void add(const char *format, ...) __attribute__((format(printf, 2, 3))) {
        if (length_ >= sizeof text_ - 1) return;
        va_list args;
        va_start(args, format);
        const int n = std::vsnprintf(text_ + length_, sizeof text_ - length_, format, args);
        va_end(args);
        if (n > 0) length_ = length_ + static_cast<std::size_t>(n) < sizeof text_ ? length_ + static_cast<std::size_t>(n)
                                                                                  : sizeof text_ - 1;
    }
    // The moves one after another, separated by blanks.
    void add_moves(const position_t &pos, const uint32_t *pv, int n, notation_t form, bool chess960) {
        for (int i = 0; i < n && i < PV_MAX; ++i) {
            char move[8];
            move_to_text(pos, pv[i], move, form, chess960);
            add("%s", move);
        }
        if (n > 0 && length_ > 0) text_[--length_] = '\0';  // the blank after the last move
    }
    void write() const { std::fwrite(text_, 1, length_, stdout); }

private:
    char text_[8192] = {};
    std::size_t length_ = 0;
};

// Root moves are named from this far into a search on: earlier, a line for
// every root move of every shallow iteration would flood the interface's log.
constexpr int64_t CURRMOVE_AFTER_US = 3000000;

// Nodes a second over us microseconds, in parts so that the product cannot overflow.
unsigned long long nps(unsigned long long nodes, int64_t us) {
    if (us <= 0) return 0;
    const auto u = static_cast<unsigned long long>(us);
    return nodes / u * 1000000 + nodes % u * 1000000 / u;
}

// One move as text, without the blank that move_to_text writes after it.
struct move_text_t {
    char text[8];
    move_text_t(const position_t &pos, uint32_t move, notation_t form, bool chess960) {
        text[move_to_text(pos, move, text, form, chess960) - 1] = '\0';
    }
};

// Tablebase wins and losses score beyond this and short of every mate.
constexpr int TB_SCORE_BOUND = TB_WIN_SCORE - MAX_PLY;

bool mate_score(int v) { return v > MATE_BOUND || v < -MATE_BOUND; }
bool decided_score(int v) { return v >= TB_SCORE_BOUND || v <= -TB_SCORE_BOUND; }

// The moves to a mate score's mate, negative when the side to move is mated.
int mate_moves(int v) { return v > 0 ? (MATE_SCORE + 1 - v) / 2 : (-MATE_SCORE - v) / 2; }

// The score as reported: normalised, mates and tablebase results as they are.
int shown_score(int v) { return decided_score(v) ? v : normalised_score(v); }

// "score cp 35" or "score mate -3", with the win/draw/loss chances when
// UCI_ShowWDL is on (a mate or a tablebase result is certain), and a bound
// word when it is one.
void add_score(line_t &line, const search_progress_t &at, bool show_wdl, int v, bound_t bound) {
    if (mate_score(v)) {
        line.add("score mate %d", mate_moves(v));
    } else {
        line.add("score cp %d", shown_score(v));
    }
    if (show_wdl) {
        const wdl_t wdl = decided_score(v) ? (v > 0 ? wdl_t{1000, 0, 0} : wdl_t{0, 0, 1000})
                                           : wdl_of_score(v, wdl_material(*at.pos));
        line.add(" wdl %d %d %d", wdl.win, wdl.draw, wdl.loss);
    }
    if (bound == bound_t::lower) line.add(" lowerbound");
    else if (bound == bound_t::upper) line.add(" upperbound");
}

// " time ... nodes ... nps ... hashfull ...", and the tablebase hits while tables are loaded.
void add_statistics(line_t &line, const search_progress_t &at) {
    const int64_t us = at.elapsed_us;
    const auto ms = static_cast<int32_t>(us / 1000);
    const unsigned long long nodes = at.nodes;
    line.add(" time %d nodes %llu nps %llu hashfull %.0f", ms, nodes, nps(nodes, us), at.hashfull);
    if (at.tb_loaded) line.add(" tbhits %llu", static_cast<unsigned long long>(at.tb_hits));
}

// One info line with a principal variation; multipv 0 leaves the field out.
void print_pv_line(const search_progress_t &at, const report_style_t &style, int plies, int multipv, int v,
                   bound_t bound, const uint32_t *pv, int n) {
    line_t line;
    const int seldepth = at.seldepth;
    // A cut-off from the table can end an iteration above its nominal depth.
    line.add("info depth %d seldepth %d ", plies, seldepth > plies ? seldepth : plies);
    if (multipv > 0) line.add("multipv %d ", multipv);
    add_score(line, at, style.show_wdl, v, bound);
    add_statistics(line, at);
    line.add(" pv ");
    line.add_moves(*at.pos, pv, n, notation_t::uci, style.chess960);
    line.add("\n");
    line.write();
}

// Console: the score from White's point of view (a mate as #5 or #-3),
// aligned after the node count of the whole search so far.
void print_console_line(const search_progress_t &at, const report_style_t &style, int v, int plies,
                        const uint32_t *pv, int n) {
    const bool flip = style.engine_side == 1;
    char score[24];
    if (mate_score(v)) {
        std::snprintf(score, sizeof score, "#%d", flip ? -mate_moves(v) : mate_moves(v));
    } else {
        float f = static_cast<float>(shown_score(v)) * 0.01f;
        if (v != 0 && flip) f = -f;
        std::snprintf(score, sizeof score, "%.2f", f);
    }
    char number[24];
    const auto nodes = static_cast<unsigned long long>(at.nodes);
    const int digits = std::snprintf(number, sizeof number, "%llu", nodes);
    line_t line;
    line.add("%2d %s", plies, number);
    for (int pad = (score[0] != '-' ? 11 : 10) - digits; pad > 0; --pad) line.add(" ");
    line.add(" %s ", score);
    line.add_moves(*at.pos, pv, n, notation_t::console, false);
    line.add("\n");
    line.write();
}

}  // namespace

void search_report_t::on_new_best(const search_progress_t &at, int depth, int score, bound_t bound,
                                  const uint32_t *pv, int length, bool several_lines) {
    if (style_.protocol == protocol_t::uci) {
        if (!several_lines) print_pv_line(at, style_, depth, 0, score, bound, pv, length);
        return;
    }
    if (bound != bound_t::upper) print_console_line(at, style_, score, depth, pv, length);
}

void search_report_t::on_lines(const search_progress_t &at, int depth, const root_line_t *lines, int count) {
    if (style_.protocol != protocol_t::uci) return;
    for (int k = 0; k < count; ++k)
        print_pv_line(at, style_, depth, k + 1, lines[k].score, bound_t::exact, lines[k].pv, lines[k].pv_length);
}

void search_report_t::on_currmove(const search_progress_t &at, uint32_t move, int number) {
    if (style_.protocol != protocol_t::uci || at.elapsed_us < CURRMOVE_AFTER_US) return;
    line_t line;
    line.add("info currmove %s currmovenumber %d\n", move_text_t(*at.pos, move, notation_t::uci, style_.chess960).text,
             number);
    line.write();
    if (number % 7 == 0) {
        line_t statistics;
        statistics.add("info");
        add_statistics(statistics, at);
        statistics.add("\n");
        statistics.write();
    }
}

void search_report_t::on_info(const char *text) { report_message(style_.protocol, "%s", text); }

void search_report_t::uci_answer(const position_t &pos, uint32_t best, uint32_t ponder) const {
    line_t line;
    if (best == 0) {
        // No legal move: the result, then the protocol's null move.
        line.add("info depth 0 score %s\n", in_check(pos) ? "mate 0" : "cp 0");
        line.add("bestmove 0000\n");
    } else if (ponder != 0) {
        line.add("bestmove %s ponder %s\n", move_text_t(pos, best, notation_t::uci, style_.chess960).text,
                 move_text_t(pos, ponder, notation_t::uci, style_.chess960).text);
    } else {
        line.add("bestmove %s\n", move_text_t(pos, best, notation_t::uci, style_.chess960).text);
    }
    line.write();
}

void search_report_t::console_answer(position_t &pos, uint32_t best) const {
    if (style_.keep_answer) return;
    line_t line;
    if (best == 0) {
        line.add("%s", in_check(pos) ? "\ncheckmate.\n\n" : "\nstalemate.\n\n");
        line.write();
        return;
    }
    // The engine's move, made just before: its coordinates and, for a
    // person, its algebraic notation.
    char san[SAN_SIZE];
    last_move_to_san(pos, san);
    line.add("\nmove %s (%s)\n\n", move_text_t(pos, best, notation_t::console, style_.chess960).text, san);
    line.write();
}

void search_report_t::console_speed(uint64_t nodes, int32_t ms) const {
    const float seconds = static_cast<float>(ms) * 0.001f;
    const int speed = seconds > 0 ? static_cast<int>(static_cast<float>(nodes / 1000) / seconds) : 0;
    if (speed <= 0) return;
    line_t line;
    line.add("   %d Kn/s,  %.2f sec\n", speed, seconds);
    line.write();
}

void search_report_t::console_mate_note(int v) const {
    if (style_.keep_answer || (v <= MATE_BOUND && v >= -MATE_BOUND)) return;
    line_t line;
    if (v == MATE_SCORE - 1) line.add("\ncheckmate.\n\n");
    else if (v > 0) line.add("\ngives mate in %d.\n\n", (MATE_SCORE + 1 - v) / 2);
    else line.add("\nreceives mate in %d.\n\n", (v + MATE_SCORE) / 2);
    line.write();
}
