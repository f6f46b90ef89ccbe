#include "frontend/uci.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "book/book.h"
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
#include "search/searchinfo.h"
#include "search/strength.h"
#include "tablebase/tablebase.h"
#include "search/timeman.h"
#include "search/tt.h"
#include "support/message.h"
#include "support/text.h"

namespace {

using words_t = std::vector<std::string>;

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

// Compares in 64 bits before narrowing, so 5000000000 with a high bound of 2000000000 gives the
// bound and not a truncated number.
int clamp_int(int64_t v, int low, int high) { return v < low ? low : v > high ? high : static_cast<int>(v); }

void print_id() {
    std::printf("id name %s %s\n", ENGINE_NAME, ENGINE_VERSION);
    std::printf("id author %s\n", ENGINE_AUTHOR);
    options_print_uci();
    std::printf("uciok\n");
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

// setoption name <name> [value <value>], the name matched in any case.
void set_option(engine_t &engine, const char *line) {
    const words_t words = words_of(line);
    if (words.size() < 3 || !same_text_any_case(words[1], "name")) {
        info_string("setoption needs a name: %s", skip_space(line));
        return;
    }
    std::string name;
    std::size_t at = 2;
    for (; at < words.size() && !same_text_any_case(words[at], "value"); ++at) name += (name.empty() ? "" : " ") + words[at];
    // The value as written, inner blanks and case kept (a path may need them).
    std::string value;
    if (at < words.size()) {
        const char *s = skip_space(line);
        for (std::size_t skipped = 0; skipped <= at; ++skipped) s = after_first_word(s);
        value = s;
        while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) value.pop_back();
    }
    if (!options_set(engine, name, value)) info_string("unknown option: %s", name.c_str());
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
    const search_request_t request = engine_search_options(engine);
    search_control_t control;
    control.start(limits);
    // A node limit ends a search by itself, also after the end of input.
    const int64_t input_end_ms = limits.max_nodes == 0 ? engine.input_end_search_ms : 0;
    const search_listener_t listener(engine.input, control, protocol_t::uci, engine.settings.reset_timer, false,
                                     input_end_ms);
    engine_search(engine, control, limits, request);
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
