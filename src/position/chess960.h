#pragma once
// The start arrays of Chess960 by their Scharnagl number, and the FEN of a
// start position with an array for each side (Double Fischer Random when
// the two differ).
#include <string>

constexpr int CHESS960_ARRAYS = 960;   // numbers 0 to 959
constexpr int CHESS960_STANDARD = 518;  // RNBQKBNR

// The first-rank pieces of array n (0 to 959) from file a to file h, as
// upper-case letters: "RNBQKBNR" for 518. Empty for a number outside the range.
std::string chess960_array(int n);

// The Shredder-FEN of the start position with white's pieces in array white
// and black's in array black, all four castling rights held; empty when a
// number is outside the range.
std::string chess960_start_fen(int white, int black);
