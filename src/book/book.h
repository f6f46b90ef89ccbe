#pragma once
// The opening book: book.bin in the working directory, in the Polyglot format.
#include <cstdint>

#include "moves/move.h"

struct book_entry_t {
    uint64_t key;
    uint16_t move;
    uint16_t weight;
    uint32_t learn;
};

// Opens book.bin and sets own_book from the result.
void book_open();

// Closes the book; own_book becomes 0.
void book_close();

struct position_t;

// The Polyglot key of pos.
uint64_t book_key(const position_t &pos);

// A weighted random book move for pos: the matching generated move, flags
// included. False when the book has none, and in Chess960: with
// UCI_Chess960 on or in a position of a non-standard castling array.
bool book_move(const position_t &pos, move_t *out);

#include "position/global_position.h"  // transitional: the old signatures, removed in the next step
