#pragma once
// The move record and its coordinate notation (e2e4, e7e8q).
#include <cstdint>
#include <cstring>

constexpr uint8_t MOVE_EP = 0x10;
constexpr uint8_t MOVE_CAPTURE = 0x20;
constexpr uint8_t MOVE_PROMOTION = 0x40;
constexpr uint8_t MOVE_CASTLE = 0x80;

// Room for the moves of one position: no legal position has more than 218.
constexpr int MAX_MOVES = 256;

struct move_t {
    uint8_t from;
    uint8_t to;
    uint8_t flags;
    uint8_t promotion;  // code of the piece the pawn becomes, 0 for none
    int32_t score;      // ordering score; generators write 0
};
static_assert(sizeof(move_t) == 8, "a move is eight bytes: its word and its ordering score");

// The move word: from, to, flags and promotion in bits 0-7, 8-15, 16-23 and
// 24-31. It alone identifies a move; 0 is no move.
inline uint32_t move_word(const move_t &m) {
    return uint32_t(m.from) | uint32_t(m.to) << 8 | uint32_t(m.flags) << 16 | uint32_t(m.promotion) << 24;
}
constexpr int move_from(uint32_t word) { return word & 0xFF; }
constexpr int move_to(uint32_t word) { return (word >> 8) & 0xFF; }
constexpr int move_flags(uint32_t word) { return (word >> 16) & 0xFF; }
constexpr int move_promotion(uint32_t word) { return word >> 24; }
// The record of a move word (a table's, a line's), its ordering score 0.
constexpr move_t move_of(uint32_t word) {
    return move_t{static_cast<uint8_t>(move_from(word)), static_cast<uint8_t>(move_to(word)),
                  static_cast<uint8_t>(move_flags(word)), static_cast<uint8_t>(move_promotion(word)), 0};
}

// The two spellings of a promotion: upper case for the console (e7e8Q), the
// protocol's lower case for UCI (e7e8q).
enum class notation_t { console, uci };

// Writes the move as text followed by one blank and a NUL into out, which
// holds at least 7 bytes; returns the number of characters written before
// the NUL, the promotion letter in the given form. A castle is written as
// the king's move.
int move_to_text(uint32_t word, char *out, notation_t form = notation_t::console);

struct position_t;

// The same for a move of pos or of a line from it. Castling is written as
// the king's move to its destination (e1g1), or with chess960 (the
// UCI_Chess960 form) as the king taking its own rook (e1h1), which stays
// clear in every array (the rook's square is that of pos's array).
int move_to_text(const position_t &pos, uint32_t word, char *out, notation_t form = notation_t::console,
                 bool chess960 = false);

// Prints the move of pos and one blank to standard output, as the console writes it.
void print_move(const position_t &pos, uint32_t word);

// Reads a move in coordinate notation from the start of text. On success
// fills from, to and promotion (for the side to move of pos) of out and
// returns true; out is cleared first. With chess960 the king taking its own
// castling rook is read as that castle: to becomes the king's destination
// and flags its castle kind.
bool parse_move(const position_t &pos, const char *text, move_t *out, bool chess960 = false);
