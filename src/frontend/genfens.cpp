#include "frontend/genfens.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "eval/wdl.h"
#include "frontend/game_result.h"
#include "moves/makemove.h"
#include "moves/movegen.h"
#include "position/position.h"
#include "search/search.h"
#include "search/silent_searcher.h"
#include "search/think.h"
#include "search/tt.h"
#include "search/worker.h"
#include "support/message.h"
#include "support/splitmix.h"
#include "support/text.h"

namespace {

using words_t = std::vector<std::string>;

// Random plies played from the start position, or from a book line, before
// the position is looked at; one more half the time, so that either side
// may be to move.
constexpr int START_PLIES = 8;
constexpr int BOOK_PLIES = 2;
// The short search that tells a playable position from a decided one, and
// the largest normalised score it may give.
constexpr uint64_t CHECK_NODES = 5000;
constexpr int SCORE_LIMIT = 1000;
// Draws in a row that give no position, after which the command gives up
// (a book of decided positions only).
constexpr int TRIES_IN_A_ROW = 200;
constexpr int64_t COUNT_MAX = 1000000000;

constexpr const char USAGE[] =
    "genfens N [seed S] [book None|<file.epd>]: prints N positions as \"info string genfens <FEN>\"";

struct request_t {
    int64_t count = 0;
    uint64_t seed = 0;
    std::string book;  // empty for none
};

// A seed as written: any decimal integer of 64 bits, signed or not.
bool seed_value(const std::string &word, uint64_t *seed) {
    const char *first = word.data(), *last = word.data() + word.size();
    if (!word.empty() && word[0] == '-') {
        int64_t v = 0;
        const auto [end, error] = std::from_chars(first, last, v);
        *seed = static_cast<uint64_t>(v);
        return error == std::errc() && end == last;
    }
    const auto [end, error] = std::from_chars(first, last, *seed);
    return error == std::errc() && end == last;
}

// The words after genfens; false for anything but a count and the keywords with their values.
bool read_request(const words_t &words, request_t *r) {
    if (words.size() < 2 || !whole_integer(words[1], &r->count) || r->count < 0 || r->count > COUNT_MAX) return false;
    for (std::size_t i = 2; i < words.size(); i += 2) {
        if (i + 1 >= words.size()) return false;
        if (words[i] == "seed") {
            if (!seed_value(words[i + 1], &r->seed)) return false;
        } else if (words[i] == "book") {
            r->book = words[i + 1] == "None" || words[i + 1] == "none" ? "" : words[i + 1];
        } else {
            return false;
        }
    }
    return true;
}

// The positions of an EPD file: per line its first four fields, with the
// move counters when the next two words are numbers; lines that set up no
// legal position, blank lines and lines starting with '#' are passed over.
// False, with the reason, when the file cannot be read or holds no position.
bool read_book(const std::string &path, std::vector<std::string> *fens, std::string *error) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        *error = path + " is a folder, not an EPD file";
        return false;
    }
    std::ifstream file(path);
    if (!file) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    auto pos = std::make_unique<position_t>();
    for (std::string line; std::getline(file, line);) {
        const words_t w = words_of(line.c_str());
        if (w.size() < 4 || w[0][0] == '#') continue;
        std::string fen = w[0] + " " + w[1] + " " + w[2] + " " + w[3];
        int64_t n = 0;
        if (w.size() >= 6 && whole_integer(w[4], &n) && whole_integer(w[5], &n)) fen += " " + w[4] + " " + w[5];
        else fen += " 0 1";
        if (board_from_fen(*pos, fen.c_str())) fens->push_back(fen);
    }
    if (file.bad()) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    if (fens->empty()) {
        *error = path + " holds no legal position";
        return false;
    }
    return true;
}

// A random legal move of the position, 0 when it has none.
uint32_t random_move(position_t &pos, uint64_t &rng) {
    move_t list[MAX_MOVES];
    uint32_t legal[MAX_MOVES];
    const int count = move_gen(pos, list);
    int n = 0;
    for (int i = 0; i < count; ++i)
        if (move_make(pos, move_word(list[i]))) {
            move_undo(pos);
            legal[n++] = move_word(list[i]);
        }
    return n == 0 ? 0 : legal[splitmix64(rng) % static_cast<uint64_t>(n)];
}

// Draws one position into fen; false when the draw gives a position that
// is over or decided, or a game that ended on the way.
bool draw_position(silent_searcher_t &s, const std::vector<std::string> &book, uint64_t &rng, char *fen) {
    position_t &pos = s.worker->pos;
    const bool from_book = !book.empty();
    if (!board_from_fen(pos, from_book ? book[splitmix64(rng) % book.size()].c_str() : START_FEN)) return false;
    const int plies = (from_book ? BOOK_PLIES : START_PLIES) + static_cast<int>(splitmix64(rng) & 1);
    for (int i = 0; i < plies; ++i) {
        const uint32_t move = random_move(pos, rng);
        if (move == 0 || game_result(pos) != game_result_t::none) return false;
        move_make(pos, move);
    }
    // The position is judged as its FEN gives it, without the plies before
    // it: a search that could go back to one of them would call it a draw.
    board_to_fen(pos, fen);
    if (!board_from_fen(pos, fen) || random_move(pos, rng) == 0 || game_result(pos) != game_result_t::none)
        return false;
    s.tt.clear();
    s.worker->si.clear();
    s.control.start(s.limits);
    think_iterations(*s.worker, 50);
    const int score = s.worker->completed_score;
    return s.worker->completed_depth > 0 && score < MATE_BOUND && score > -MATE_BOUND &&
           normalised_score(score) <= SCORE_LIMIT && normalised_score(score) >= -SCORE_LIMIT;
}

}  // namespace

void genfens_command(protocol_t protocol, const char *line) {
    request_t request;
    if (!read_request(words_of(line), &request)) {
        report_message(protocol, "%s", USAGE);
        return;
    }
    std::vector<std::string> book;
    std::string error;
    if (!request.book.empty() && !read_book(request.book, &book, &error)) {
        report_message(protocol, "genfens: %s", error.c_str());
        return;
    }
    silent_searcher_t searcher;
    searcher.limits.max_nodes = CHECK_NODES;
    if (!searcher.init(TT_MIN_MB)) {
        report_message(protocol, "genfens: not enough memory for its search");
        return;
    }
    uint64_t rng = request.seed;
    int failed = 0;
    for (int64_t made = 0; made < request.count;) {
        char fen[128];
        if (!draw_position(searcher, book, rng, fen)) {
            if (++failed < TRIES_IN_A_ROW) continue;
            report_message(protocol, "genfens: %lld of %lld positions: %d draws in a row gave none", static_cast<long long>(made),
                           static_cast<long long>(request.count), TRIES_IN_A_ROW);
            return;
        }
        failed = 0;
        std::printf("info string genfens %s\n", fen);
        ++made;
    }
}
