#include "frontend/uci.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "book/book.h"
#include "eval/pawns.h"
#include "frontend/input.h"
#include "frontend/options.h"
#include "frontend/poll.h"
#include "moves/evasion.h"
#include "moves/makemove.h"
#include "moves/move.h"
#include "moves/movegen.h"
#include "position/board.h"
#include "position/chess960.h"
#include "search/report.h"
#include "search/searchinfo.h"
#include "search/strength.h"
#include "search/tablebase.h"
#include "search/think.h"
#include "search/timeman.h"
#include "search/tt.h"
#include "support/text.h"

namespace {

using words_t = std::vector<std::string>;

constexpr int HASH_MIN_MB = 8, HASH_MAX_MB = 1024;
constexpr int OVERHEAD_MAX_MS = 5000;

// The check options whose value the engine keeps nowhere else: OwnBook is
// true without a book file too, and Ponder is only announced.
bool own_book_option = true;
bool ponder_option = false;

int clamp_int(int64_t v, int low, int high) { return v < low ? low : v > high ? high : static_cast<int>(v); }

void print_id() {
    std::printf("id name %s %s\n", ENGINE_NAME, ENGINE_VERSION);
    std::printf("id author %s\n", ENGINE_AUTHOR);
    std::printf("option name Hash type spin default 32 min %d max %d\n", HASH_MIN_MB, HASH_MAX_MB);
    std::printf("option name Reset Timer On Ponderhit type check default false\n");
    std::printf("option name OwnBook type check default true\n");
    std::printf("option name Ponder type check default false\n");
    std::printf("option name MultiPV type spin default 1 min 1 max %d\n", MULTIPV_MAX);
    std::printf("option name Clear Hash type button\n");
    std::printf("option name Move Overhead type spin default 50 min 0 max %d\n", OVERHEAD_MAX_MS);
    std::printf("option name UCI_AnalyseMode type check default false\n");
    std::printf("option name UCI_Chess960 type check default false\n");
    std::printf("option name UCI_ShowWDL type check default false\n");
    std::printf("option name UCI_LimitStrength type check default false\n");
    std::printf("option name UCI_Elo type spin default %d min %d max %d\n", STRENGTH_ELO_DEFAULT, STRENGTH_ELO_MIN,
                STRENGTH_ELO_MAX);
    tb_print_uci_options();
    std::printf("uciok\n");
}

bool same_text(const std::string &a, const char *b) {
    if (a.size() != std::strlen(b)) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// The generated move of the position that the text names, 0 when it names
// no legal one.
uint32_t legal_move_named(const char *text) {
    move_t parsed;
    if (!parse_move(text, &parsed)) return 0;
    const uint32_t move = generated_move(move_word(parsed));
    if (move == 0 || !move_make(move)) return 0;
    move_undo();
    return move;
}

// Plays the moves words[first..]; stops at the first move that is not legal.
void play_moves(const words_t &words, std::size_t first) {
    for (std::size_t i = first; i < words.size(); ++i) {
        // Long games must not run out of undo history.
        if (board->hist_count > HIST_SIZE - HIST_SEARCH_RESERVE) board_trim_history();
        // A word is read as far as it names a move: e2e4x is e2e4.
        move_t move;
        parse_move(words[i].c_str(), &move);
        if (!make_if_legal(move_word(move))) {
            report_info_string("illegal move %s, list ended", words[i].c_str());
            return;
        }
    }
}

// The Scharnagl number of a Chess960 array in a word, -1 when the word is
// none (0 to 959).
int array_number(const words_t &words, std::size_t at) {
    int64_t n = -1;
    if (at >= words.size() || !whole_integer(words[at], &n) || n < 0 || n >= CHESS960_ARRAYS) return -1;
    return static_cast<int>(n);
}

// position startpos|fen <FEN>|frc <N>|dfrc <N> <M> [moves <move>...]: frc
// sets up the Chess960 start position of array N, dfrc the Double Fischer
// Random one of arrays N (white) and M (black). A line of any other shape,
// or a FEN the engine cannot play, keeps the position the engine has.
void set_position(const char *line) {
    const words_t words = words_of(line);
    std::string fen;
    std::size_t at = 1;
    if (at < words.size() && words[at] == "startpos") {
        fen = START_FEN;
        ++at;
    } else if (at < words.size() && words[at] == "fen") {
        for (++at; at < words.size() && words[at] != "moves"; ++at) fen += (fen.empty() ? "" : " ") + words[at];
    } else if (at < words.size() && words[at] == "frc") {
        const int n = array_number(words, at + 1);
        if (n >= 0) fen = chess960_start_fen(n, n), at += 2;
    } else if (at < words.size() && words[at] == "dfrc") {
        const int white = array_number(words, at + 1), black = array_number(words, at + 2);
        if (white >= 0 && black >= 0) fen = chess960_start_fen(white, black), at += 3;
    }
    const bool shaped = !fen.empty() && (at == words.size() || words[at] == "moves");
    if (!shaped) {
        report_info_string("position not understood, position kept: %s", skip_space(line));
        return;
    }
    if (!board_from_fen(fen.c_str())) {
        // The moves belong to the refused position and are not played on the old one.
        report_info_string("illegal position: %s", fen.c_str());
        return;
    }
    play_moves(words, at + 1);
}

// Refusals and notes of setoption name the option and what it takes.
void refuse_value(const std::string &name, const std::string &value, const char *takes, const std::string &kept) {
    report_info_string("%s takes %s, not \"%s\": it stays %s", name.c_str(), takes, value.c_str(), kept.c_str());
}

// A spin option's value: a whole number, brought into low..high (with a
// note when it had to be). False, with the refusal said, for anything else.
bool spin_value(const std::string &name, const std::string &value, int low, int high, int current, int *out) {
    const std::string range = "a number from " + std::to_string(low) + " to " + std::to_string(high);
    int64_t v = 0;
    if (!whole_integer(value, &v)) {
        refuse_value(name, value, range.c_str(), std::to_string(current));
        return false;
    }
    *out = clamp_int(v, low, high);
    if (*out != v) report_info_string("%s %s is outside %d to %d: set to %d", name.c_str(), value.c_str(), low, high, *out);
    return true;
}

// A check option's value, true or false in any case; false, with the
// refusal said, for anything else.
bool check_value(const std::string &name, const std::string &value, bool current, bool *out) {
    const bool is_true = same_text(value, "true");
    if (!is_true && !same_text(value, "false")) {
        refuse_value(name, value, "true or false", current ? "true" : "false");
        return false;
    }
    *out = is_true;
    return true;
}

#ifdef QUOLL_TABLEBASES
// The tablebase options whose values are numbers, with the ranges they offer.
struct tb_spin_t {
    const char *name;
    int low, high;
};
constexpr tb_spin_t TB_SPINS[] = {{"SyzygyProbeDepth", 1, 100}, {"SyzygyProbeLimit", 0, 7}};
#endif

// The tablebase options: their values are checked here and handed on as
// written. False when name is none of them.
bool set_tablebase_option(const std::string &name, const std::string &value) {
#ifdef QUOLL_TABLEBASES
    for (const tb_spin_t &spin : TB_SPINS) {
        if (!same_text(name, spin.name)) continue;
        int64_t v = 0;
        if (!whole_integer(value, &v)) {
            const std::string range = "a number from " + std::to_string(spin.low) + " to " + std::to_string(spin.high);
            refuse_value(spin.name, value, range.c_str(), "as it was");
            return true;
        }
        if (v < spin.low || v > spin.high)
            report_info_string("%s %s is outside %d to %d: set to %d", spin.name, value.c_str(), spin.low, spin.high,
                               clamp_int(v, spin.low, spin.high));
        tb_set_option(spin.name, std::to_string(clamp_int(v, spin.low, spin.high)).c_str());
        return true;
    }
    if (same_text(name, "Syzygy50MoveRule") && !same_text(value, "true") && !same_text(value, "false")) {
        refuse_value("Syzygy50MoveRule", value, "true or false", "as it was");
        return true;
    }
#endif
    return tb_set_option(name.c_str(), value.c_str());
}

// setoption name <name> [value <value>], the name matched in any case.
void set_option(const char *line) {
    const words_t words = words_of(line);
    if (words.size() < 3 || !same_text(words[1], "name")) {
        report_info_string("setoption needs a name: %s", skip_space(line));
        return;
    }
    std::string name;
    std::size_t at = 2;
    for (; at < words.size() && !same_text(words[at], "value"); ++at) name += (name.empty() ? "" : " ") + words[at];
    // The value as written, inner blanks and case kept (a path may need them).
    std::string value;
    if (at < words.size()) {
        const char *s = skip_space(line);
        for (std::size_t skipped = 0; skipped <= at; ++skipped) s = after_first_word(s);
        value = s;
        while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) value.pop_back();
    }
    const auto is = [&name](const char *option) { return same_text(name, option); };
    bool flag = false;
    int number = 0;
    if (is("Hash")) {
        const int current = static_cast<int>(opt->tt_bytes >> 20);
        if (spin_value("Hash", value, HASH_MIN_MB, HASH_MAX_MB, current, &number)) tt_init(number);
    } else if (is("Reset Timer On Ponderhit")) {
        if (check_value("Reset Timer On Ponderhit", value, opt->reset_timer, &flag)) opt->reset_timer = flag;
    } else if (is("OwnBook")) {
        if (!check_value("OwnBook", value, own_book_option, &flag)) return;
        own_book_option = flag;
        if (flag) book_open();
        else book_close();
    } else if (is("Ponder")) {
        // Announced for interfaces; pondering is go ponder.
        if (check_value("Ponder", value, ponder_option, &flag)) ponder_option = flag;
    } else if (is("MultiPV")) {
        if (spin_value("MultiPV", value, 1, MULTIPV_MAX, opt->multipv, &number)) opt->multipv = number;
    } else if (is("Move Overhead")) {
        if (spin_value("Move Overhead", value, 0, OVERHEAD_MAX_MS, opt->move_overhead, &number)) opt->move_overhead = number;
    } else if (is("UCI_AnalyseMode")) {
        if (check_value("UCI_AnalyseMode", value, opt->analyse_mode, &flag)) opt->analyse_mode = flag;
    } else if (is("UCI_Chess960")) {
        if (!check_value("UCI_Chess960", value, opt->chess960, &flag)) return;
        opt->chess960 = flag;
        move_set_chess960(flag);
    } else if (is("UCI_ShowWDL")) {
        if (check_value("UCI_ShowWDL", value, opt->show_wdl, &flag)) opt->show_wdl = flag;
    } else if (is("UCI_LimitStrength")) {
        if (check_value("UCI_LimitStrength", value, strength_limited(), &flag)) strength_set_limit(flag);
    } else if (is("UCI_Elo")) {
        if (spin_value("UCI_Elo", value, STRENGTH_ELO_MIN, STRENGTH_ELO_MAX, strength_elo(), &number))
            strength_set_elo(number);
    } else if (is("Clear Hash")) {
        tt_clear();
        pawn_table_init();
    } else if (!set_tablebase_option(name, value)) {
        report_info_string("unknown option: %s", name.c_str());
    }
}

// ucinewgame: the engine as a fresh process has it, so that the same
// commands give the same answers: the start position, empty tables, no
// killers or history.
void new_game() {
    board_from_fen(START_FEN);
    tt_clear();
    if (!pawn_table_init()) std::printf("not enough memory.\n");
    std::memset(si->killers, 0, sizeof si->killers);
    std::memset(si->history, 0, sizeof si->history);
    si->line_count = 0;
    si->lines[0].move = 0;
    si->lines[0].pv_length = 0;
}

// go ... searchmoves m1 m2 ...: the legal moves named from words[first] up
// to the first word that is no move; none named legal leaves every root
// move allowed. Returns the index of the word after the list.
std::size_t read_searchmoves(const words_t &words, std::size_t first) {
    si->searchmove_count = 0;
    std::size_t i = first;
    for (; i < words.size(); ++i) {
        move_t parsed;
        if (!parse_move(words[i].c_str(), &parsed)) break;
        const uint32_t move = legal_move_named(words[i].c_str());
        if (move == 0) continue;  // an illegal move is passed over
        bool listed = false;
        for (int k = 0; k < si->searchmove_count; ++k) listed = listed || si->searchmoves[k] == move;
        if (!listed && si->searchmove_count < MAX_MOVES) si->searchmoves[si->searchmove_count++] = move;
    }
    return i;
}

// Serves one line of the UCI conversation outside a search.
void serve_line(const std::string &line) {
    const char *text = line.c_str();
    const std::string command = first_word(text);
    if (command.empty()) return;
    if (command == "isready") {
        std::printf("readyok\n");
    } else if (command == "quit") {
        uci_exit();
    } else if (command == "position") {
        set_position(text);
    } else if (command == "ucinewgame") {
        new_game();
    } else if (command == "setoption") {
        set_option(text);
    } else if (command == "go") {
        uci_go_limits(text);
        think();
    } else if (command == "uci") {
        print_id();
    } else if (command == "stop" || command == "ponderhit" || command == "debug" || command == "register") {
        // Nothing to stop or release outside a search; no debug output, no registration.
    } else {
        report_info_string("unknown command: %s", skip_space(text));
    }
}

}  // namespace

void uci_go_limits(const char *line) {
    const words_t words = words_of(line);
    const bool white = board->side == WHITE;
    bool has_depth = false, has_time = false, has_movetime = false, ponder = false, infinite = false;
    int64_t depth = 0, nodes = 0, mate = 0;
    go_clock_t clock{};
    si->searchmove_count = 0;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string &word = words[i];
        if (word == "ponder") {
            ponder = true;
        } else if (word == "infinite") {
            infinite = true;
        } else if (word == "searchmoves") {
            i = read_searchmoves(words, i + 1) - 1;
        } else if (int64_t value = 0; i + 1 < words.size() && whole_integer(words[i + 1], &value)) {
            // The keywords that take a number; any other word is passed over.
            bool known = true;
            if (word == "depth") depth = value, has_depth = true;
            else if (word == "nodes") nodes = value;
            else if (word == "mate") mate = value;
            else if (word == "movestogo") clock.movestogo = value;
            else if (word == "movetime") clock.movetime = value, has_movetime = true;
            else if (word == (white ? "wtime" : "btime")) clock.time = value, has_time = true;
            else if (word == (white ? "winc" : "binc")) clock.inc = value;
            else known = word == "wtime" || word == "btime" || word == "winc" || word == "binc";
            if (known) ++i;
        }
    }
    opt->max_nodes = nodes > 0 ? static_cast<uint64_t>(nodes) : 0;
    opt->mate_limit = clamp_int(mate, -2000000000, 2000000000);
    // A depth of 0 or below asks for an answer at once: one ply, to play a sound legal move.
    opt->max_depth = has_depth ? clamp_int(depth, 1, 2000000000) : 50;

    const time_plan_t plan = time_plan(clock, opt->move_overhead, opt->soft_time);
    opt->soft_time = plan.soft;
    opt->max_time = plan.hard;
    opt->max_time_sub_us = plan.hard_sub_us;
    opt->fixed_time = plan.fixed ? 1 : 0;

    opt->pondering = ponder ? 1 : 0;
    opt->until_stop = (ponder || infinite) ? 1 : 0;
    // Every limit of the line applies at once, the first reached ends the
    // search; a depth, node or mate limit without a clock is searched without one.
    const bool clock_given = has_time || has_movetime;
    const bool limit_given = has_depth || opt->max_nodes != 0 || opt->mate_limit > 0;
    opt->infinite = (opt->until_stop || (limit_given && !clock_given)) ? 1 : 0;
}

void uci(const char *first_line) {
    opt->mode = protocol_t::uci;
    move_set_notation(notation_t::uci);
    if (first_line == nullptr) print_id();
    else serve_line(first_line);
    std::string line;
    for (;;) {
        if (!read_line(line)) uci_exit();
        serve_line(line);
    }
}
