#pragma once
// Standard algebraic notation (Nf3, exd5, O-O, e8=Q+) for the console: the
// move a person typed, and the engine's own moves written as people read them.
#include <cstdint>

// Room for the longest move text (Qh4xe1+, exd8=Q#) and its NUL.
constexpr int SAN_SIZE = 12;

enum class san_status : uint8_t {
    found,         // exactly one legal move fits the text
    not_san,       // the text is no move in algebraic notation at all
    no_such_move,  // it is well formed, but no legal move fits it
    ambiguous,     // more than one legal move fits it
};

struct position_t;

// Reads a move of the side to move of pos. Trailing blanks and the marks
// + # ! ? are ignored; castling is O-O or O-O-O (0-0, 0-0-0 too); promotions
// are written e8=Q or e8Q. The piece letters are upper case, so that bxc3 is a
// pawn's capture and Bxc3 a bishop's. A move naming a capture must be one.
// Only legal moves count, so a pinned piece makes no move ambiguous. On
// found, *move is the generated move word; otherwise it is 0.
san_status san_to_move(position_t &pos, const char *text, uint32_t *move);

// Writes a legal move of pos in the notation, with the fewest
// disambiguation characters (file, else rank, else both) and the mark + or #
// when it gives check or mate, into out (SAN_SIZE bytes).
// Returns the number of characters written before the NUL.
int move_to_san(position_t &pos, uint32_t move, char *out);

// Writes the last move made on pos in the notation (taking it back and
// making it again to see the position it was played in); "" when there is
// none.
int last_move_to_san(position_t &pos, char *out);

