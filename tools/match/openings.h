#pragma once
// The match tool's built-in openings and the reading of an openings file.
#include <string>
#include <vector>

// Where a game starts: a position and the moves played from it.
struct Opening {
    std::string fen;                 // the start position; empty for the standard one
    std::vector<std::string> moves;  // coordinate moves
    std::string expected;            // the result known for the start ("1-0", "0-1", "1/2-1/2"), or empty

    bool operator==(const Opening &) const = default;
    auto operator<=>(const Opening &) const = default;
};

// The blank-separated words of a line.
std::vector<std::string> words(const std::string &line);

// About fifty short, well-known and roughly balanced openings of 4 to 8
// plies in coordinate notation, from all the main first moves.
const std::vector<Opening> &builtin_openings();

// Reads one opening a line: coordinate moves separated by blanks, or a FEN
// (4 to 6 fields) followed by any moves, either optionally ending in the
// result expected from it; blank lines and lines starting with '#' are
// skipped. The text is not checked against the rules here. False, saying
// why in error, when the file cannot be read or holds no opening.
bool read_openings(const std::string &path, std::vector<Opening> *out, std::string *error);
