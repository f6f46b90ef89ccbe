#include "frontend/console.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "eval/eval.h"
#include "frontend/diagram.h"
#include "frontend/game_result.h"
#include "frontend/input.h"
#include "frontend/options.h"
#include "frontend/poll.h"
#include "frontend/uci.h"
#include "moves/evasion.h"
#include "moves/makemove.h"
#include "moves/perft.h"
#include "moves/san.h"
#include "position/board.h"
#include "search/bench.h"
#include "search/strength.h"
#include "search/tablebase.h"
#include "search/think.h"
#include "search/tt.h"
#include "support/text.h"

namespace {

void print_help() {
    std::printf(
        "\nQuoll chess engine\nwritten by Zarvek\n\nConsole mode commands:\n"
        "----------------------------\n"
        "- uci - entering uci mode.\n"
        "- hash <size> - determines the hash size in MB.(min. 8MB, max. 1024MB)\n"
        "- quit - exit(0);\n"
        "- go - force engine to start searching.\n"
        "- undo - undo the last move.\n"
        "- new - new game.\n"
        "- perft <depth> - performance test.\n"
        "- divide <depth> - divided perft.\n"
        "- setboard <fen> - sets the position from FEN string\n"
        "- getfen - display the FEN string, coresponding to the current pos.\n"
        "- sd <depth> - maximum search depth (time given is suppressed)\n"
        "- st <time> - maximum time per move (seconds)\n"
        "- version - displays current version.\n"
        "- board (or d) - displays the board, the side to move, castling, en passant and the FEN.\n"
        "- board on | board off - displays the board after every move, or not (the default).\n"
        "- elo <n> | elo off - plays at a strength of about n Elo (1000 to 2000), or at full strength (the default).\n"
        "note: the moves are parsed in algebratic notation ('e2e4' 'e7e8q || e7e8Q', 'e1g1' instead of 'O-O')\n"
        "note: standard algebraic notation is read too ('Nf3' 'exd5' 'O-O' 'e8=Q' 'Nbd2').\n"
        "note: the default initial time per move is 50 sec.\n"
        "note: perft and divide are using another hash table with constant size of 25MB.\n\n");
}

// The number after a command word, or nullptr when no digit follows the blanks.
const char *number_after(const char *line, std::size_t position) {
    const char *s = text_at(line, position);
    while (*s == ' ') ++s;
    return (*s >= '0' && *s <= '9') ? s : nullptr;
}

bool show_board = false;  // board on: the diagram after every move
bool game_over = false;   // a result was announced: the engine answers no more moves

// After each move of the console game: the diagram when asked for, and the
// result when the move ended the game.
void after_move() {
    if (show_board) std::printf("%s\n", board_diagram().c_str());
    const game_result_t result = game_result();
    if (result == game_result_t::none) return;
    std::printf("%s\n\n", game_result_text(result));
    game_over = true;
}

// A very long game keeps room in the undo history for the search, on every
// path that plays a move.
void keep_history_room() {
    if (board->hist_count > HIST_SIZE - HIST_SEARCH_RESERVE) board_trim_history();
}

// The engine moves for the side to move.
void engine_move() {
    keep_history_room();
    opt->engine_side = board->side;
    const int side = board->side;
    think();
    if (board->side != side) after_move();
}

// The move a typed line names, in coordinate notation or else in algebraic
// notation; 0, with the reason printed, when it names none.
uint32_t typed_move(const char *line) {
    move_t typed;
    if (parse_move(line, &typed)) return move_word(typed);
    uint32_t move = 0;
    switch (san_to_move(line, &move)) {
        case san_status::found: return move;
        case san_status::not_san: std::printf("Unknown option: %s\n\n", line); break;
        case san_status::no_such_move: std::printf("Illegal move (no such move)\n\n"); break;
        case san_status::ambiguous: std::printf("Illegal move (ambiguous)\n\n"); break;
    }
    return 0;
}

// A typed move is played when it is legal, and the engine answers it unless
// the game has ended.
void user_move(const char *line) {
    const uint32_t move = typed_move(line);
    if (move == 0) return;
    keep_history_room();
    if (!make_if_legal(move)) {
        std::printf("Illegal move\n\n");
        return;
    }
    after_move();
    if (!game_over) engine_move();
}

// elo <n> limits the strength to about n Elo (clamped to the scale), elo off
// plays at full strength; either way, and for elo alone, the setting is shown.
void elo_command(const char *args) {
    const char *s = skip_space(args);
    if (std::strcmp(s, "off") == 0) {
        strength_set_limit(false);
    } else if (*s >= '0' && *s <= '9') {
        const int64_t elo = read_integer(s);
        strength_set_elo(elo > STRENGTH_ELO_MAX ? STRENGTH_ELO_MAX : static_cast<int>(elo));
        strength_set_limit(true);
    } else if (*s != '\0') {
        std::printf("Unknown option: elo %s\n\n", s);
        return;
    }
    if (strength_limited()) std::printf("elo %d\n\n", strength_elo());
    else std::printf("elo off\n\n");
}

}  // namespace

bool parse_input(const char *line) {
    const auto is = [line](const char *word) { return std::strcmp(line, word) == 0; };
    const auto has = [line](const char *word) { return std::strstr(line, word) != nullptr; };

    if (line[0] == '\0') return true;
    if (is("uci")) uci();
    if (starts_with(line, "hash")) {
        tt_init(read_int(text_at(line, 5)));
        return true;
    }
    if (is("help")) {
        print_help();
        return true;
    }
    if (is("version")) {
        std::printf("%s %s\n\n", ENGINE_NAME, ENGINE_VERSION);
        return true;
    }
    if (is("quit")) uci_exit();
    if (is("go")) {
        engine_move();
        return true;
    }
    if (is("undo")) {
        move_undo();
        game_over = false;
        return true;
    }
    if (is("new")) {
        board_from_fen(START_FEN);
        game_over = false;
        return true;
    }
    if (is("board") || is("d")) {
        std::printf("\n%s\n", board_diagram().c_str());
        return true;
    }
    if (is("board on") || is("board off")) {
        show_board = is("board on");
        return true;
    }
    if (is("elo") || starts_with(line, "elo ")) {
        elo_command(text_at(line, 3));
        return true;
    }
    if (starts_with(line, "bench")) {
        bench_command(text_at(line, 5));
        return true;
    }
    if (is("tb") || starts_with(line, "tb ")) {
        tb_console_command(text_at(line, 2));
        return true;
    }
    if (starts_with(line, "epdtest")) {
        epdtest_command(line);
        return true;
    }
    if (has("perft")) {
        perft_command(line);
        return true;
    }
    if (has("divide")) {
        divide_command(line);
        return true;
    }
    if (has("pawndiv")) {
        pawndiv_command(line);
        return true;
    }
    if (is("getfen")) {
        char fen[256];
        board_to_fen(fen);
        std::printf("\n%s\n\n", fen);
        return true;
    }
    if (has("setboard")) {
        const char *fen = text_at(line, 9);
        while (*fen == ' ') ++fen;
        if (!board_from_fen(fen)) std::printf("Illegal position (FEN) !\n");
        else game_over = false;
        return true;
    }
    if (has("sd")) {
        if (const char *n = number_after(line, 3)) {
            opt->max_depth = read_int(n);
            opt->infinite = 1;
        }
        return true;
    }
    if (has("st")) {
        if (const char *n = number_after(line, 3)) {
            const int64_t seconds = read_integer(n);
            // Keep the limit inside the clock's signed 32-bit milliseconds.
            opt->max_time = static_cast<int32_t>(seconds > 2000000 ? 2000000000 : seconds * 1000);
            opt->infinite = 0;
            opt->fixed_time = 1;
        }
        return true;
    }
    if (is("eval")) {
        const int score = static_eval();
        float value = static_cast<float>(score) / 100.0f;
        if (score != 0 && opt->engine_side == 1) value = -value;
        std::printf(" %.2f \n", value);
        tb_print_eval();
        return true;
    }
    return false;
}

void console_loop() {
    std::string line;
    for (;;) {
        if (!read_line(line)) uci_exit();
        if (line.empty()) continue;
        if (parse_input(line.c_str())) continue;
        user_move(line.c_str());
    }
}
