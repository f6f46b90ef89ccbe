#pragma once
// The training data of the network: one 32-byte record a position, written
// by quoll_datagen, read by the trainer, made from the text format by
// quoll_convert. A file is the records back to back with no header, so files
// of several runs concatenate into one data set.
//
//   bytes  0-7   occupancy, bit s for square s (a1 = 0, h8 = 63), little-endian
//   bytes  8-23  the pieces of the occupied squares from a1 upwards, two a
//                byte (low nibble first): the engine's piece codes, colour * 8
//                + type (pawn 1 .. king 6)
//   bytes 24-25  the search's score in centipawns for the side to move, int16
//   byte  26     bit 7 the side to move (1 black); bits 0-6 the en-passant
//                square (0-63), or 64 for none
//   byte  27     castling rights: bit 0 white king side, 1 white queen side,
//                2 black king side, 3 black queen side
//   byte  28     the halfmove clock (as the engine keeps it, at most 127)
//   byte  29     the game's result for white: 0 lost, 1 draw, 2 won
//   byte  30     flags (PACKED_*)
//   byte  31     zero
#include <cstdint>
#include <cstdio>
#include <string>

struct position_t;

constexpr uint8_t PACKED_IN_CHECK = 1;    // the side to move is in check
constexpr uint8_t PACKED_NOISY_BEST = 2;  // the search's best move captures or promotes
constexpr uint8_t PACKED_GAME_START = 4;  // the first position written of its game
constexpr uint8_t PACKED_NO_EP = 64;

struct packed_position_t {
    uint8_t occupancy[8];
    uint8_t pieces[16];
    int16_t score;
    uint8_t side_ep;
    uint8_t castle;
    uint8_t halfmove;
    uint8_t result;
    uint8_t flags;
    uint8_t reserved;
};
static_assert(sizeof(packed_position_t) == 32, "the record is the file format");

// A record's fields, unpacked.
struct unpacked_position_t {
    uint8_t board[64];  // piece code by square, 0 for empty
    int side;           // 0 white, 1 black
    int ep;             // 0-63, or -1 for none
    int castle;
    int halfmove;
    int score;       // side to move
    float result;    // for white: 0, 0.5 or 1
    uint8_t flags;
};

// Scores beyond this (mates, tablebase wins) are stored clamped to it.
constexpr int PACKED_SCORE_LIMIT = 32000;

// The record of pos with the search's score for the side to move, the game's
// result for white (0, 0.5, 1) and the flags.
packed_position_t pack_position(const position_t &pos, int score, float result, uint8_t flags);

// Sets the game's result for white (0, 0.5, 1) in a record packed before the
// game ended.
void set_packed_result(packed_position_t &p, float result);

// False for a record no writer makes: no king or two of a colour, a piece
// code out of range, a bad side/en-passant byte or result.
bool unpack_position(const packed_position_t &p, unpacked_position_t *out);

// The FEN of a record (castling as KQkq; the move number 1).
std::string packed_fen(const unpacked_position_t &u);

// The record of a FEN, or false when the engine refuses the FEN.
bool pack_fen(const std::string &fen, int score, float result, uint8_t flags, packed_position_t *out);

// The whole records in a file of them (a short tail is not counted), or -1
// when it cannot be opened.
int64_t packed_file_records(const std::string &path);

// Reads up to count records; returns the number read (short at the end).
inline size_t read_packed(FILE *f, packed_position_t *records, size_t count) {
    return std::fread(records, sizeof(packed_position_t), count, f);
}

inline bool write_packed(FILE *f, const packed_position_t *records, size_t count) {
    return std::fwrite(records, sizeof(packed_position_t), count, f) == count;
}
