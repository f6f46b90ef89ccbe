#pragma once
// The referee of games between two engines over UCI, for the self-play test
// and the match tool. It keeps the game on a position of its own, checks
// every move with the engine's own generator, keeps both clocks by
// the time each side really takes (or limits each move by nodes), and ends
// each game by the engine's own rules of chess, a move limit, a loss on
// time or a fault of one side.
#include <cstdint>
#include <string>
#include <vector>

#include "engine_pipe.h"
#include "openings.h"
#include "position/position.h"

enum class Ending {
    checkmate,
    stalemate,
    fifty_moves,
    repetition,
    insufficient_material,
    move_limit,
    time_forfeit,
    illegal_move,  // a move the position does not allow, or none
    no_answer,     // the engine ended, or never answered at all
};

// "checkmate", "threefold repetition", ...
const char *ending_name(Ending ending);

// True for the endings by the rules of chess or the move limit: the ones a
// sound engine meets.
bool ending_by_rule(Ending ending);

// The clock and the limits of a game. Each side starts with base_ms and gets
// increment_ms after each of its moves.
struct GameRules {
    int base_ms = 2000;
    int increment_ms = 20;
    // A side may exceed its clock by this much before it loses on time: the
    // referee's measurement includes the pipes and the scheduler.
    int overrun_ms = 100;
    // Plies, the opening's included, after which the game is drawn.
    int move_limit = 400;
    // Longest wait for the engine's start-up answers (uciok, readyok).
    int startup_timeout_ms = 30000;
    // Above zero: each move is a search of this many nodes ("go nodes"),
    // there is no clock, and a side that gives no move within
    // node_move_timeout_ms has stopped answering.
    int64_t nodes = 0;
    int node_move_timeout_ms = 60000;
};

// The most plies a game may last: the board's undo history holds them all.
constexpr int MOVE_LIMIT_MAX = 1000;

struct GameRecord {
    Ending ending = Ending::no_answer;
    int winner = -1;                 // WHITE, BLACK, or -1 for a draw
    std::vector<std::string> moves;  // the whole game from its start position, the opening's moves included
    int64_t lowest_clock_ms[2] = {0, 0};
    std::string fault;  // what went wrong, for a loss on time or a fault
};

// "1-0", "0-1" or "1/2-1/2".
const char *result_text(int winner);

// The game as the referee keeps it.
class Referee {
public:
    // Sets up the opening's position and plays its moves; false, saying in
    // why what is wrong, when the FEN is refused or a move is illegal.
    bool start(const Opening &opening, std::string *why = nullptr);

    // Plays the coordinate move when it is legal and records the position.
    bool play(const std::string &text);

    // The rule that ends the game here, if any (the move limit counts plies).
    bool ended(Ending *how, int move_limit) const;

    // "position startpos moves ..." or "position fen ... moves ..." for the
    // game so far.
    std::string position_line() const;

    const std::vector<std::string> &moves() const { return moves_; }

    // The side to move, WHITE or BLACK.
    int side_to_move() const { return pos_.side; }

    // The game's position; it stays the referee's own.
    const position_t &position() const { return pos_; }

private:
    // The whole game stays in its undo history, so that repetitions count
    // from the start; the rules' tests take it without changing it.
    mutable position_t pos_;
    std::string fen_;  // empty for the standard start position
    std::vector<std::string> moves_;
};

// Asks the engine for "uci", sends the option lines and waits for readyok;
// false, saying why in error, when it does not answer in time.
bool engine_start(EnginePipe &engine, const std::vector<std::string> &options, int timeout_ms,
                  std::string *error);

// Plays one game from the opening (assumed legal) between two started engines.
GameRecord play_game(EnginePipe &white, EnginePipe &black, const Opening &opening, const GameRules &rules);

// The same from the standard start position after the moves.
inline GameRecord play_game(EnginePipe &white, EnginePipe &black, const std::vector<std::string> &moves,
                            const GameRules &rules) {
    return play_game(white, black, Opening{"", moves, ""}, rules);
}
