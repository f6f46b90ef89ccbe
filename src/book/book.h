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

#include <cstdio>

// An opened book file, with the generator of its weighted draws. In use
// while it is open and a probe has not found it empty. Closed with the object.
struct book_t {
    std::FILE *file = nullptr;
    long size = 0;  // whole 16-byte entries in the file; a trailing partial entry is not counted
    bool in_use = false;
    uint64_t random = 0;  // state of the draws' generator, seeded from the clock at opening

    book_t() = default;
    book_t(const book_t &) = delete;
    book_t &operator=(const book_t &) = delete;
    ~book_t();
};

// Opens book.bin of the working directory (closing what was open); true,
// and the book in use, when it could be opened.
bool book_open(book_t &book);

// Closes the book; it is no longer in use.
void book_close(book_t &book);

// Whether the book is open and has not been found empty.
inline bool book_in_use(const book_t &book) { return book.in_use; }

struct position_t;

// The Polyglot key of pos.
uint64_t book_key(const position_t &pos);

// A weighted random book move for pos: the matching generated move, flags
// included. False when the book has none, and in a position of a
// non-standard castling array (a Chess960 game asks no book at all); a book
// found empty is no longer in use.
bool book_move(book_t &book, const position_t &pos, move_t *out);
