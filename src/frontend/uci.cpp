#include "frontend/uci.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "book/book.h"
#include "frontend/input.h"
#include "frontend/options.h"
#include "frontend/poll.h"
#include "moves/evasion.h"
#include "moves/move.h"
#include "position/board.h"
#include "search/searchinfo.h"
#include "search/tablebase.h"
#include "search/think.h"
#include "search/tt.h"
#include "support/text.h"

namespace {

// Time the interface and the pipes need to pass a move on: the hard limit
// always leaves this much of the clock.
constexpr int LATENCY_MARGIN_MS = 50;

// The number after a keyword of the go line and one blank; 0 when absent.
int64_t keyword_number(const char *text, const char *keyword, bool *found = nullptr) {
    const char *at = std::strstr(text, keyword);
    if (found) *found = at != nullptr;
    if (at == nullptr) return 0;
    return read_integer(text_at(at, std::strlen(keyword) + 1));
}

int clamp_ms(int64_t v) {
    return v > 2000000000 ? 2000000000 : v < -2000000000 ? -2000000000 : static_cast<int>(v);
}

void print_id() {
    std::printf("id name %s %s\n", "Quoll", "0.3.1 XR");
    std::printf("id author Zarvek\n");
    std::printf("option name Hash type spin default 32 min 8 max 1024\n");
    std::printf("option name Reset Timer On Ponderhit type check default false\n");
    std::printf("option name OwnBook type check default true\n");
    std::printf("option name Ponder type check default false\n");
    tb_print_uci_options();
    std::printf("uciok\n");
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
        set = board_from_fen(text_at(fen, 4));
    }
    if (set && moves) uci_play_moves(text_at(moves, 6));
}

// setoption name <name> [value <value>]: the name and the value go to the
// handlers of the named options.
void set_named_option(const char *line) {
    std::string name = skip_space(text_at(line, 15));
    std::string value;
    if (const std::size_t at = name.find(" value"); at != std::string::npos) {
        value = skip_space(name.c_str() + at + 6);
        name.erase(at);
    }
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
    tb_set_option(name.c_str(), value.c_str());
}

void apply_option_texts(const char *line) {
    if (const char *at = std::strstr(line, "Reset Timer On Ponderhit")) {
        const char *value = text_at(at, 25);
        if (starts_with(value, "value true")) opt->reset_timer = 1;
        else if (starts_with(value, "value false")) opt->reset_timer = 0;
    }
    if (const char *at = std::strstr(line, "OwnBook")) {
        const char *value = text_at(at, 8);
        if (starts_with(value, "value true")) book_open();
        else if (starts_with(value, "value false")) book_close();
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
        for (; *s != '\0' && !std::isspace(static_cast<unsigned char>(*s)); ++s)
            if (n < sizeof token - 1) token[n++] = *s;  // longer tokens are cut, never overrun
        // Long games must not run out of undo history.
        if (board->hist_count > HIST_SIZE - HIST_SEARCH_RESERVE) board_trim_history();
        move_t move;
        parse_move(token, &move);
        if (!make_if_legal(move_word(move))) return;
    }
}

void uci_go_limits(const char *line) {
    const char *text = text_at(line, 3);
    opt->max_depth = 50;
    opt->until_stop = 0;
    const int64_t nodes = keyword_number(text, "nodes");
    opt->max_nodes = nodes > 0 ? static_cast<uint64_t>(nodes) : 0;
    opt->mate_limit = clamp_ms(keyword_number(text, "mate"));
    bool has_depth = false;
    const int64_t depth = keyword_number(text, "depth", &has_depth);
    if (has_depth) {
        opt->max_depth = clamp_ms(depth);
        opt->infinite = 1;
        return;
    }
    opt->fixed_time = 0;
    const int64_t wtime = keyword_number(text, "wtime"), btime = keyword_number(text, "btime");
    const int64_t winc = keyword_number(text, "winc"), binc = keyword_number(text, "binc");
    const int64_t togo = keyword_number(text, "movestogo"), movetime = keyword_number(text, "movetime");
    const int64_t t = board->side == WHITE ? wtime : btime;
    const int64_t inc = board->side == WHITE ? winc : binc;
    opt->infinite = (std::strstr(text, "infinite") || std::strstr(text, "ponder")) ? 1 : 0;
    opt->until_stop = opt->infinite;
    // A node or mate limit without a clock is the only limit of the search.
    if ((opt->max_nodes != 0 || opt->mate_limit > 0) && t == 0 && movetime == 0) opt->infinite = 1;

    int64_t soft = opt->soft_time, hard;
    if (movetime != 0) {
        opt->fixed_time = 1;
        hard = movetime > 3999 ? movetime - 100 : movetime - movetime / 40;
    } else if (togo == 0) {
        if (inc != 0) {
            soft = t / 30 + inc;
            hard = t / 4 > inc - 100 ? t / 4 : inc - 100;
        } else {
            soft = t / 40;
            hard = t / 8;
        }
    } else if (togo == 1) {
        soft = t / 2;
        hard = t / 2 < t - 500 ? t / 2 : t - 500;
    } else if (inc != 0) {
        soft = t / (togo < 30 ? togo : 30) + inc;
        hard = inc + (t / 3 < (4 * t) / togo ? t / 3 : (4 * t) / togo);
    } else {
        soft = t / (togo < 20 ? togo : 20);
        hard = (4 * t) / togo < t / 3 ? (4 * t) / togo : t / 3;
    }
    if (movetime == 0 && t > 0) {
        // Never plan to use the whole clock: the answer must arrive before it runs out.
        const int64_t margin = t >= 10 * LATENCY_MARGIN_MS ? LATENCY_MARGIN_MS : t / 10;
        if (hard > t - margin) hard = t - margin;
        if (soft > hard) soft = hard;
    }
    opt->soft_time = clamp_ms(soft);
    opt->max_time = clamp_ms(hard);
}

void uci() {
    print_id();
    opt->mode = 1;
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
        } else if (starts_with(text, "setoption name Hash value")) {
            tt_init(read_int(text_at(text, 26)));
        } else if (starts_with(text, "setoption name ")) {
            set_named_option(text);
        } else if (starts_with(text, "go")) {
            uci_go_limits(text);
            think();
        } else if (starts_with(text, "stop")) {
            si->stop = 1;
        }
        apply_option_texts(text);
    }
}
