/*
 * Drives two UCI engines through one game and decides how it ends. play_game sets up a Referee
 * from the opening, waits until both engines are ready, then loops: it sends the side to move the
 * whole game so far, waits for a bestmove, and lets the Referee check and play it until ended
 * reports an ending. Clocks run on the time measured here. The Referee's board and move list
 * advance together, so the line sent describes the position the answer is checked against.
 */
#include "referee.h"

#include <algorithm>
#include <chrono>
#include <sstream>

#include "frontend/game_result.h"
#include "moves/evasion.h"
#include "moves/move.h"
#include "moves/makemove.h"
#include "position/position.h"

namespace {

// True when the side has nothing but its king.
bool bare_king(const position_t &pos, int side) {
    for (int sq = 0; sq < 128; ++sq)
        if (on_board(sq) && pos.piece_on(sq) != EMPTY && piece_colour(pos.piece_on(sq)) == side &&
            piece_type(pos.piece_on(sq)) != KING)
            return false;
    return true;
}

// The move of a bestmove line: "bestmove e2e4 ponder e7e5" gives e2e4.
std::string move_of(const std::string &bestmove_line) {
    std::istringstream in(bestmove_line);
    std::string word, move;
    in >> word >> move;
    return move;
}

const char *side_name(int side) { return side == WHITE ? "white" : "black"; }

}  // namespace

const char *ending_name(Ending ending) {
    switch (ending) {
        case Ending::checkmate: return "checkmate";
        case Ending::stalemate: return "stalemate";
        case Ending::fifty_moves: return "fifty-move rule";
        case Ending::repetition: return "threefold repetition";
        case Ending::insufficient_material: return "insufficient material";
        case Ending::move_limit: return "move limit";
        case Ending::time_forfeit: return "loss on time";
        case Ending::illegal_move: return "illegal move";
        case Ending::no_answer: return "no answer";
    }
    return "?";
}

bool ending_by_rule(Ending ending) {
    return ending != Ending::time_forfeit && ending != Ending::illegal_move && ending != Ending::no_answer;
}

const char *result_text(int winner) { return winner == WHITE ? "1-0" : winner == BLACK ? "0-1" : "1/2-1/2"; }

// Can be called again on a used Referee, since list, FEN and board are all set anew. Plies before
// an illegal opening move stay played, so the message can name the position: e2e4 twice gives
// "opening move e2e4 is illegal after position startpos moves e2e4".
bool Referee::start(const Opening &opening, std::string *why) {
    moves_.clear();
    fen_ = opening.fen;
    if (!board_from_fen(pos_, fen_.empty() ? START_FEN : fen_.c_str())) {
        if (why) *why = "the engine refuses the FEN " + fen_;
        return false;
    }
    for (const std::string &m : opening.moves)
        if (!play(m)) {
            if (why) *why = "opening move " + m + " is illegal after " + position_line();
            return false;
        }
    return true;
}

bool Referee::play(const std::string &text) {
    move_t m;
    // Tested before the board is touched: with 999 plies recorded one more fits, with 1000 none
    // does. play_game takes a refusal for an illegal move, so its move_limit has to stay within
    // MOVE_LIMIT_MAX.
    if (static_cast<int>(moves_.size()) >= MOVE_LIMIT_MAX) return false;
    if (!parse_move(pos_, text.c_str(), &m) || !make_if_legal(pos_, move_word(m))) return false;
    moves_.push_back(text);
    return true;
}

bool Referee::ended(Ending *how, int move_limit) const {
    // The engine's own rules; the whole game stays in the undo history, so
    // that repetitions count from its start.
    switch (game_result(pos_)) {
        case game_result_t::white_mates:
        case game_result_t::black_mates: *how = Ending::checkmate; return true;
        case game_result_t::stalemate: *how = Ending::stalemate; return true;
        case game_result_t::fifty_moves: *how = Ending::fifty_moves; return true;
        case game_result_t::repetition: *how = Ending::repetition; return true;
        case game_result_t::insufficient_material: *how = Ending::insufficient_material; return true;
        case game_result_t::none: break;
    }
    // Comes after the rules, so a mate on the last permitted ply counts as checkmate and not as
    // the move limit. When nothing ends the game, how is left unwritten.
    if (static_cast<int>(moves_.size()) < move_limit) return false;
    *how = Ending::move_limit;
    return true;
}

std::string Referee::position_line() const {
    std::string line = fen_.empty() ? "position startpos" : "position fen " + fen_;
    if (!moves_.empty()) line += " moves";
    for (const std::string &m : moves_) line += " " + m;
    return line;
}

bool engine_start(EnginePipe &engine, const std::vector<std::string> &options, int timeout_ms,
                  std::string *error) {
    engine.send("uci");
    if (!engine.wait_for("uciok", nullptr, timeout_ms)) {
        *error = "no uciok (does the command run?)";
        return false;
    }
    for (const std::string &line : options) engine.send(line);
    // The readyok comes once the engine has worked through the options sent before it. Each of the
    // two waits has the full timeout_ms, so a start can take up to twice that.
    engine.send("isready");
    if (!engine.wait_for("readyok", nullptr, timeout_ms)) {
        *error = "no readyok after the options";
        return false;
    }
    return true;
}

GameRecord play_game(EnginePipe &white, EnginePipe &black, const Opening &opening, const GameRules &rules) {
    using clock = std::chrono::steady_clock;
    GameRecord record;
    Referee game;
    EnginePipe *engines[2] = {&white, &black};
    const auto finish = [&](Ending ending, int winner, const std::string &fault) {
        record.ending = ending;
        record.winner = winner;
        record.fault = fault;
        record.moves = game.moves();
        return record;
    };
    std::string why;
    if (!game.start(opening, &why)) return finish(Ending::illegal_move, -1, why);
    for (EnginePipe *e : engines) {
        e->send("ucinewgame");
        e->send("isready");
        if (!e->wait_for("readyok", nullptr, rules.startup_timeout_ms))
            return finish(Ending::no_answer, e == &white ? BLACK : WHITE, "no readyok after ucinewgame");
    }
    // Microseconds, so that rounding does not add up over a long game.
    int64_t clock_us[2] = {int64_t(rules.base_ms) * 1000, int64_t(rules.base_ms) * 1000};
    record.lowest_clock_ms[WHITE] = record.lowest_clock_ms[BLACK] = rules.base_ms;
    // A clock may be below zero within the overrun, so at least 1 ms is sent: -40000 microseconds
    // would be -40 and goes out as 1.
    const auto ms = [&](int s) { return std::to_string(std::max<int64_t>(1, clock_us[s] / 1000)); };
    Ending ending;
    while (!game.ended(&ending, rules.move_limit)) {
        const int side = game.side_to_move();
        EnginePipe &engine = *engines[side];
        std::string answer;
        const auto asked = clock::now();
        // The time was taken before this send, so passing on the position counts against the
        // mover.
        engine.send(game.position_line());
        if (rules.nodes > 0) {
            // No clock: only an engine that has stopped answering loses.
            engine.send("go nodes " + std::to_string(rules.nodes));
            if (!engine.wait_for("bestmove", &answer, rules.node_move_timeout_ms))
                return finish(Ending::no_answer, 1 - side,
                              std::string(side_name(side)) +
                                  (engine.running() ? " gave no move in " + std::to_string(rules.node_move_timeout_ms) + " ms"
                                                    : " ended without a move") +
                                  " after " + game.position_line());
        } else {
            engine.send("go wtime " + ms(WHITE) + " btime " + ms(BLACK) + " winc " +
                        std::to_string(rules.increment_ms) + " binc " + std::to_string(rules.increment_ms));
            // The flag falls once the clock and the allowance have run out.
            const int64_t wait_ms = clock_us[side] / 1000 + rules.overrun_ms + 1;
            // With 500 ms left and an allowance of 100 the wait is 601 ms. The extra one makes up
            // for the division cutting off part of a millisecond, so that a wait of full length
            // ends past the flag.
            const bool answered =
                engine.wait_for("bestmove", &answer, static_cast<int>(std::max<int64_t>(1, wait_ms)));
            const int64_t used_us =
                std::chrono::duration_cast<std::chrono::microseconds>(clock::now() - asked).count();
            clock_us[side] -= used_us;
            // Noted before the increment is added, so it is the true low point and may be
            // negative.
            record.lowest_clock_ms[side] = std::min(record.lowest_clock_ms[side], clock_us[side] / 1000);
            // Output that ends before the flag falls means the engine has gone.
            const bool flag_fell = clock_us[side] < -int64_t(rules.overrun_ms) * 1000;
            // Silence is a fault when the engine has ended or its output stopped early; silence
            // from a running engine until the flag falls goes on to the loss on time below.
            if (!answered && (!flag_fell || !engine.running()))
                return finish(Ending::no_answer, 1 - side,
                              std::string(side_name(side)) + " ended without a move after " + game.position_line());
            if (!answered || flag_fell) {
                // A side that cannot mate by any means draws instead of winning on time.
                const int winner = bare_king(game.position(), 1 - side) ? -1 : 1 - side;
                return finish(Ending::time_forfeit, winner,
                              std::string(side_name(side)) + " lost on time (clock " +
                                  std::to_string(clock_us[side] / 1000) + " ms) after " + game.position_line());
            }
            // Added only after the flag test, so the increment cannot rescue a late move. A side
            // with 30 ms that uses 50 stands at -20, inside an allowance of 100, and an increment
            // of 20 brings it back to 0.
            clock_us[side] += int64_t(rules.increment_ms) * 1000;
        }
        const std::string move = move_of(answer);
        if (!game.play(move))
            return finish(Ending::illegal_move, 1 - side,
                          std::string(side_name(side)) + " played illegal \"" + answer + "\" after " +
                              game.position_line());
    }
    // After mate the side to move is the mated one, so the other wins; the other endings that
    // reach this line are draws.
    return finish(ending, ending == Ending::checkmate ? 1 - game.side_to_move() : -1, "");
}
