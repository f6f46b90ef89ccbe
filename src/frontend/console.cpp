#include "frontend/console.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "eval/eval.h"
#include "eval/wdl.h"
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
#include "position/chess960.h"
#include "search/bench.h"
#include "search/strength.h"
#include "search/tablebase.h"
#include "search/think.h"
#include "search/tt.h"
#include "support/text.h"

namespace {

using words_t = std::vector<std::string>;

// The ranges of the numbers the commands take.
constexpr int64_t HASH_MIN_MB = 8, HASH_MAX_MB = 1024;
constexpr int64_t MAX_SECONDS = 2000000;  // within the clock's signed 32-bit milliseconds
constexpr int64_t PERFT_MAX_DEPTH = 20;   // far beyond any count that ends, within the undo history
constexpr int64_t BENCH_MAX_DEPTH = 30;
constexpr int64_t NO_LIMIT = INT32_MAX;

// The note on the default time is that of the options' start-up values: a
// soft budget of 30 s, of which an iteration may begin within 80/128, and a
// hard limit of 50 s.
void print_help() {
    std::printf(
        "\n%s chess engine\nwritten by %s\n\nConsole mode commands:\n"
        "----------------------------\n"
        "- uci - enters UCI mode.\n"
        "- help - this list.\n"
        "- version - displays the name and version.\n"
        "- quit - ends the program.\n"
        "- new - sets up the start position for a new game.\n"
        "- new960 [n] - sets up the Chess960 start position of array n (0 to 959, 518 the standard one), a random one without n.\n"
        "- setboard <fen> - sets the position from a FEN string.\n"
        "- getfen - displays the FEN string corresponding to the current position.\n"
        "- board (or d) - displays the board, the side to move, castling, en passant and the FEN.\n"
        "- board on | board off - displays the board after every move, or not (the default).\n"
        "- go - makes the engine move for the side to move.\n"
        "- undo - takes back the last half-move.\n"
        "- sd <depth> - searches to a depth of 1 or more plies, with no time limit.\n"
        "- st <seconds> - searches for a fixed time per move, 1 to %lld seconds.\n"
        "- hash <MB> - sets the hash table size, %lld to %lld MB.\n"
        "- elo <n> | elo off - plays at a strength of about n Elo (%d to %d), or at full strength (the default).\n"
        "- eval - displays the static evaluation.\n"
        "- perft <depth> - counts the leaf nodes of the legal move tree at each depth up to the one given (0 to %lld).\n"
        "- divide <depth> - the same count for each legal move, depth 1 to %lld.\n"
        "- pawndiv <depth> - divide with statistics of the perft table's pawn keys, depth 1 to %lld.\n"
        "- epdtest <file> - checks the perft counts of every position of an EPD file.\n"
        "- bench [depth] - searches a fixed set of positions (depth 1 to %lld, %d by default); prints the nodes and speed.\n"
        "- tb <folder> | tb off | tb - loads Syzygy tablebases from a folder, switches them off, or tells what is loaded.\n"
        "note: moves are typed in coordinate notation ('e2e4', 'e7e8q' or 'e7e8Q', 'e1g1' for castling)\n"
        "note: or in standard algebraic notation ('Nf3' 'exd5' 'O-O' 'e8=Q' 'Nbd2'); O-O and O-O-O castle in Chess960 too.\n"
        "note: a line typed while the engine thinks makes it move at once; the line is then carried out.\n"
        "note: by default a search begins no new iteration after about 19 seconds and stops at 50 seconds.\n"
        "note: perft, divide, pawndiv and epdtest use a table of their own of 32 MB.\n\n",
        ENGINE_NAME, ENGINE_AUTHOR, static_cast<long long>(MAX_SECONDS), static_cast<long long>(HASH_MIN_MB),
        static_cast<long long>(HASH_MAX_MB), STRENGTH_ELO_MIN, STRENGTH_ELO_MAX, static_cast<long long>(PERFT_MAX_DEPTH),
        static_cast<long long>(PERFT_MAX_DEPTH), static_cast<long long>(PERFT_MAX_DEPTH),
        static_cast<long long>(BENCH_MAX_DEPTH), BENCH_DEPTH);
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

// The engine moves for the side to move. A line typed meanwhile, or the
// end of input, makes it move at once; lines typed before are only kept.
void engine_move() {
    keep_history_room();
    opt->engine_side = board->side;
    const int side = board->side;
    input_mark();
    opt->stop_on_input = 1;
    think();
    opt->stop_on_input = 0;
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

// The one number a command takes, words[1], within low..high (NO_LIMIT as
// high: low or more, larger numbers taken as NO_LIMIT); false, with a
// message naming the range, when there is none, it is outside the range or
// more words follow.
bool number_argument(const words_t &words, int64_t low, int64_t high, const char *what, int64_t *value) {
    if (words.size() == 2 && whole_integer(words[1], value) && *value >= low) {
        if (high == NO_LIMIT && *value > high) *value = high;
        if (*value <= high) return true;
    }
    if (high == NO_LIMIT) std::printf("%s needs %s of %lld or more", words[0].c_str(), what, static_cast<long long>(low));
    else std::printf("%s needs %s from %lld to %lld", words[0].c_str(), what, static_cast<long long>(low), static_cast<long long>(high));
    return false;
}

void say_depth_limit() {
    if (opt->max_depth != 0) std::printf(", depth %d plies", opt->max_depth);
}

void hash_command(const words_t &words) {
    int64_t mb = 0;
    if (!number_argument(words, HASH_MIN_MB, HASH_MAX_MB, "a size in MB", &mb)) {
        std::printf("; it stays %llu MB\n\n", static_cast<unsigned long long>(opt->tt_bytes >> 20));
        return;
    }
    tt_init(static_cast<int>(mb));
    std::printf("hash %llu MB\n\n", static_cast<unsigned long long>(opt->tt_bytes >> 20));
}

// sd: a depth with no clock.
void sd_command(const words_t &words) {
    int64_t depth = 0;
    if (!number_argument(words, 1, NO_LIMIT, "a depth", &depth)) {
        std::printf("; nothing changed\n\n");
        return;
    }
    opt->max_depth = static_cast<int32_t>(depth);
    opt->infinite = 1;
    std::printf("search depth %d plies, no time limit\n\n", opt->max_depth);
}

// st: a fixed time a move, within any depth set before.
void st_command(const words_t &words) {
    int64_t seconds = 0;
    if (!number_argument(words, 1, MAX_SECONDS, "a time in seconds", &seconds)) {
        std::printf("; nothing changed\n\n");
        return;
    }
    opt->max_time = static_cast<int32_t>(seconds * 1000);
    opt->infinite = 0;
    opt->fixed_time = 1;
    std::printf("search time %lld s a move", static_cast<long long>(seconds));
    say_depth_limit();
    std::printf("\n\n");
}

// elo <n> limits the strength to about n Elo, elo off plays at full
// strength; either way, and for elo alone, the setting is shown.
void elo_command(const words_t &words) {
    if (words.size() == 2 && words[1] == "off") {
        strength_set_limit(false);
    } else if (words.size() > 1) {
        int64_t elo = 0;
        if (!number_argument(words, STRENGTH_ELO_MIN, STRENGTH_ELO_MAX, "a rating", &elo)) {
            std::printf(" or off; it stays %s\n\n", strength_limited() ? std::to_string(strength_elo()).c_str() : "off");
            return;
        }
        strength_set_elo(static_cast<int>(elo));
        strength_set_limit(true);
    }
    if (strength_limited()) std::printf("elo %d\n\n", strength_elo());
    else std::printf("elo off\n\n");
}

void board_command(const words_t &words) {
    if (words.size() == 1) {
        std::printf("\n%s\n", board_diagram().c_str());
    } else if (words.size() == 2 && (words[1] == "on" || words[1] == "off")) {
        show_board = words[1] == "on";
        std::printf("board %s\n\n", show_board ? "on" : "off");
    } else {
        std::printf("board takes on or off, or nothing to show the board\n\n");
    }
}

// perft, divide and pawndiv, with the depth checked here.
void perft_family(const words_t &words, int64_t low, void (*command)(const char *)) {
    int64_t depth = 0;
    if (!number_argument(words, low, PERFT_MAX_DEPTH, "a depth", &depth)) {
        std::printf("\n\n");
        return;
    }
    command((words[0] + " " + std::to_string(depth)).c_str());
}

void bench_console_command(const words_t &words) {
    int64_t depth = BENCH_DEPTH;
    if (words.size() > 1 && !number_argument(words, 1, BENCH_MAX_DEPTH, "a depth", &depth)) {
        std::printf("\n\n");
        return;
    }
    bench_command(std::to_string(depth).c_str());
}

// epdtest <file>: a file that cannot be read is named with the reason.
void epdtest_console_command(const char *line) {
    std::string name = after_first_word(line);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    if (name.empty()) {
        std::printf("epdtest needs the name of an EPD file\n\n");
        return;
    }
    struct stat st {};
    std::FILE *file = nullptr;
    if (stat(name.c_str(), &st) != 0 || (!S_ISDIR(st.st_mode) && (file = std::fopen(name.c_str(), "r")) == nullptr)) {
        std::printf("epdtest: %s: %s\n\n", name.c_str(), std::strerror(errno));
        return;
    }
    if (file != nullptr) std::fclose(file);
    if (S_ISDIR(st.st_mode)) {
        std::printf("epdtest: %s is a folder, not an EPD file\n\n", name.c_str());
        return;
    }
    epdtest_command(("epdtest " + name).c_str());
}

// new960 [n]: the Chess960 start position of array n, or of a random one.
void new960_command(const words_t &words) {
    int64_t n = 0;
    if (words.size() == 1) {
        n = std::random_device{}() % CHESS960_ARRAYS;
    } else if (!number_argument(words, 0, CHESS960_ARRAYS - 1, "an array number", &n)) {
        std::printf("; the position stays\n\n");
        return;
    }
    board_from_fen(chess960_start_fen(static_cast<int>(n), static_cast<int>(n)).c_str());
    game_over = false;
    std::printf("Chess960 start position %lld: %s\n\n", static_cast<long long>(n),
                chess960_array(static_cast<int>(n)).c_str());
}

// The words a UCI conversation begins with that the console has no
// command for: an interface that sends them before uci is served in UCI.
bool starts_uci_conversation(const std::string &command) {
    return command == "isready" || command == "setoption" || command == "ucinewgame" || command == "position";
}

}  // namespace

bool parse_input(const char *line) {
    const words_t words = words_of(line);
    if (words.empty()) return true;
    const std::string &command = words[0];
    // Commands that take nothing more: a line with more words is none of them.
    const auto alone = [&words, &command](const char *name) { return command == name && words.size() == 1; };

    if (alone("uci")) uci();
    if (starts_uci_conversation(command)) uci(line);
    if (alone("quit")) uci_exit();
    if (alone("help")) {
        print_help();
    } else if (alone("version")) {
        std::printf("%s %s\n\n", ENGINE_NAME, ENGINE_VERSION);
    } else if (alone("go")) {
        engine_move();
    } else if (alone("undo")) {
        move_undo();
        game_over = false;
    } else if (alone("new")) {
        board_from_fen(START_FEN);
        game_over = false;
    } else if (command == "new960") {
        new960_command(words);
    } else if (command == "board" || alone("d")) {
        board_command(words);
    } else if (command == "elo") {
        elo_command(words);
    } else if (command == "hash") {
        hash_command(words);
    } else if (command == "sd") {
        sd_command(words);
    } else if (command == "st") {
        st_command(words);
    } else if (command == "bench") {
        bench_console_command(words);
    } else if (command == "tb") {
        tb_console_command(after_first_word(line));
    } else if (command == "epdtest") {
        epdtest_console_command(line);
    } else if (command == "perft") {
        perft_family(words, 0, perft_command);
    } else if (command == "divide") {
        perft_family(words, 1, divide_command);
    } else if (command == "pawndiv") {
        perft_family(words, 1, pawndiv_command);
    } else if (alone("getfen")) {
        char fen[256];
        board_to_fen(fen);
        std::printf("\n%s\n\n", fen);
    } else if (command == "setboard") {
        if (!board_from_fen(after_first_word(line))) std::printf("Illegal position (FEN) !\n");
        else game_over = false;
    } else if (alone("eval")) {
        // The normalised score, and the chances of the side to move.
        const int score = static_eval();
        float value = static_cast<float>(normalised_score(score)) / 100.0f;
        if (score != 0 && opt->engine_side == 1) value = -value;
        std::printf(" %.2f \n", value);
        const wdl_t w = wdl_of_score(score, wdl_material(board_));
        std::printf(" wdl %d %d %d\n", w.win, w.draw, w.loss);
        tb_print_eval();
    } else {
        return false;
    }
    return true;
}

void console_loop() {
    std::string line;
    for (;;) {
        if (!read_line(line)) uci_exit();
        if (parse_input(line.c_str())) continue;
        user_move(line.c_str());
    }
}
