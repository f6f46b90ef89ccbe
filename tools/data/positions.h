#pragma once
// Training positions as text, one a line, as the data generator writes them
// with --format text (quoll_convert turns them into the network's records,
// tools/tune/wdl_fit.py fits the win-rate model to them):
//
//   <FEN> | <score> | <result>
//
// score is the search's score in centipawns from white's side, result the
// game's result from white's side (1, 0.5 or 0). Lines that start with '#'
// (the generator's note after each game) and blank lines are skipped.
#include <cstdint>
#include <string>

struct training_position_t {
    std::string fen;
    int32_t score;  // centipawns, white's side
    float result;   // 1 white won, 0.5 draw, 0 black won
};

// Parses one data line; false for a comment, a blank line or a malformed
// line (then *out is left as it was).
bool parse_training_line(const std::string &line, training_position_t *out);

// The line for a position, without the newline.
std::string training_line(const training_position_t &p);
