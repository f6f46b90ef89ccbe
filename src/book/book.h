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

// The Polyglot key of the current position.
uint64_t book_key();

// A weighted random book move for the current position: the matching
// generated move, flags included. False when the book has none.
bool book_move(move_t *out);
