#pragma once
// The position as a person reads it at the console.
#include <string>

struct position_t;

// Eight ranks of piece letters (upper case white, lower case black, '.' for
// an empty square), rank 8 on top with the rank numbers on the left and the
// file letters below, then the side to move, the castling rights, the
// en-passant square and the FEN, each on a line of its own.
std::string board_diagram(position_t &pos);

