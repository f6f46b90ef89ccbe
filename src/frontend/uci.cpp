#include "frontend/uci.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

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
#include "search/report.h"
#include "search/searchinfo.h"
#include "search/strength.h"
#include "search/tablebase.h"
#include "search/think.h"
#include "search/timeman.h"
#include "search/tt.h"
#include "support/text.h"

namespace {

// The number after a keyword of the go line and one blank; 0 when absent.
int64_t keyword_number(const char *text, const char *keyword, bool *found = nullptr) {
    const char *at = std::strstr(text, keyword);
    if (found) *found = at != nullptr;
    if (at == nullptr) return 0;
    return read_integer(text_at(at, std::strlen(keyword) + 1));
}

int clamp_int(int64_t v, int low, int high) { return v < low ? low : v > high ? high : static_cast<int>(v); }

void print_id() {
    std::printf("id name %s %s\n", "Quoll", "0.3.1 XR");
    std::printf("id author Zarvek\n");
    std::printf("option name Hash type spin default 32 min 8 max 1024\n");
    std::printf("option name Reset Timer On Ponderhit type check default false\n");
    std::printf("option name OwnBook type check default true\n");
    std::printf("option name Ponder type check default false\n");
    std::printf("option name MultiPV type spin default 1 min 1 max %d\n", MULTIPV_MAX);
    std::printf("option name Clear Hash type button\n");
    std::printf("option name Move Overhead type spin default 50 min 0 max 5000\n");
    std::printf("option name UCI_AnalyseMode type check default false\n");
    std::printf("option name UCI_LimitStrength type check default false\n");
    std::printf("option name UCI_Elo type spin default %d min %d max %d\n", STRENGTH_ELO_DEFAULT, STRENGTH_ELO_MIN,
                STRENGTH_ELO_MAX);
    tb_print_uci_options();
    std::printf("uciok\n");
}

// The next blank-separated word of text from s on; s moves past it.
std::string next_word(const char *&s) {
    while (*s != '\0' && std::isspace(static_cast<unsigned char>(*s))) ++s;
    const char *begin = s;
    while (*s != '\0' && !std::isspace(static_cast<unsigned char>(*s))) ++s;
    return std::string(begin, s);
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
    move_t list[MAX_MOVES];
    const int n = move_gen(list);
    for (int i = 0; i < n; ++i) {
        const move_t &m = list[i];
        if (m.from != parsed.from || m.to != parsed.to || m.promotion != parsed.promotion) continue;
        if (!move_make(move_word(m))) return 0;
        move_undo();
        return move_word(m);
    }
    return 0;
}

void set_position(const char *line) {
    const char *text = text_at(line, 9);
    const char *moves = std::strstr(text, "moves");
    bool set = false;
    if (std::strstr(text, "startpos")) {
        set = board_from_fen(START_FEN);
    } else if (const char *fen = std::strstr(text, "fen")) {
        // On a FEN the engine cannot play the old position is kept, and the
        // moves, which belong to the new one, are not played on it.
        const char *fen_text = skip_space(text_at(fen, 4));
        set = board_from_fen(fen_text);
        if (!set) {
            std::string shown = moves != nullptr && moves > fen_text ? std::string(fen_text, moves) : fen_text;
            while (!shown.empty() && shown.back() == ' ') shown.pop_back();
            report_info_string("illegal position: %s", shown.c_str());
        }
    }
    if (set && moves) uci_play_moves(text_at(moves, 6));
}

// setoption name <name> [value <value>], the name matched in any case.
void set_option(const char *line) {
    const char *s = text_at(line, 9);
    if (!same_text(next_word(s), "name")) return;
    std::string name, value;
    bool in_value = false;
    for (std::string word = next_word(s); !word.empty(); word = next_word(s)) {
        if (same_text(word, "value")) {
            // The value as written, inner blanks and case kept (a path may need them).
            in_value = true;
            value = skip_space(s);
            while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) value.pop_back();
            break;
        }
        name += (name.empty() ? "" : " ") + word;
    }
    const bool is_true = same_text(value, "true"), is_false = same_text(value, "false");
    const auto is = [&name](const char *option) { return same_text(name, option); };
    if (is("Hash")) {
        if (in_value) tt_init(read_int(value.c_str()));
    } else if (is("Reset Timer On Ponderhit")) {
        if (is_true) opt->reset_timer = 1;
        else if (is_false) opt->reset_timer = 0;
    } else if (is("OwnBook")) {
        if (is_true) book_open();
        else if (is_false) book_close();
    } else if (is("MultiPV")) {
        if (in_value) opt->multipv = clamp_int(read_integer(value.c_str()), 1, MULTIPV_MAX);
    } else if (is("Move Overhead")) {
        if (in_value) opt->move_overhead = clamp_int(read_integer(value.c_str()), 0, 5000);
    } else if (is("UCI_AnalyseMode")) {
        if (is_true) opt->analyse_mode = 1;
        else if (is_false) opt->analyse_mode = 0;
    } else if (is("UCI_LimitStrength")) {
        if (is_true) strength_set_limit(true);
        else if (is_false) strength_set_limit(false);
    } else if (is("UCI_Elo")) {
        if (in_value) strength_set_elo(clamp_int(read_integer(value.c_str()), STRENGTH_ELO_MIN, STRENGTH_ELO_MAX));
    } else if (is("Clear Hash")) {
        tt_clear();
        pawn_table_init();
    } else {
        tb_set_option(name.c_str(), value.c_str());
    }
}

// go ... searchmoves m1 m2 ...: the legal moves named, up to the first word
// that is no move; none named legal leaves every root move allowed.
void read_searchmoves(const char *text) {
    si->searchmove_count = 0;
    const char *at = std::strstr(text, "searchmoves");
    if (at == nullptr) return;
    const char *s = at + std::strlen("searchmoves");
    for (std::string word = next_word(s); !word.empty(); word = next_word(s)) {
        move_t parsed;
        if (!parse_move(word.c_str(), &parsed)) break;
        const uint32_t move = legal_move_named(word.c_str());
        if (move == 0) continue;  // an illegal move is passed over
        bool listed = false;
        for (int i = 0; i < si->searchmove_count; ++i) listed = listed || si->searchmoves[i] == move;
        if (!listed && si->searchmove_count < MAX_MOVES) si->searchmoves[si->searchmove_count++] = move;
    }
}

}  // namespace

void uci_play_moves(const char *list) {
    const char *s = list;
    for (;;) {
        while (*s != '\0' && std::isspace(static_cast<unsigned char>(*s))) ++s;
        if (*s == '\0') return;
        char token[8] = {};
        std::size_t n = 0;
        const char *start = s;
        for (; *s != '\0' && !std::isspace(static_cast<unsigned char>(*s)); ++s)
            if (n < sizeof token - 1) token[n++] = *s;  // longer tokens are cut, never overrun
        // Long games must not run out of undo history.
        if (board->hist_count > HIST_SIZE - HIST_SEARCH_RESERVE) board_trim_history();
        move_t move;
        parse_move(token, &move);
        if (!make_if_legal(move_word(move))) {
            const std::string shown(start, s);
            report_info_string("illegal move %s, list ended", shown.c_str());
            return;
        }
    }
}

void uci_go_limits(const char *line) {
    const char *text = text_at(line, 3);
    const int64_t nodes = keyword_number(text, "nodes");
    opt->max_nodes = nodes > 0 ? static_cast<uint64_t>(nodes) : 0;
    opt->mate_limit = clamp_int(keyword_number(text, "mate"), -2000000000, 2000000000);
    bool has_depth = false;
    const int64_t depth = keyword_number(text, "depth", &has_depth);
    opt->max_depth = has_depth ? clamp_int(depth, -2000000000, 2000000000) : 50;

    bool has_time = false, has_movetime = false;
    const bool white = board->side == WHITE;
    go_clock_t clock{};
    clock.time = keyword_number(text, white ? "wtime" : "btime", &has_time);
    clock.inc = keyword_number(text, white ? "winc" : "binc");
    clock.movestogo = keyword_number(text, "movestogo");
    clock.movetime = keyword_number(text, "movetime", &has_movetime);
    const time_plan_t plan = time_plan(clock, opt->move_overhead, opt->soft_time);
    opt->soft_time = plan.soft;
    opt->max_time = plan.hard;
    opt->max_time_sub_us = plan.hard_sub_us;
    opt->fixed_time = plan.fixed ? 1 : 0;

    opt->pondering = std::strstr(text, "ponder") ? 1 : 0;
    opt->until_stop = (opt->pondering || std::strstr(text, "infinite")) ? 1 : 0;
    // Every limit of the line applies at once, the first reached ends the
    // search; a depth, node or mate limit without a clock is searched without one.
    const bool clock_given = has_time || has_movetime;
    const bool limit_given = has_depth || opt->max_nodes != 0 || opt->mate_limit > 0;
    opt->infinite = (opt->until_stop || (limit_given && !clock_given)) ? 1 : 0;
    read_searchmoves(text);
}

void uci() {
    print_id();
    opt->mode = protocol_t::uci;
    move_set_notation(notation_t::uci);
    std::string line;
    for (;;) {
        if (!read_line(line)) uci_exit();
        const char *text = line.c_str();
        if (starts_with(text, "isready")) {
            std::printf("readyok\n");
        } else if (starts_with(text, "quit")) {
            uci_exit();
        } else if (starts_with(text, "position")) {
            set_position(text);
        } else if (starts_with(text, "ucinewgame")) {
            if (!board_from_fen(START_FEN)) std::printf("Illegal position (FEN) !\n");
        } else if (starts_with(text, "setoption")) {
            set_option(text);
        } else if (starts_with(text, "go")) {
            uci_go_limits(text);
            think();
        } else if (starts_with(text, "stop")) {
            si->stop = 1;
        }
    }
}
