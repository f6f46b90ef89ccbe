#pragma once
// The console game as a record: the position it started from, the moves
// played since, and its result once it has one. The game's position is
// always the start with the moves made on it, so taking a move back, the
// game in algebraic notation and a PGN file are all made from the record.
#include <cstdint>
#include <string>
#include <vector>

#include "position/position.h"

struct game_record_t {
    position_t start;             // the position the game began from
    std::vector<uint32_t> moves;  // the moves made on it, in order
    std::string result;           // "" while the game goes on; else as PGN ends it: "1-0 {White mates}"
};

// A new record that starts from pos, with no moves and no result.
void record_start(game_record_t &record, const position_t &pos);

// The start with every move of the record made on it, into pos.
void record_replay(const game_record_t &record, position_t &pos);

// The moves in algebraic notation, numbered as the start's move number
// counts: "1. e4 e5 2. Nf3", or "12... Kg7 13. Qh5" from a position with
// Black to move; "" without moves.
std::string record_san(const game_record_t &record);

// The PGN result token of a result text ("1-0" of "1-0 {White mates}"),
// "*" for a game that goes on.
std::string result_token(const std::string &result);
