#include "frontend/console.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "eval/wdl.h"
#include "nnue/evaluate.h"
#include "nnue/net.h"
#include "frontend/diagram.h"
#include "frontend/engine.h"
#include "frontend/game_result.h"
#include "frontend/genfens.h"
#include "frontend/input.h"
#include "frontend/options.h"
#include "frontend/pgn.h"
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
#include "tablebase/tablebase.h"
#include "search/timeman.h"
#include "search/tt.h"
#include "support/text.h"

namespace {

using words_t = std::vector<std::string>;

// The ranges of the numbers the commands take.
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
        "- hint - shows the move the engine would play, without playing it.\n"
        "- analyze (or analyse) - searches the position without end, showing its lines, until any line is typed.\n"
        "- undo - takes back the last half-move.\n"
        "- moves - displays the game so far in algebraic notation, numbered.\n"
        "- resign - resigns the game for the side to move.\n"
        "- savepgn <file> - writes the game with its tags and result to a PGN file.\n"
        "- loadpgn <file> - reads the first game of a PGN file and goes on from its last position.\n"
        "- sd <depth> - searches to a depth of 1 or more plies, with no time limit.\n"
        "- st <seconds> - searches for a fixed time per move, 1 to %lld seconds.\n"
        "- level <moves> <minutes> [<increment>] | level off - a clock of moves per control (0 for the whole game) and its time\n"
        "  (5 or 1:30), plus an increment in seconds; both clocks are shown after each move, and a loss on time ends the game.\n"
        "- time <minutes> [<increment>] | time off - a clock of time plus increment for the whole game, as level 0 does.\n",
        ENGINE_NAME, ENGINE_AUTHOR, static_cast<long long>(MAX_SECONDS));
    for (const char *command : {"hash", "threads", "elo"}) option_print_help(command);
    std::printf("- eval - displays the static evaluation for White.\n");
    option_print_help("evalfile");
    std::printf(
        "- perft <depth> - counts the leaf nodes of the legal move tree at each depth up to the one given (0 to %lld).\n"
        "- divide <depth> - the same count for each legal move, depth 1 to %lld.\n"
        "- go perft <depth> - the count of each legal move as 'e2e4: 600', then 'Nodes searched: <total>'.\n"
        "- pawndiv <depth> - divide with statistics of the perft table's pawn keys, depth 1 to %lld.\n"
        "- epdtest <file> - checks the perft counts of every position of an EPD file.\n"
        "- bench [depth] - searches a fixed set of positions (depth 1 to %lld, %d by default); prints the nodes and speed.\n",
        static_cast<long long>(PERFT_MAX_DEPTH), static_cast<long long>(PERFT_MAX_DEPTH),
        static_cast<long long>(PERFT_MAX_DEPTH), static_cast<long long>(BENCH_MAX_DEPTH), BENCH_DEPTH);
    option_print_help("tb");
    std::printf(
        "- genfens N [seed S] [book None|<file.epd>] - prints N random playable positions as 'info string genfens <FEN>'.\n"
        "note: moves are typed in coordinate notation ('e2e4', 'e7e8q' or 'e7e8Q', 'e1g1' for castling)\n"
        "note: or in standard algebraic notation ('Nf3' 'exd5' 'O-O' 'e8=Q' 'Nbd2'); O-O and O-O-O castle in Chess960 too.\n"
        "note: a line typed while the engine thinks makes it move at once; the line is then carried out.\n"
        "note: scores are shown for White: 0.35 a third of a pawn up, #5 White mates in 5, #-3 Black mates in 3.\n"
        "note: by default a search begins no new iteration after about 19 seconds and stops at 50 seconds.\n"
        "note: perft, divide, pawndiv and epdtest use a table of their own of 32 MB.\n\n");
}

std::string trimmed_argument(const char *line) {
    std::string text = after_first_word(line);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    return text;
}

// A result that ends the game: kept in the record and announced.
void announce_result(console_t &console, const std::string &result) {
    console.record.result = result;
    std::printf("%s\n\n", result.c_str());
}

// The side whose flag fell loses, unless the other side has too little to
// mate: a bare king or a lone knight or bishop.
std::string time_loss(const position_t &pos, int side) {
    const int other = side == WHITE ? B_PAWN - PAWN : 0;  // the piece codes of the side that did not lose
    const auto count = [&pos, other](int kind) { return pos.code_count[other + kind]; };
    const bool cannot_mate = count(PAWN) + count(ROOK) + count(QUEEN) == 0 && count(KNIGHT) + count(BISHOP) <= 1;
    const char *name = side == WHITE ? "White" : "Black";
    if (cannot_mate) return "1/2-1/2 {" + std::string(name) + " ran out of time, " + (side == WHITE ? "Black" : "White") + " cannot mate}";
    return side == WHITE ? "0-1 {White loses on time}" : "1-0 {Black loses on time}";
}

// After each move of the console game (side the colour that made it): the
// move recorded, the diagram when asked for, the clocks when they run, and
// the result when the move ended the game.
void after_move(engine_t &engine, console_t &console, uint32_t move, int side) {
    console.record.moves.push_back(move);
    if (console.show_board) std::printf("%s\n", board_diagram(engine.game).c_str());
    if (console.clock.on) {
        const bool in_time = clock_charge(console.clock, side);
        std::printf("%s\n\n", clock_text(console.clock).c_str());
        if (!in_time) {
            announce_result(console, time_loss(engine.game, side));
            return;
        }
    }
    const game_result_t result = game_result(engine.game);
    if (result != game_result_t::none) announce_result(console, game_result_text(result));
}

// A very long game keeps room in the undo history for the search, on every
// path that plays a move.
void keep_history_room(position_t &pos) {
    if (pos.hist_count > HIST_SIZE - HIST_SEARCH_RESERVE) board_trim_history(pos);
}

// The limits of an engine search for side: the console's, timed by the
// clock while one runs (an sd depth still holds).
search_limits_t move_limits(const engine_t &engine, const console_t &console, int side) {
    search_limits_t limits = console.limits;
    if (!console.clock.on) return limits;
    const time_plan_t plan =
        time_plan(clock_for_search(console.clock, side), engine.settings.move_overhead, limits.soft_time);
    limits.soft_time = plan.soft;
    limits.max_time = plan.hard;
    limits.max_time_sub_us = plan.hard_sub_us;
    limits.fixed_time = plan.fixed;
    limits.infinite = false;
    return limits;
}

// The columns of the search lines, above the lines of each search.
void print_search_header() { std::printf(" d nodes       score pv\n"); }

bool no_legal_move(game_result_t result) {
    return result == game_result_t::white_mates || result == game_result_t::black_mates ||
           result == game_result_t::stalemate;
}

// The engine moves for the side to move. A line typed meanwhile, or the
// end of input, makes it move at once; lines typed before are only kept.
void engine_move(engine_t &engine, console_t &console) {
    position_t &game = engine.game;
    keep_history_room(game);
    const int side = game.side;
    const game_result_t before = game_result(game);
    const search_limits_t limits = move_limits(engine, console, side);
    const search_request_t options = engine_search_options(engine, side);
    if (!no_legal_move(before)) print_search_header();
    search_control_t control;
    control.start(limits);
    const search_listener_t listener(engine.input, control, protocol_t::console, false, true);
    const uint32_t move = engine_search(engine, control, limits, options);
    if (move != 0 && make_if_legal(game, move)) {
        console.players[side] = std::string(ENGINE_NAME) + " " + ENGINE_VERSION;
        after_move(engine, console, move, side);
    } else if (move == 0 && no_legal_move(before)) {
        // The search said checkmate or stalemate; the result follows.
        announce_result(console, game_result_text(before));
    }
}

// True, said so with the refusal's first words, when the side to move has
// no legal move and there is nothing to search.
bool nothing_to_search(position_t &game, const char *refusal) {
    const game_result_t result = game_result(game);
    if (!no_legal_move(result)) return false;
    std::printf("%s: the side to move has no legal move (%s)\n\n", refusal, game_result_text(result));
    return true;
}

// The options of a search that advises rather than plays: at full
// strength, its answer kept.
search_request_t advice_options(engine_t &engine) {
    search_request_t options = engine_search_options(engine, engine.game.side);
    options.keep_answer = true;
    options.limit_strength = false;
    return options;
}

// The engine's suggestion for the side to move, searched as its own move
// would be, at full strength, and not played.
void hint_command(engine_t &engine, console_t &console) {
    position_t &game = engine.game;
    if (nothing_to_search(game, "no hint")) return;
    keep_history_room(game);
    const search_limits_t limits = move_limits(engine, console, game.side);
    const search_request_t options = advice_options(engine);
    print_search_header();
    search_control_t control;
    control.start(limits);
    uint32_t move = 0;
    {
        const search_listener_t listener(engine.input, control, protocol_t::console, false, true);
        move = engine_search(engine, control, limits, options);
    }
    if (move == 0) return;
    char coordinates[8], san[SAN_SIZE];
    coordinates[move_to_text(game, move, coordinates) - 1] = '\0';
    move_to_san(game, move, san);
    std::printf("\nhint %s (%s)\n\n", coordinates, san);
}

// What an analysis listens for: any line, or the end of input, ends it.
// Enter alone or stop only ends it; any other line is carried out after it.
class analysis_listener_t final : public input_listener_t {
public:
    explicit analysis_listener_t(search_control_t &control) : control_(control) {}
    bool heard(const std::string &line) override {
        const bool first = !heard_;
        end();
        const std::vector<std::string> words = words_of(line.c_str());
        return first && (words.empty() || (words.size() == 1 && words[0] == "stop"));
    }
    void ended() override { end(); }
    bool heard_any() const { return heard_; }

private:
    void end() {
        heard_ = true;
        control_.stop.store(true);
    }
    search_control_t &control_;
    bool heard_ = false;  // read and written with the input's lock held
};

// analyze: the position searched without a limit, at full strength and
// without the book, until a line comes; a search that reaches the deepest
// iteration waits for it too.
void analyze_command(engine_t &engine, console_t &console) {
    position_t &game = engine.game;
    if (nothing_to_search(game, "nothing to analyze")) return;
    keep_history_room(game);
    search_limits_t limits;
    limits.infinite = true;
    limits.max_depth = INT32_MAX;
    limits.max_nodes = console.limits.max_nodes;
    search_request_t options = advice_options(engine);
    options.book = nullptr;
    std::printf("analyzing; type a line (Enter or stop) to end the analysis\n\n");
    print_search_header();
    search_control_t control;
    control.start(limits);
    analysis_listener_t listener(control);
    engine.input.listen(&listener, true);
    engine_search(engine, control, limits, options);
    engine.input.wait_until([&listener] { return listener.heard_any(); });
    engine.input.stop_listening();
    std::printf("\nanalysis ended\n\n");
}

// A word that looks like a move rather than a command: squares, piece
// letters, captures, promotions and castling, with a digit somewhere.
bool looks_like_move(const std::string &line) {
    if (line.empty() || line.find(' ') != std::string::npos) return false;
    if (line.rfind("O-O", 0) == 0 || line.rfind("0-0", 0) == 0) return true;
    bool digit = false;
    for (const char c : line) {
        if (std::isdigit(static_cast<unsigned char>(c))) digit = true;
        else if (std::strchr("abcdefghKQRBNkqrbnx=+#!?-", c) == nullptr) return false;
    }
    return digit;
}

// The reason a word shaped like a move is none.
std::string move_word_fault(const std::string &word) {
    for (const char c : word)
        if (c == '0' || c == '9') return "no such square: the ranks are 1 to 8";
    if (std::strchr("kqrbn", word[0]) != nullptr) {
        std::string upper = word;
        upper[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[0])));
        return "piece letters are upper case: " + upper;
    }
    return "a move is written e2e4 or Nf3, e7e8q or e8=Q";
}

// A pawn's move to the last rank typed without its piece: the move with a
// queen, when that one is legal ("e8=Q", "e7e8q"); "" otherwise.
std::string promotion_with_piece(position_t &pos, const char *line) {
    move_t typed;
    const std::string coordinates = std::string(line) + "q";
    if (std::strlen(line) == 4 && parse_move(pos, coordinates.c_str(), &typed)) {
        position_t copy = pos;
        if (make_if_legal(copy, move_word(typed))) return coordinates;
    }
    uint32_t move = 0;
    const std::string san = std::string(line) + "=Q";
    if (san_to_move(pos, san.c_str(), &move) == san_status::found) return san;
    return "";
}

// The move a typed line names, in coordinate notation or else in algebraic
// notation; 0, with the reason printed, when it names none.
uint32_t typed_move(position_t &pos, const char *line) {
    const std::string promotion = promotion_with_piece(pos, line);
    if (!promotion.empty()) {
        std::printf("Illegal move: %s (a promotion needs its piece: %s)\n\n", line, promotion.c_str());
        return 0;
    }
    move_t typed;
    if (parse_move(pos, line, &typed)) return move_word(typed);
    uint32_t move = 0;
    switch (san_to_move(pos, line, &move)) {
        case san_status::found: return move;
        case san_status::not_san:
            // The old answer first, for scripts that read it; then what it means.
            std::printf("Unknown option: %s\n", line);
            if (looks_like_move(line)) std::printf("Illegal move: %s (%s)\n\n", line, move_word_fault(line).c_str());
            else std::printf("Type help for the commands\n\n");
            break;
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
    const int side = engine.game.side;
    if (!make_if_legal(engine.game, move)) {
        std::printf("Illegal move\n\n");
        return;
    }
    after_move(engine, console, move, side);
    if (console.record.result.empty()) engine_move(engine, console);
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

// The range a console command takes: that of the option it sets.
bool option_argument(const words_t &words, const char *what, int64_t *value) {
    const option_t &option = *option_of_command(words[0].c_str());
    return number_argument(words, option.low, option.high, what, value);
}

void hash_command(engine_t &engine, const words_t &words) {
    int64_t mb = 0;
    if (!option_argument(words, "a size in MB", &mb)) {
        std::printf("; it stays %llu MB\n\n", static_cast<unsigned long long>(engine.tt.bytes() >> 20));
        return;
    }
    engine_set_hash(engine, static_cast<int>(mb));
    std::printf("hash %llu MB\n\n", static_cast<unsigned long long>(engine.tt.bytes() >> 20));
}

void threads_command(engine_t &engine, const words_t &words) {
    int64_t count = 0;
    if (!option_argument(words, "a number of threads", &count)) {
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
        if (!option_argument(words, "a rating", &elo)) {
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
    const bench_result_t r = bench_run(*engine.worker, engine.tt, engine_search_options(engine), static_cast<int>(depth));
    const unsigned long long nps = r.ms > 0 ? r.nodes * 1000ULL / static_cast<unsigned long long>(r.ms) : 0;
    std::printf("%llu nodes %llu nps\n", static_cast<unsigned long long>(r.nodes), nps);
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
    console_new_game(console, game);
    std::printf("Chess960 start position %lld: %s\n\n", static_cast<long long>(n),
                chess960_array(static_cast<int>(n)).c_str());
}

// undo: the last move of the record taken back, the game's position made
// again from the start (so a history trimmed in a long game loses nothing).
void undo_command(engine_t &engine, console_t &console) {
    game_record_t &record = console.record;
    if (record.moves.empty()) {
        std::printf("nothing to take back\n\n");
        return;
    }
    const uint32_t move = record.moves.back();
    record.moves.pop_back();
    record.result.clear();
    record_replay(record, engine.game);
    char san[SAN_SIZE];
    move_to_san(engine.game, move, san);
    const int number = engine.game.move_number;
    std::printf("took back %d%s %s\n\n", number, engine.game.side == WHITE ? "." : "...", san);
    clock_turn_start(console.clock);
}

// level <moves> <minutes> [<increment>], time <minutes> [<increment>], or
// off; alone, the control in force and the clocks.
void clock_command(console_t &console, const words_t &words) {
    console_clock_t &clock = console.clock;
    const bool level = words[0] == "level";
    const std::size_t first = level ? 2 : 1;  // the time's word
    int64_t moves = 0, base = 0, inc = 0;
    if (words.size() == 2 && words[1] == "off") {
        clock.on = false;
        std::printf("no clock\n\n");
        return;
    }
    if (words.size() > 1) {
        const int64_t max_ms = MAX_SECONDS * 1000;
        const bool ok = (!level || (whole_integer(words[1], &moves) && moves >= 0 && moves <= 1000)) &&
                        words.size() >= first + 1 && words.size() <= first + 2 &&
                        read_minutes(words[first], max_ms, &base) && base > 0 &&
                        (words.size() == first + 1 || read_seconds(words[first + 1], max_ms, &inc));
        if (!ok) {
            if (level)
                std::printf("level needs the moves of a control (0 for the whole game), its time in minutes (5, 0.5 or 1:30) "
                            "and an increment in seconds if wanted, or off; nothing changed\n\n");
            else
                std::printf("time needs a time in minutes (5, 0.5 or 1:30) and an increment in seconds if wanted, or off; "
                            "nothing changed\n\n");
            return;
        }
        clock_set(clock, static_cast<int32_t>(moves), base, inc);
    }
    if (!clock.on) {
        std::printf("no clock\n\n");
        return;
    }
    std::printf("%s %s; %s\n\n", words[0].c_str(), clock_control_text(clock).c_str(), clock_text(clock).c_str());
}

void resign_command(console_t &console, const position_t &game) {
    if (!console.record.result.empty()) {
        std::printf("the game is over: %s\n\n", console.record.result.c_str());
        return;
    }
    announce_result(console, game.side == WHITE ? "0-1 {White resigns}" : "1-0 {Black resigns}");
}

void moves_command(const console_t &console) {
    const std::string moves = record_san(console.record);
    if (moves.empty()) std::printf("no moves yet");
    else std::printf("%s", moves.c_str());
    if (!console.record.result.empty()) std::printf(" %s", result_token(console.record.result).c_str());
    std::printf("\n\n");
}

void savepgn_command(const console_t &console, const char *line) {
    const std::string name = trimmed_argument(line);
    if (name.empty()) {
        std::printf("savepgn needs the name of a file\n\n");
        return;
    }
    const std::string text = pgn_text(console.record, pgn_players_t{console.players[0], console.players[1]});
    // Written beside it first, so that a failed write leaves an old file whole.
    const std::string partial = name + ".partial";
    int error = 0;
    std::FILE *file = std::fopen(partial.c_str(), "w");
    if (file == nullptr) error = errno;
    else if (std::fwrite(text.data(), 1, text.size(), file) != text.size()) error = errno != 0 ? errno : EIO;
    if (file != nullptr && std::fclose(file) != 0 && error == 0) error = errno;
    if (error == 0 && std::rename(partial.c_str(), name.c_str()) != 0) error = errno;
    if (error != 0) {
        if (file != nullptr) std::remove(partial.c_str());
        std::printf("savepgn: %s: %s; nothing saved\n\n", name.c_str(), std::strerror(error));
        return;
    }
    std::printf("saved the game (%zu moves) to %s\n\n", console.record.moves.size(), name.c_str());
}

// The whole of a file, or the reason it cannot be read.
constexpr long PGN_MAX_BYTES = 64L << 20;

bool read_file(const std::string &name, std::string &text, std::string &error) {
    struct stat st {};
    if (stat(name.c_str(), &st) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        error = "is a folder, not a PGN file";
        return false;
    }
    if (st.st_size > PGN_MAX_BYTES) {
        error = "is larger than 64 MB";
        return false;
    }
    std::FILE *file = std::fopen(name.c_str(), "rb");
    if (file == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0 && text.size() <= PGN_MAX_BYTES) text.append(buffer, n);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) error = "cannot be read";
    return !failed;
}

void loadpgn_command(engine_t &engine, console_t &console, const char *line) {
    const std::string name = trimmed_argument(line);
    if (name.empty()) {
        std::printf("loadpgn needs the name of a PGN file\n\n");
        return;
    }
    std::string text, error;
    game_record_t record;
    pgn_players_t players;
    if (!read_file(name, text, error) || !pgn_read(text, record, players, error)) {
        std::printf("loadpgn: %s: %s; the game stays\n\n", name.c_str(), error.c_str());
        return;
    }
    console.record = record;
    console.players[0] = players.white;
    console.players[1] = players.black;
    record_replay(console.record, engine.game);
    clock_restart(console.clock);
    std::printf("loaded %zu moves from %s, %s to move", record.moves.size(), name.c_str(),
                engine.game.side == WHITE ? "White" : "Black");
    if (!record.result.empty()) std::printf("; %s", record.result.c_str());
    std::printf("\n\n");
}

// eval: the normalised score for White, and White's chances.
void eval_command(engine_t &engine) {
    position_t &game = engine.game;
    const int score = nnue_evaluate(game);
    const int white_score = game.side == WHITE ? score : -score;
    std::printf(" %.2f \n", static_cast<float>(normalised_score(white_score)) / 100.0f);
    const wdl_t w = wdl_of_score(score, wdl_material(game));
    if (game.side == WHITE) std::printf(" wdl %d %d %d\n", w.win, w.draw, w.loss);
    else std::printf(" wdl %d %d %d\n", w.loss, w.draw, w.win);
    tb_print_eval(engine.tablebases, game);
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
        undo_command(engine, console);
    } else if (alone("new")) {
        board_from_fen(game, START_FEN);
        console_new_game(console, game);
    } else if (alone("hint")) {
        hint_command(engine, console);
    } else if (alone("analyze") || alone("analyse")) {
        analyze_command(engine, console);
    } else if (alone("moves")) {
        moves_command(console);
    } else if (alone("resign")) {
        resign_command(console, game);
    } else if (command == "level" || command == "time") {
        clock_command(console, words);
    } else if (command == "savepgn") {
        savepgn_command(console, line);
    } else if (command == "loadpgn") {
        loadpgn_command(engine, console, line);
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
    } else if (command == "genfens") {
        genfens_command(protocol_t::console, line);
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
        else console_new_game(console, game);
    } else if (command == "evalfile" && words.size() >= 2) {
        std::string path = after_first_word(line), message;
        while (!path.empty() && std::isspace(static_cast<unsigned char>(path.back()))) path.pop_back();
        net_use_file(path, message);
        std::printf("%s\n", message.c_str());
    } else if (alone("eval")) {
        eval_command(engine);
    } else {
        return not_command;
    }
    return done;
}

void console_new_game(console_t &console, const position_t &game) {
    record_start(console.record, game);
    console.players[0] = console.players[1] = "Player";
    clock_restart(console.clock);
}

command_result_t console_line(engine_t &engine, console_t &console, const char *line) {
    const command_result_t result = console_command(engine, console, line);
    if (result == command_result_t::not_command) user_move(engine, console, line);
    return result;
}

void console_loop(engine_t &engine, console_t &console) {
    std::string line;
    while (engine.input.read_line(line))
        if (console_line(engine, console, line.c_str()) == command_result_t::quit) return;
}
