// Self-play: two copies of the real program play whole games against each
// other over UCI at a fast clock, with the test as referee. The referee
// keeps the game, checks every move with the engine's own generator, keeps
// both clocks by the time each side really took, and ends each game by the
// rules of chess or a move limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine_process.h"
#include "moves/evasion.h"
#include "moves/makemove.h"
#include "moves/move.h"
#include "moves/movegen.h"
#include "position/attack.h"
#include "position/board.h"

namespace {

// The clock of each game: both sides start with START_CLOCK_MS and get
// INCREMENT_MS after every move.
constexpr int START_CLOCK_MS = 3000;
constexpr int INCREMENT_MS = 20;
// A side may overrun its clock by this much before the test calls it lost
// on time: slow sanitizer builds and a loaded machine answer late, and the
// referee's measurement includes the pipes.
constexpr int OVERRUN_ALLOWED_MS = 1000;
// Games still running after this many plies are adjudicated.
constexpr int MOVE_LIMIT = 200;
// Longest wait for one answer before the engine counts as hung.
constexpr int ANSWER_TIMEOUT_MS = 30000;

enum class Ending { checkmate, stalemate, fifty_moves, repetition, insufficient_material, move_limit, fault };

const char *ending_name(Ending e) {
    switch (e) {
        case Ending::checkmate: return "checkmate";
        case Ending::stalemate: return "stalemate";
        case Ending::fifty_moves: return "fifty-move rule";
        case Ending::repetition: return "threefold repetition";
        case Ending::insufficient_material: return "insufficient material";
        case Ending::move_limit: return "move limit";
        case Ending::fault: return "fault";
    }
    return "?";
}

bool has_legal_move() {
    move_t list[MAX_MOVES];
    const int n = move_gen(list);
    for (int i = 0; i < n; ++i)
        if (move_make(move_word(list[i]))) {
            move_undo();
            return true;
        }
    return false;
}

// Only the kings, or the kings and one knight or bishop: no mate is possible.
bool insufficient_material() {
    int minors = 0;
    for (int sq = 0; sq < 128; ++sq) {
        if (!on_board(sq) || square[sq] == EMPTY) continue;
        const int type = piece_type(square[sq]);
        if (type == KING) continue;
        if (type != KNIGHT && type != BISHOP) return false;
        ++minors;
    }
    return minors <= 1;
}

// One game as the referee keeps it.
class Referee {
public:
    explicit Referee(const std::vector<std::string> &opening) {
        EXPECT_TRUE(board_from_fen(START_FEN));
        keys_.push_back(board->hash_key);
        for (const std::string &m : opening) EXPECT_TRUE(play(m)) << "opening move " << m;
    }

    // Plays the move when it is legal and records the position it leads to.
    bool play(const std::string &text) {
        move_t m;
        if (!parse_move(text.c_str(), &m) || !make_if_legal(move_word(m))) return false;
        moves_.push_back(text);
        // A capture or a pawn move makes every earlier position unreachable.
        if (board->fifty == 0) keys_.clear();
        keys_.push_back(board->hash_key);
        return true;
    }

    // The rule that ends the game here, if any.
    bool ended(Ending *how) const {
        if (!has_legal_move()) {
            *how = in_check() ? Ending::checkmate : Ending::stalemate;
        } else if (board->fifty >= 100) {
            *how = Ending::fifty_moves;
        } else if (std::count(keys_.begin(), keys_.end(), board->hash_key) >= 3) {
            *how = Ending::repetition;
        } else if (insufficient_material()) {
            *how = Ending::insufficient_material;
        } else if (static_cast<int>(moves_.size()) >= MOVE_LIMIT) {
            *how = Ending::move_limit;
        } else {
            return false;
        }
        return true;
    }

    std::string position_line() const {
        std::string line = "position startpos";
        if (!moves_.empty()) line += " moves";
        for (const std::string &m : moves_) line += " " + m;
        return line;
    }

    std::size_t plies() const { return moves_.size(); }

private:
    std::vector<std::string> moves_;
    std::vector<uint64_t> keys_;  // positions since the last capture or pawn move
};

// The move of a bestmove line: "bestmove e2e4 ponder e7e5 " gives e2e4.
std::string move_of(const std::string &bestmove_line) {
    std::istringstream in(bestmove_line);
    std::string word, move;
    in >> word >> move;
    return move;
}

struct GameResult {
    Ending ending = Ending::fault;
    std::size_t plies = 0;
    int lowest_clock_ms[2] = {START_CLOCK_MS, START_CLOCK_MS};
};

// Plays one game: white is engines[white_engine], black the other.
GameResult play_game(EngineProcess *engines[2], int white_engine, const std::vector<std::string> &opening) {
    GameResult result;
    Referee game(opening);
    int clock_ms[2] = {START_CLOCK_MS, START_CLOCK_MS};
    for (int e = 0; e < 2; ++e) {
        engines[e]->send("ucinewgame");
        engines[e]->send("isready");
        EXPECT_TRUE(engines[e]->wait_for("readyok", nullptr, ANSWER_TIMEOUT_MS));
    }
    Ending ending;
    while (!game.ended(&ending)) {
        const int side = board->side;
        EngineProcess &engine = *engines[side == WHITE ? white_engine : 1 - white_engine];
        const auto asked = std::chrono::steady_clock::now();
        engine.send(game.position_line());
        engine.send("go wtime " + std::to_string(clock_ms[WHITE]) + " btime " + std::to_string(clock_ms[BLACK]) +
                    " winc " + std::to_string(INCREMENT_MS) + " binc " + std::to_string(INCREMENT_MS));
        std::string answer;
        if (!engine.wait_for("bestmove", &answer, ANSWER_TIMEOUT_MS)) {
            ADD_FAILURE() << "no answer after " << game.position_line();
            return result;
        }
        const auto used = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
        clock_ms[side] -= static_cast<int>(used.count());
        result.lowest_clock_ms[side] = std::min(result.lowest_clock_ms[side], clock_ms[side]);
        EXPECT_GE(clock_ms[side], -OVERRUN_ALLOWED_MS)
            << (side == WHITE ? "white" : "black") << " lost on time after " << game.position_line();
        clock_ms[side] += INCREMENT_MS;
        const std::string move = move_of(answer);
        if (!game.play(move)) {
            ADD_FAILURE() << "illegal \"" << answer << "\" after " << game.position_line();
            return result;
        }
    }
    result.ending = ending;
    result.plies = game.plies();
    return result;
}

TEST(SelfPlay, GamesEndByTheRules) {
    // Short openings, so that the games differ; each engine plays both colours.
    const std::vector<std::string> openings[] = {
        {"e2e4", "e7e5", "g1f3", "b8c6"},
        {"d2d4", "d7d5", "c2c4", "e7e6"},
        {"c2c4", "c7c5", "b1c3", "g8f6", "g2g3"},
    };
    EngineProcess first, second;
    EngineProcess *engines[2] = {&first, &second};
    for (EngineProcess *e : engines) {
        e->send("uci");
        ASSERT_TRUE(e->wait_for("uciok", nullptr, ANSWER_TIMEOUT_MS));
    }
    int game_number = 0;
    for (const std::vector<std::string> &opening : openings) {
        const int white_engine = game_number % 2;
        const GameResult r = play_game(engines, white_engine, opening);
        ++game_number;
        std::cout << "game " << game_number << ": " << ending_name(r.ending) << " after " << r.plies
                  << " plies; lowest clocks white " << r.lowest_clock_ms[WHITE] << " ms, black "
                  << r.lowest_clock_ms[BLACK] << " ms\n";
        EXPECT_NE(r.ending, Ending::fault) << "game " << game_number;
        if (r.lowest_clock_ms[WHITE] < 0 || r.lowest_clock_ms[BLACK] < 0)
            std::cout << "game " << game_number << ": a side overran its clock (allowed here up to "
                      << OVERRUN_ALLOWED_MS << " ms)\n";
    }
    for (EngineProcess *e : engines) {
        e->send("quit");
        EXPECT_EQ(e->wait_exit(ANSWER_TIMEOUT_MS), 0);
    }
}

}  // namespace
