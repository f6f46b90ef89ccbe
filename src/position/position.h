#pragma once
// The position record: a guard-banded 0x88 board with piece lists,
// incremental material, bitboards and Zobrist keys, and the reading and
// writing of FEN.
#include <array>
#include <bit>
#include <cstdint>

#include "nnue/accumulator.h"

// Square content bytes.
constexpr uint8_t EMPTY = 0x20;
constexpr uint8_t GUARD = 0xFF;

// Piece codes: type = code & 7, colour = code >> 3.
enum : uint8_t {
    PAWN = 1, KNIGHT = 2, BISHOP = 3, ROOK = 4, QUEEN = 5, KING = 6,
    W_PAWN = 1, W_KNIGHT, W_BISHOP, W_ROOK, W_QUEEN, W_KING,
    B_PAWN = 9, B_KNIGHT, B_BISHOP, B_ROOK, B_QUEEN, B_KING,
};
constexpr int WHITE = 0;
constexpr int BLACK = 1;

// Castling-right bits, which are also the castle kinds of castling moves.
constexpr uint8_t CASTLE_WK = 1;
constexpr uint8_t CASTLE_WQ = 2;
constexpr uint8_t CASTLE_BK = 4;
constexpr uint8_t CASTLE_BQ = 8;

// The place of a right's bit (WK 0, WQ 1, BK 2, BQ 3), which indexes the
// castling rules of a position.
constexpr int castle_index(int right) { return std::countr_zero(static_cast<unsigned>(right)); }

// Squares that the code names directly.
enum : uint8_t {
    A1 = 0, B1, C1, D1, E1, F1, G1, H1,
    A2 = 16, B2, C2, D2, E2, F2, G2, H2,
    A3 = 32, B3, C3, D3, E3, F3, G3, H3,
    A4 = 48, B4, C4, D4, E4, F4, G4, H4,
    A5 = 64, B5, C5, D5, E5, F5, G5, H5,
    A6 = 80, B6, C6, D6, E6, F6, G6, H6,
    A7 = 96, B7, C7, D7, E7, F7, G7, H7,
    A8 = 112, B8, C8, D8, E8, F8, G8, H8,
};

constexpr int rank_of(int sq) { return sq >> 4; }
constexpr int file_of(int sq) { return sq & 7; }
constexpr bool on_board(int sq) { return (sq & 0x88) == 0; }
constexpr int piece_type(int code) { return code & 7; }
constexpr int piece_colour(int code) { return code >> 3; }
constexpr int make_code(int colour, int type) { return colour * 8 + type; }

// Undo history room: the moves of a game and of the running search together.
constexpr int HIST_SIZE = 1024;
// Room a game leaves free for the deepest search line.
constexpr int HIST_SEARCH_RESERVE = 320;

struct piece_node_t {
    uint8_t prev;
    uint8_t next;
};

struct hist_t {
    uint32_t move;      // move word of the move made
    uint8_t ep;         // ep before the move
    uint8_t castle;     // castle before the move when the move could change it, else 0
    uint8_t moved;      // code of the moving piece
    uint8_t captured;   // code of the captured piece, 0 for none
    int8_t fifty;       // fifty-move counter before the move
    uint64_t hash_key;  // keys before the move
    uint64_t pawn_key;
};

// Piece-list sentinel of a piece code; its list runs from piece[sentinel].next
// while the index stays below 120.
constexpr int list_head(int code) { return 255 - code; }
constexpr int LIST_END = 120;

// How one castling right is played in the start array of the game (any
// Chess960 array, each side its own): the king goes to g1 or c1 and the rook
// to f1 or d1 (g8, c8, f8, d8 for black), from wherever they start.
struct castle_rule_t {
    uint8_t king_from, king_to;
    uint8_t rook_from, rook_to;
    uint64_t empty;  // squares (bit set) that must be empty, the castling king and rook apart
    uint64_t path;   // the king's squares from start to destination, both included: none may be attacked
};

// Iterates the squares of the pieces of one code: for (int sq : pos.pieces_of(code)).
struct piece_list_range {
    const piece_node_t *nodes;
    int head;
    struct iterator {
        const piece_node_t *nodes;
        int sq;
        int operator*() const { return sq; }
        iterator &operator++() {
            sq = nodes[sq].next;
            return *this;
        }
        bool operator!=(const iterator &) const { return sq < LIST_END; }
    };
    iterator begin() const { return {nodes, nodes[head].next}; }
    iterator end() const { return {nodes, 0}; }
};

// A position: the board, the piece lists, the incremental material, bit sets
// and keys, and the undo history of the moves that led to it. The functions
// that read or change a position take it explicitly; several can exist side
// by side.
struct position_t {
    uint8_t squares[256];  // the 0x88 board behind a guard band of 48 cells: see piece_on
    piece_node_t piece[256];
    uint8_t ep;
    int8_t side;
    int8_t xside;
    uint8_t castle;
    int8_t fifty;
    int32_t move_number;
    int32_t ply;
    int32_t hist_count;
    uint64_t hash_key;
    uint64_t pawn_key;
    hist_t hs[HIST_SIZE];
    int8_t pawn_count;
    int32_t nonpawn_total;
    int32_t pawn_mat[2];
    int32_t piece_mat[2];
    int8_t piece_count[2];
    int8_t code_count[16];
    uint64_t pawn_bb[2];
    uint64_t colour_bb[2];  // bit sets of each colour's pieces
    uint64_t type_bb[8];    // bit sets of each piece type, both colours

    // Castling, fixed when the position is set up from its FEN: the rules of
    // the rights held then (by castle_index), the rights a move keeps by a
    // square it leaves or reaches, and the key of every set of rights (the
    // rook files of a Chess960 array mixed in, so that two arrays with the
    // same bits do not share keys).
    castle_rule_t castle_rules[4];
    uint8_t castle_keep[128];
    uint64_t castle_key[16];
    uint8_t chess960;      // some right is not the standard game's (king on e1/e8, rook in its corner)
    uint8_t shredder_fen;  // the FEN named the rights by rook files alone: written back the same way

    // The network's accumulators along the moves made (nnue/accumulator.h):
    // make pushes, undo pops, and a position set up starts with none computed.
    // Last in the record: setting up a position clears everything before it.
    nnue_stack_t nnue;

    // The content of square sq, for sq from -48 to 207: every step from an
    // on-board square lands in the guard band, which reads GUARD. The band is
    // skipped on the pointer, not added to sq: an index sq + 48 would be
    // widened to 64 bits anew at every access.
    uint8_t piece_on(int sq) const { return (squares + 48)[sq]; }
    void set_piece_on(int sq, int code) { (squares + 48)[sq] = static_cast<uint8_t>(code); }

    // The bit sets of the board: all pieces, and those of one colour and type.
    uint64_t occupied_bb() const { return colour_bb[WHITE] | colour_bb[BLACK]; }
    uint64_t pieces_bb(int colour, int type) const { return colour_bb[colour] & type_bb[type]; }

    int king_square(int colour) const { return piece[list_head(make_code(colour, KING))].next; }

    piece_list_range pieces_of(int code) const { return {piece, list_head(code)}; }

    // Whether a castling right still held names the rook on sq.
    bool castling_rook(int colour, int sq) const {
        for (int i = 2 * colour; i < 2 * colour + 2; ++i)
            if ((castle & (1 << i)) && castle_rules[i].rook_from == sq) return true;
        return false;
    }

    // Piece-list maintenance shared by make/undo and the temporary moves of
    // the legality test. A piece is linked at the front of its list.
    void list_link(int code, int sq) {
        const int head = list_head(code);
        const int first = piece[head].next;
        piece[sq].next = static_cast<uint8_t>(first);
        piece[first].prev = static_cast<uint8_t>(sq);
        piece[head].next = static_cast<uint8_t>(sq);
        piece[sq].prev = static_cast<uint8_t>(head);
    }

    void list_unlink(int sq) {
        const piece_node_t node = piece[sq];
        piece[node.prev].next = node.next;
        piece[node.next].prev = node.prev;
    }

    // Moves the node of the piece on from to to, keeping its place in its list.
    void list_move(int from, int to) {
        const piece_node_t node = piece[from];
        piece[to] = node;
        piece[node.prev].next = static_cast<uint8_t>(to);
        piece[node.next].prev = static_cast<uint8_t>(to);
    }
};

// Piece values by code (kings 0).
inline constexpr int32_t pval[16] = {0, 100, 321, 325, 500, 950, 0, 0,
                                      0, 100, 321, 325, 500, 950, 0, 0};

// 0x88 square to bit index (rank * 8 + file, a1 = 0, h8 = 63; 0 off the board) and back.
inline constexpr std::array<int32_t, 128> rsz = [] {
    std::array<int32_t, 128> t{};
    for (int sq = 0; sq < 128; ++sq) t[sq] = on_board(sq) ? rank_of(sq) * 8 + file_of(sq) : 0;
    return t;
}();
inline constexpr std::array<int32_t, 64> rsu = [] {
    std::array<int32_t, 64> t{};
    for (int i = 0; i < 64; ++i) t[i] = (i >> 3) * 16 + (i & 7);
    return t;
}();

// Zobrist keys: fixed pseudo-random values made at compile time. The keys are
// only ever compared with keys made by the same program, so any well-mixed
// constants do; entry 0 of the castle and en-passant rows and white's side
// entry are zero.
struct zobrist_tables {
    uint64_t psq[15][128];
    uint64_t castle[16];
    uint64_t ep[128];
    uint64_t side[2];
    uint64_t castle_rook[4][8];  // by right and rook file, for the rights of a Chess960 array
};

constexpr zobrist_tables make_zobrist() {
    zobrist_tables z{};
    uint64_t state = 0x51A7E5C0FFEE1234ULL;
    auto next = [&state] {  // splitmix64
        uint64_t x = (state += 0x9E3779B97F4A7C15ULL);
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
        return x ^ (x >> 31);
    };
    for (int code = 1; code < 15; ++code)
        for (int sq = 0; sq < 128; ++sq) z.psq[code][sq] = next();
    for (int c = 1; c < 16; ++c) z.castle[c] = next();
    for (int sq = 1; sq < 128; ++sq) z.ep[sq] = next();
    z.side[1] = next();
    for (auto &right : z.castle_rook)
        for (uint64_t &key : right) key = next();
    return z;
}

inline constexpr zobrist_tables zobrist = make_zobrist();
inline constexpr const auto &zobrist_psq = zobrist.psq;
inline constexpr const auto &zobrist_castle = zobrist.castle;
inline constexpr const auto &zobrist_ep = zobrist.ep;
inline constexpr const auto &zobrist_side = zobrist.side;
inline constexpr const auto &zobrist_castle_rook = zobrist.castle_rook;

inline constexpr const char START_FEN[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Sets up pos from a FEN. On failure returns false and keeps the previous
// position whole. Besides unreadable text it refuses positions that cannot
// be played safely: not exactly one king of each colour, the side not to
// move in check, more than 16 pieces or 8 pawns of a colour, pawns on the
// first or last rank. The castling field may be X-FEN (KQkq for the
// outermost rook on each side of the king, a file letter for an inner one)
// or Shredder-FEN (file letters, HAha); a right whose king is not on its
// first rank or whose rook is not there is dropped, as is a second right on
// the same side of a king and an en-passant square that no double push can
// have left.
bool board_from_fen(position_t &pos, const char *fen);

// Writes the FEN of the position into out (at least 100 bytes); a negative
// fifty-move counter is cleared to 0 first. Castling is KQkq when every
// right is the standard game's; otherwise file letters, except that a
// position read from X-FEN keeps K and Q for the outermost rooks. Returns 0.
int board_to_fen(position_t &pos, char *out);

// Makes room in the undo history of a long game: drops the records older
// than the last irreversible move (a capture or a pawn move), whose
// positions cannot recur, and then the oldest ones beyond HIST_SIZE -
// HIST_SEARCH_RESERVE. Only taking those moves back, and a repetition of a
// position that many plies ago, are lost. Returns the number dropped.
int board_trim_history(position_t &pos);

// Recomputes keys, material, counts, bitboards and piece lists from the
// squares and compares them with the incremental fields. For tests and
// debug builds; true when everything agrees.
bool board_is_consistent(const position_t &pos);

// Key compositions from scratch, for the consistency check and the tests.
uint64_t board_compute_hash_key(const position_t &pos);
uint64_t board_compute_pawn_key(const position_t &pos);
