#include "frontend/console.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "eval/eval.h"
#include "eval/wdl.h"
#include "nnue/evaluate.h"
#include "nnue/net.h"
#include "frontend/diagram.h"
#include "frontend/engine.h"
#include "frontend/game_result.h"
#include "frontend/input.h"
#include "frontend/options.h"
#include "frontend/search_input.h"
#include "frontend/uci.h"
#include "moves/evasion.h"
#include "moves/makemove.h"
#include "moves/perft.h"
#include "moves/san.h"
#include "position/chess960.h"
#include "position/position.h"
#include "search/bench.h"
#include "search/strength.h"
#include "search/tablebase.h"
#include "search/tt.h"
#include "support/text.h"

namespace {

using words_t = std::vector<std::string>;

// The ranges of the numbers the commands take.
constexpr int64_t HASH_MIN_MB = TT_MIN_MB, HASH_MAX_MB = TT_MAX_MB;
constexpr int64_t MAX_SECONDS = 2000000;  // within the clock's signed 32-bit milliseconds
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
        "- threads <n> - searches with n threads, 1 (the default) to %d.\n"
        "- elo <n> | elo off - plays at a strength of about n Elo (%d to %d), or at full strength (the default).\n"
        "- eval - displays the static evaluation.\n"
        "- evalfile <file> | evalfile <built-in> - evaluates with the network of a file, or with the built-in one.\n"
        "- perft <depth> - counts the leaf nodes of the legal move tree at each depth up to the one given (0 to %lld).\n"
        "- divide <depth> - the same count for each legal move, depth 1 to %lld.\n"
        "- go perft <depth> - the count of each legal move as 'e2e4: 600', then 'Nodes searched: <total>'.\n"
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
        static_cast<long long>(HASH_MAX_MB), THREADS_MAX, STRENGTH_ELO_MIN, STRENGTH_ELO_MAX, static_cast<long long>(PERFT_MAX_DEPTH),
        static_cast<long long>(PERFT_MAX_DEPTH), static_cast<long long>(PERFT_MAX_DEPTH),
        static_cast<long long>(BENCH_MAX_DEPTH), BENCH_DEPTH);
}

// After each move of the console game: the diagram when asked for, and the
// result when the move ended the game.
void after_move(engine_t &engine, console_t &console) {
    if (console.show_board) std::printf("%s\n", board_diagram(engine.game).c_str());
    const game_result_t result = game_result(engine.game);
    if (result == game_result_t::none) return;
    std::printf("%s\n\n", game_result_text(result));
    console.game_over = true;
}

// A very long game keeps room in the undo history for the search, on every
// path that plays a move.
void keep_history_room(position_t &pos) {
    if (pos.hist_count > HIST_SIZE - HIST_SEARCH_RESERVE) board_trim_history(pos);
}

// The engine moves for the side to move. A line typed meanwhile, or the
// end of input, makes it move at once; lines typed before are only kept.
void engine_move(engine_t &engine, console_t &console) {
    position_t &game = engine.game;
    keep_history_room(game);
    console.engine_side = game.side;
    const search_options_t options = engine_search_options(engine, console.engine_side);
    search_control_t control;
    control.start(console.limits);
    const search_listener_t listener(engine.input, control, protocol_t::console, false, true);
    const uint32_t move = engine_search(engine, control, console.limits, options);
    if (move != 0 && make_if_legal(game, move)) after_move(engine, console);
}

// The move a typed line names, in coordinate notation or else in algebraic
// notation; 0, with the reason printed, when it names none.
uint32_t typed_move(position_t &pos, const char *line) {
    move_t typed;
    if (parse_move(pos, line, &typed)) return move_word(typed);
    uint32_t move = 0;
    switch (san_to_move(pos, line, &move)) {
        case san_status::found: return move;
        case san_status::not_san: std::printf("Unknown option: %s\n\n", line); break;
        case san_status::no_such_move: std::printf("Illegal move (no such move)\n\n"); break;
        case san_status::ambiguous: std::printf("Illegal move (ambiguous)\n\n"); break;
    }
    return 0;
}

// A typed move is played when it is legal, and the engine answers it unless
// the game has ended.
void user_move(engine_t &engine, console_t &console, const char *line) {
    const uint32_t move = typed_move(engine.game, line);
    if (move == 0) return;
    keep_history_room(engine.game);
    if (!make_if_legal(engine.game, move)) {
        std::printf("Illegal move\n\n");
        return;
    }
    after_move(engine, console);
    if (!console.game_over) engine_move(engine, console);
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

void say_depth_limit(const console_t &console) {
    if (console.limits.max_depth != 0) std::printf(", depth %d plies", console.limits.max_depth);
}

void hash_command(engine_t &engine, const words_t &words) {
    int64_t mb = 0;
    if (!number_argument(words, HASH_MIN_MB, HASH_MAX_MB, "a size in MB", &mb)) {
        std::printf("; it stays %llu MB\n\n", static_cast<unsigned long long>(engine.tt.bytes() >> 20));
        return;
    }
    engine_set_hash(engine, static_cast<int>(mb));
    std::printf("hash %llu MB\n\n", static_cast<unsigned long long>(engine.tt.bytes() >> 20));
}

void threads_command(engine_t &engine, const words_t &words) {
    int64_t count = 0;
    if (!number_argument(words, 1, THREADS_MAX, "a number of threads", &count)) {
        std::printf("; it stays %d\n\n", engine.settings.threads);
        return;
    }
    if (!engine_set_threads(engine, static_cast<int>(count))) std::printf("only %d threads could be started\n", engine.settings.threads);
    std::printf("threads %d\n\n", engine.settings.threads);
}

// sd: a depth with no clock.
void sd_command(console_t &console, const words_t &words) {
    int64_t depth = 0;
    if (!number_argument(words, 1, NO_LIMIT, "a depth", &depth)) {
        std::printf("; nothing changed\n\n");
        return;
    }
    console.limits.max_depth = static_cast<int32_t>(depth);
    console.limits.infinite = true;
    std::printf("search depth %d plies, no time limit\n\n", console.limits.max_depth);
}

// st: a fixed time a move, within any depth set before.
void st_command(console_t &console, const words_t &words) {
    int64_t seconds = 0;
    if (!number_argument(words, 1, MAX_SECONDS, "a time in seconds", &seconds)) {
        std::printf("; nothing changed\n\n");
        return;
    }
    console.limits.max_time = static_cast<int32_t>(seconds * 1000);
    console.limits.infinite = false;
    console.limits.fixed_time = true;
    std::printf("search time %lld s a move", static_cast<long long>(seconds));
    say_depth_limit(console);
    std::printf("\n\n");
}

// elo <n> limits the strength to about n Elo, elo off plays at full
// strength; either way, and for elo alone, the setting is shown.
void elo_command(settings_t &settings, const words_t &words) {
    if (words.size() == 2 && words[1] == "off") {
        settings.limit_strength = false;
    } else if (words.size() > 1) {
        int64_t elo = 0;
        if (!number_argument(words, STRENGTH_ELO_MIN, STRENGTH_ELO_MAX, "a rating", &elo)) {
            std::printf(" or off; it stays %s\n\n", settings.limit_strength ? std::to_string(settings.elo).c_str() : "off");
            return;
        }
        settings.elo = static_cast<int>(elo);
        settings.limit_strength = true;
    }
    if (settings.limit_strength) std::printf("elo %d\n\n", settings.elo);
    else std::printf("elo off\n\n");
}

void board_command(engine_t &engine, console_t &console, const words_t &words) {
    if (words.size() == 1) {
        std::printf("\n%s\n", board_diagram(engine.game).c_str());
    } else if (words.size() == 2 && (words[1] == "on" || words[1] == "off")) {
        console.show_board = words[1] == "on";
        std::printf("board %s\n\n", console.show_board ? "on" : "off");
    } else {
        std::printf("board takes on or off, or nothing to show the board\n\n");
    }
}

// perft, divide and pawndiv, with the depth checked here.
void perft_family(position_t &pos, const words_t &words, int64_t low, void (*command)(position_t &, const char *)) {
    int64_t depth = 0;
    if (!number_argument(words, low, PERFT_MAX_DEPTH, "a depth", &depth)) {
        std::printf("\n\n");
        return;
    }
    command(pos, (words[0] + " " + std::to_string(depth)).c_str());
}

void bench_console_command(engine_t &engine, const words_t &words) {
    int64_t depth = BENCH_DEPTH;
    if (words.size() > 1 && !number_argument(words, 1, BENCH_MAX_DEPTH, "a depth", &depth)) {
        std::printf("\n\n");
        return;
    }
    bench_command(*engine.worker, engine.tt, engine_search_options(engine), std::to_string(depth).c_str());
}

// epdtest <file>: a file that cannot be read is named with the reason.
void epdtest_console_command(position_t &pos, const char *line) {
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
    epdtest_command(pos, ("epdtest " + name).c_str());
}

// new960 [n]: the Chess960 start position of array n, or of a random one.
void new960_command(position_t &game, console_t &console, const words_t &words) {
    int64_t n = 0;
    if (words.size() == 1) {
        n = std::random_device{}() % CHESS960_ARRAYS;
    } else if (!number_argument(words, 0, CHESS960_ARRAYS - 1, "an array number", &n)) {
        std::printf("; the position stays\n\n");
        return;
    }
    board_from_fen(game, chess960_start_fen(static_cast<int>(n), static_cast<int>(n)).c_str());
    console.game_over = false;
    std::printf("Chess960 start position %lld: %s\n\n", static_cast<long long>(n),
                chess960_array(static_cast<int>(n)).c_str());
}

// The words a UCI conversation begins with that the console has no
// command for: an interface that sends them before uci is served in UCI.
bool starts_uci_conversation(const std::string &command) {
    return command == "isready" || command == "setoption" || command == "ucinewgame" || command == "position";
}

}  // namespace

command_result_t console_command(engine_t &engine, console_t &console, const char *line) {
    using enum command_result_t;
    const words_t words = words_of(line);
    if (words.empty()) return done;
    const std::string &command = words[0];
    position_t &game = engine.game;
    // Commands that take nothing more: a line with more words is none of them.
    const auto alone = [&words, &command](const char *name) { return command == name && words.size() == 1; };

    if (alone("uci")) {
        uci(engine);
        return quit;
    }
    if (starts_uci_conversation(command)) {
        uci(engine, line);
        return quit;
    }
    if (alone("quit")) return quit;
    if (alone("help")) {
        print_help();
    } else if (alone("version")) {
        std::printf("%s %s\n\n", ENGINE_NAME, ENGINE_VERSION);
    } else if (alone("go")) {
        engine_move(engine, console);
    } else if (command == "go" && words.size() >= 2 && words[1] == "perft") {
        // The divided count in the form testers read, as UCI prints it.
        const words_t rest(words.begin() + 1, words.end());
        int64_t depth = 0;
        if (number_argument(rest, 0, PERFT_MAX_DEPTH, "a depth", &depth)) uci_perft(game, static_cast<int>(depth), false);
        else std::printf("\n\n");
    } else if (alone("undo")) {
        move_undo(game);
        console.game_over = false;
    } else if (alone("new")) {
        board_from_fen(game, START_FEN);
        console.game_over = false;
    } else if (command == "new960") {
        new960_command(game, console, words);
    } else if (command == "board" || alone("d")) {
        board_command(engine, console, words);
    } else if (command == "elo") {
        elo_command(engine.settings, words);
    } else if (command == "hash") {
        hash_command(engine, words);
    } else if (command == "threads") {
        threads_command(engine, words);
    } else if (command == "sd") {
        sd_command(console, words);
    } else if (command == "st") {
        st_command(console, words);
    } else if (command == "bench") {
        bench_console_command(engine, words);
    } else if (command == "tb") {
        tb_console_command(engine.tablebases, engine.tt, after_first_word(line));
    } else if (command == "epdtest") {
        epdtest_console_command(game, line);
    } else if (command == "perft") {
        perft_family(game, words, 0, perft_command);
    } else if (command == "divide") {
        perft_family(game, words, 1, divide_command);
    } else if (command == "pawndiv") {
        perft_family(game, words, 1, pawndiv_command);
    } else if (alone("getfen")) {
        char fen[256];
        board_to_fen(game, fen);
        std::printf("\n%s\n\n", fen);
    } else if (command == "setboard") {
        if (!board_from_fen(game, after_first_word(line))) std::printf("Illegal position (FEN) !\n");
        else console.game_over = false;
    } else if (command == "evalfile" && words.size() >= 2) {
        std::string path = after_first_word(line), message;
        while (!path.empty() && std::isspace(static_cast<unsigned char>(path.back()))) path.pop_back();
        net_use_file(path, message);
        std::printf("%s\n", message.c_str());
    } else if (alone("eval")) {
        // The normalised score, and the chances of the side to move.
        const int score = nnue_evaluate(game);
        float value = static_cast<float>(normalised_score(score)) / 100.0f;
        if (score != 0 && console.engine_side == 1) value = -value;
        std::printf(" %.2f \n", value);
        const wdl_t w = wdl_of_score(score, wdl_material(game));
        std::printf(" wdl %d %d %d\n", w.win, w.draw, w.loss);
        tb_print_eval(engine.tablebases, game);
    } else {
        return not_command;
    }
    return done;
}

void console_loop(engine_t &engine, console_t &console) {
    std::string line;
    while (engine.input.read_line(line)) {
        const command_result_t result = console_command(engine, console, line.c_str());
        if (result == command_result_t::quit) return;
        if (result == command_result_t::not_command) user_move(engine, console, line.c_str());
    }
}
