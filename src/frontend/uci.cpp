#include "frontend/uci.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "book/book.h"
#include "eval/pawns.h"
#include "frontend/console.h"
#include "frontend/engine.h"
#include "frontend/genfens.h"
#include "frontend/input.h"
#include "frontend/options.h"
#include "frontend/search_input.h"
#include "moves/evasion.h"
#include "moves/makemove.h"
#include "moves/move.h"
#include "moves/movegen.h"
#include "moves/perft.h"
#include "nnue/net.h"
#include "position/chess960.h"
#include "position/position.h"
#include "search/report.h"
#include "search/searchinfo.h"
#include "search/strength.h"
#include "search/tablebase.h"
#include "search/timeman.h"
#include "search/tt.h"
#include "support/text.h"

namespace {

using words_t = std::vector<std::string>;

constexpr int HASH_MIN_MB = TT_MIN_MB, HASH_MAX_MB = TT_MAX_MB;
constexpr int OVERHEAD_MAX_MS = 5000;

// The UCI conversation's own state: the soft budget of the last go, which a
// plain movetime keeps, and the console whose debug commands it serves.
struct uci_state_t {
    int32_t soft_time = search_limits_t{}.soft_time;
    console_t console;
};

void info_string(const char *format, ...) __attribute__((format(printf, 1, 2)));
void info_string(const char *format, ...) {
    char text[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    report_info_string(protocol_t::uci, "%s", text);
}

int clamp_int(int64_t v, int low, int high) { return v < low ? low : v > high ? high : static_cast<int>(v); }

void print_id() {
    std::printf("id name %s %s\n", ENGINE_NAME, ENGINE_VERSION);
    std::printf("id author %s\n", ENGINE_AUTHOR);
    std::printf("option name Hash type spin default 32 min %d max %d\n", HASH_MIN_MB, HASH_MAX_MB);
    std::printf("option name Threads type spin default 1 min 1 max %d\n", THREADS_MAX);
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
    std::printf("option name EvalFile type string default %s\n", NET_BUILT_IN);
    tb_print_uci_options();
    std::printf("uciok\n");
}

bool same_text(const std::string &a, const char *b) {
    if (a.size() != std::strlen(b)) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// The generated move of the position that the text names (castling in the
// Chess960 form with chess960), 0 when it names no legal one.
uint32_t legal_move_named(position_t &pos, const char *text, bool chess960) {
    move_t parsed;
    if (!parse_move(pos, text, &parsed, chess960)) return 0;
    const uint32_t move = generated_move(pos, move_word(parsed));
    if (move == 0 || !move_make(pos, move)) return 0;
    move_undo(pos);
    return move;
}

// Plays the moves words[first..]; stops at the first move that is not legal.
void play_moves(position_t &pos, const words_t &words, std::size_t first, bool chess960) {
    for (std::size_t i = first; i < words.size(); ++i) {
        // Long games must not run out of undo history.
        if (pos.hist_count > HIST_SIZE - HIST_SEARCH_RESERVE) board_trim_history(pos);
        // A word is read as far as it names a move: e2e4x is e2e4.
        move_t move;
        parse_move(pos, words[i].c_str(), &move, chess960);
        if (!make_if_legal(pos, move_word(move))) {
            info_string("illegal move %s, list ended", words[i].c_str());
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
void set_position(position_t &pos, const char *line, bool chess960) {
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
        info_string("position not understood, position kept: %s", skip_space(line));
        return;
    }
    if (!board_from_fen(pos, fen.c_str())) {
        // The moves belong to the refused position and are not played on the old one.
        info_string("illegal position: %s", fen.c_str());
        return;
    }
    play_moves(pos, words, at + 1, chess960);
}

// Refusals and notes of setoption name the option and what it takes.
void refuse_value(const std::string &name, const std::string &value, const char *takes, const std::string &kept) {
    info_string("%s takes %s, not \"%s\": it stays %s", name.c_str(), takes, value.c_str(), kept.c_str());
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
    if (*out != v) info_string("%s %s is outside %d to %d: set to %d", name.c_str(), value.c_str(), low, high, *out);
    return true;
}

// Hash: a whole number of MB, brought into the range with a note. A size
// the machine cannot give is refused and said so, with the size the table
// keeps (emptied: the old table had to go for the attempt).
void set_hash(engine_t &engine, const std::string &value) {
    int64_t v = 0;
    if (!whole_integer(value, &v)) {
        const std::string range = "a number from " + std::to_string(HASH_MIN_MB) + " to " + std::to_string(HASH_MAX_MB);
        refuse_value("Hash", value, range.c_str(), std::to_string(engine.settings.hash_mb));
        return;
    }
    const int mb = clamp_int(v, HASH_MIN_MB, HASH_MAX_MB);
    const bool had = engine_set_hash(engine, mb);
    const std::string outside =
        mb != v ? "Hash " + value + " is outside " + std::to_string(HASH_MIN_MB) + " to " + std::to_string(HASH_MAX_MB)
                : "";
    if (had) {
        if (mb != v) info_string("%s: set to %d", outside.c_str(), mb);
        return;
    }
    if (mb != v)
        info_string("%s, and %d MB could not be allocated: Hash stays %d, emptied", outside.c_str(), mb,
                    engine.settings.hash_mb);
    else
        info_string("Hash %d MB could not be allocated: Hash stays %d, emptied", mb, engine.settings.hash_mb);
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
bool set_tablebase_option(engine_t &engine, const std::string &name, const std::string &value) {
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
            info_string("%s %s is outside %d to %d: set to %d", spin.name, value.c_str(), spin.low, spin.high,
                        clamp_int(v, spin.low, spin.high));
        tb_set_option(engine.tablebases, engine.tt, protocol_t::uci, spin.name,
                      std::to_string(clamp_int(v, spin.low, spin.high)).c_str());
        return true;
    }
    if (same_text(name, "Syzygy50MoveRule") && !same_text(value, "true") && !same_text(value, "false")) {
        refuse_value("Syzygy50MoveRule", value, "true or false", "as it was");
        return true;
    }
#endif
    return tb_set_option(engine.tablebases, engine.tt, protocol_t::uci, name.c_str(), value.c_str());
}

// setoption name <name> [value <value>], the name matched in any case.
void set_option(engine_t &engine, const char *line) {
    settings_t &settings = engine.settings;
    const words_t words = words_of(line);
    if (words.size() < 3 || !same_text(words[1], "name")) {
        info_string("setoption needs a name: %s", skip_space(line));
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
        set_hash(engine, value);
    } else if (is("Threads")) {
        if (spin_value("Threads", value, 1, THREADS_MAX, settings.threads, &number) && !engine_set_threads(engine, number))
            info_string("only %d search threads could be started", settings.threads);
    } else if (is("Reset Timer On Ponderhit")) {
        if (check_value("Reset Timer On Ponderhit", value, settings.reset_timer, &flag)) settings.reset_timer = flag;
    } else if (is("OwnBook")) {
        if (!check_value("OwnBook", value, settings.own_book, &flag)) return;
        settings.own_book = flag;
        if (flag) book_open(engine.book);
        else book_close(engine.book);
    } else if (is("Ponder")) {
        // Announced for interfaces; pondering is go ponder.
        if (check_value("Ponder", value, settings.ponder, &flag)) settings.ponder = flag;
    } else if (is("MultiPV")) {
        if (spin_value("MultiPV", value, 1, MULTIPV_MAX, settings.multipv, &number)) settings.multipv = number;
    } else if (is("Move Overhead")) {
        if (spin_value("Move Overhead", value, 0, OVERHEAD_MAX_MS, settings.move_overhead, &number))
            settings.move_overhead = number;
    } else if (is("UCI_AnalyseMode")) {
        if (check_value("UCI_AnalyseMode", value, settings.analyse_mode, &flag)) settings.analyse_mode = flag;
    } else if (is("UCI_Chess960")) {
        if (!check_value("UCI_Chess960", value, settings.chess960, &flag)) return;
        settings.chess960 = flag;
    } else if (is("UCI_ShowWDL")) {
        if (check_value("UCI_ShowWDL", value, settings.show_wdl, &flag)) settings.show_wdl = flag;
    } else if (is("UCI_LimitStrength")) {
        if (check_value("UCI_LimitStrength", value, settings.limit_strength, &flag)) settings.limit_strength = flag;
    } else if (is("UCI_Elo")) {
        if (spin_value("UCI_Elo", value, STRENGTH_ELO_MIN, STRENGTH_ELO_MAX, settings.elo, &number))
            settings.elo = number;
    } else if (is("Clear Hash")) {
        engine_clear_hash(engine);
    } else if (is("EvalFile")) {
        std::string message;
        net_use_file(value, message);
        info_string("EvalFile: %s", message.c_str());
    } else if (!set_tablebase_option(engine, name, value)) {
        info_string("unknown option: %s", name.c_str());
    }
}

// go ... searchmoves m1 m2 ...: the legal moves named from words[first] up
// to the first word that is no move; none named legal leaves every root
// move allowed. Returns the index of the word after the list.
std::size_t read_searchmoves(position_t &pos, const words_t &words, std::size_t first, search_limits_t &limits,
                             bool chess960) {
    limits.searchmove_count = 0;
    std::size_t i = first;
    for (; i < words.size(); ++i) {
        move_t parsed;
        if (!parse_move(pos, words[i].c_str(), &parsed, chess960)) break;
        const uint32_t move = legal_move_named(pos, words[i].c_str(), chess960);
        if (move == 0) continue;  // an illegal move is passed over
        bool listed = false;
        for (int k = 0; k < limits.searchmove_count; ++k) listed = listed || limits.searchmoves[k] == move;
        if (!listed && limits.searchmove_count < MAX_MOVES) limits.searchmoves[limits.searchmove_count++] = move;
    }
    return i;
}

// go perft N: the count of each move and the total, no search and no bestmove.
// True when the line asked for it (answered, or refused with a message).
bool go_perft(engine_t &engine, const char *text) {
    const std::vector<std::string> words = words_of(text);
    if (words.size() < 2 || words[1] != "perft") return false;
    int64_t depth = 0;
    if (words.size() != 3 || !whole_integer(words[2], &depth) || depth < 0 || depth > PERFT_MAX_DEPTH) {
        info_string("go perft takes one depth, 0 to %lld", static_cast<long long>(PERFT_MAX_DEPTH));
        return true;
    }
    uci_perft(engine.game, static_cast<int>(depth), engine.settings.chess960);
    return true;
}

// go: the search with the limits of the line, listening to the input while
// it runs; false when the program must end (quit during the search, after
// its answer).
bool go(engine_t &engine, uci_state_t &state, const char *text) {
    if (go_perft(engine, text)) return true;
    const search_limits_t limits = uci_go_limits(text, engine.game, engine.settings.move_overhead, state.soft_time,
                                                  engine.settings.chess960);
    state.soft_time = limits.soft_time;
    const search_options_t options = engine_search_options(engine);
    search_control_t control;
    control.start(limits);
    // A node limit ends a search by itself, also after the end of input.
    const int64_t input_end_ms = limits.max_nodes == 0 ? engine.input_end_search_ms : 0;
    const search_listener_t listener(engine.input, control, protocol_t::uci, engine.settings.reset_timer, false,
                                     input_end_ms);
    engine_search(engine, control, limits, options);
    return !listener.quit();
}

// Serves one line of the UCI conversation outside a search; false when the
// conversation ends.
bool serve_line(engine_t &engine, uci_state_t &state, const std::string &line) {
    const char *text = line.c_str();
    const std::string command = first_word(text);
    if (command.empty()) return true;
    if (command == "isready") {
        std::printf("readyok\n");
    } else if (command == "quit") {
        return false;
    } else if (command == "position") {
        set_position(engine.game, text, engine.settings.chess960);
    } else if (command == "ucinewgame") {
        // The engine as a fresh process has it, so that the same commands
        // give the same answers.
        engine_new_game(engine);
    } else if (command == "setoption") {
        set_option(engine, text);
    } else if (command == "go") {
        return go(engine, state, text);
    } else if (command == "uci") {
        print_id();
    } else if (command == "genfens") {
        genfens_command(protocol_t::uci, text);
    } else if (command == "eval" || command == "d") {
        // The console's debug commands, which testers type in UCI mode too.
        if (console_command(engine, state.console, text) != command_result_t::done)
            info_string("unknown command: %s", skip_space(text));
    } else if (command == "stop" || command == "ponderhit" || command == "debug" || command == "register") {
        // Nothing to stop or release outside a search; no debug output, no registration.
    } else {
        info_string("unknown command: %s", skip_space(text));
    }
    return true;
}

}  // namespace

search_limits_t uci_go_limits(const char *line, position_t &pos, int move_overhead, int32_t soft_before,
                              bool chess960) {
    search_limits_t limits;
    const words_t words = words_of(line);
    const bool white = pos.side == WHITE;
    bool has_depth = false, has_time = false, has_movetime = false, ponder = false, infinite = false;
    int64_t depth = 0, nodes = 0, mate = 0;
    go_clock_t clock{};
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string &word = words[i];
        if (word == "ponder") {
            ponder = true;
        } else if (word == "infinite") {
            infinite = true;
        } else if (word == "searchmoves") {
            i = read_searchmoves(pos, words, i + 1, limits, chess960) - 1;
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
    limits.max_nodes = nodes > 0 ? static_cast<uint64_t>(nodes) : 0;
    limits.mate_limit = clamp_int(mate, -2000000000, 2000000000);
    // A depth of 0 or below asks for an answer at once: one ply, to play a sound legal move.
    limits.max_depth = has_depth ? clamp_int(depth, 1, 2000000000) : 50;

    const time_plan_t plan = time_plan(clock, move_overhead, soft_before);
    limits.soft_time = plan.soft;
    limits.max_time = plan.hard;
    limits.max_time_sub_us = plan.hard_sub_us;
    limits.fixed_time = plan.fixed;

    limits.pondering = ponder;
    limits.until_stop = ponder || infinite;
    // Every limit of the line applies at once, the first reached ends the
    // search; a depth, node or mate limit without a clock is searched without one.
    const bool clock_given = has_time || has_movetime;
    const bool limit_given = has_depth || limits.max_nodes != 0 || limits.mate_limit > 0;
    limits.infinite = limits.until_stop || (limit_given && !clock_given);
    return limits;
}

void uci(engine_t &engine, const char *first_line) {
    engine.protocol = protocol_t::uci;
    uci_state_t state;
    if (first_line == nullptr) print_id();
    else if (!serve_line(engine, state, first_line)) return;
    std::string line;
    while (engine.input.read_line(line))
        if (!serve_line(engine, state, line)) return;
}
