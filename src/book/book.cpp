#include "book/book.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>

#include "book/random64.h"
#include "moves/movegen.h"
#include "position/position.h"
#include "position/geometry.h"
#include "support/clock.h"
#include "support/splitmix.h"

namespace {

constexpr long ENTRY_BYTES = 16;

// Indices into book_rnd beyond the piece-square entries.
constexpr int RND_CASTLE = 768;  // K, Q, k, q
constexpr int RND_EP = 772;      // en-passant file a..h
constexpr int RND_WHITE = 780;

// Piece code to the book format's piece kind: black pawn 0, white pawn 1,
// black knight 2, ... white king 11. Codes 0, 7, 8, 15 never stand on the board.
constexpr int kind_of_piece[16] = {
    0, 1, 3, 5, 7, 9, 11, 0,
    0, 0, 2, 4, 6, 8, 10, 0,
};

// The book writes castling as the king taking its own rook; the engine's
// castling move names the king's destination.
struct castle_translation_t {
    uint8_t king_from;
    uint8_t rook_corner;
    uint8_t king_to;
};
constexpr castle_translation_t castle_translation[4] = {
    {E1, H1, G1},
    {E1, A1, C1},
    {E8, H8, G8},
    {E8, A8, C8},
};

uint64_t read_be(const unsigned char *bytes, int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 8 | bytes[i];
    return value;
}

// Reads entry index (below the book's size). False when the seek or the read
// fails, for instance because the file shrank after it was opened.
bool read_entry(const book_t &book, long index, book_entry_t *entry) {
    assert(index >= 0 && index < book.size);
    unsigned char bytes[ENTRY_BYTES];
    if (std::fseek(book.file, index * ENTRY_BYTES, SEEK_SET) != 0) return false;
    if (std::fread(bytes, 1, sizeof bytes, book.file) != sizeof bytes) return false;
    entry->key = read_be(bytes, 8);
    entry->move = static_cast<uint16_t>(read_be(bytes + 8, 2));
    entry->weight = static_cast<uint16_t>(read_be(bytes + 10, 2));
    entry->learn = static_cast<uint32_t>(read_be(bytes + 12, 4));
    return true;
}

// True when a pawn of side C stands ready to take en passant on ep: the
// book key counts the en-passant file only then.
template <int C>
bool ep_capturable(const position_t &pos, int ep) {
    constexpr int up = pawn_up(C);
    const int own_pawn = make_code(C, PAWN);
    // The enemy pawn that double-stepped stands one square past ep; the own
    // pawns that can take stand beside it. Off-board cells read GUARD.
    return pos.piece_on(ep - up) == make_code(1 - C, PAWN) &&
           (pos.piece_on(ep - up + WEST) == own_pawn || pos.piece_on(ep - up + EAST) == own_pawn);
}

// A draw of 31 bits from the book's generator.
uint32_t next_draw(book_t &book) { return static_cast<uint32_t>(splitmix64(book.random) >> 33); }

constexpr double DRAWS = 2147483648.0;  // 2^31: a draw is below it

// An integer from 0 to sum - 1, in proportion r / 2^31, the draw r scaled
// to the running weight sum.
uint64_t scale_draw(uint32_t r, uint64_t sum) {
    return static_cast<uint64_t>(r / DRAWS * static_cast<double>(sum));
}

}  // namespace

book_t::~book_t() { book_close(*this); }

bool book_open(book_t &book) {
    // Opening again (OwnBook set to true once more) must not leak the
    // handle held so far.
    book_close(book);
    book.file = std::fopen("book.bin", "rb");
    // Probes read 16 bytes at scattered places; a stream buffer would only
    // fetch kilobytes around each and keep serving them after the file changed.
    if (book.file != nullptr) std::setvbuf(book.file, nullptr, _IONBF, 0);
    if (book.file != nullptr && std::fseek(book.file, 0, SEEK_END) == 0) {
        const long end = std::ftell(book.file);
        if (end >= 0) {
            book.in_use = true;
            book.size = end / ENTRY_BYTES;
            book.random = static_cast<uint64_t>(static_cast<uint32_t>(time_ms()));
            return true;
        }
    }
    book_close(book);
    return false;
}

void book_close(book_t &book) {
    if (book.file != nullptr) std::fclose(book.file);
    book.file = nullptr;
    book.size = 0;
    book.in_use = false;
}

uint64_t book_key(const position_t &pos) {
    uint64_t key = 0;
    // One walk over the whole chain of piece lists: sentinels (241..255) sit
    // between the lists and carry bit 0x80, pieces are the nodes below 120.
    for (int node = pos.piece[241].next; node != 255; node = pos.piece[node].next) {
        if (node >= LIST_END) continue;
        key ^= book_rnd[64 * kind_of_piece[pos.piece_on(node)] + 8 * rank_of(node) + file_of(node)];
    }
    for (int i = 0; i < 4; ++i)
        if (pos.castle & (1 << i)) key ^= book_rnd[RND_CASTLE + i];
    const int ep = pos.ep;
    if (ep != 0 && pos.piece_on(ep) == EMPTY &&
        (pos.side == WHITE ? ep_capturable<WHITE>(pos, ep) : ep_capturable<BLACK>(pos, ep)))
        key ^= book_rnd[RND_EP + file_of(ep)];
    if (pos.side == WHITE) key ^= book_rnd[RND_WHITE];
    return key;
}

bool book_move(book_t &book, const position_t &pos, move_t *out) {
    if (book.file == nullptr || book.size == 0) {
        book.in_use = false;
        return false;
    }
    // A Polyglot book holds the standard game: a position of another array
    // is never in it (and a Chess960 game, as the option says, asks no book
    // at all, so that the engine plays its own moves from every array).
    if (pos.chess960) return false;
    const uint64_t key = book_key(pos);

    // The first entry whose key is not below the position's.
    long lo = 0;
    long hi = book.size - 1;
    book_entry_t entry;
    while (lo < hi) {
        const long mid = lo + (hi - lo) / 2;
        if (!read_entry(book, mid, &entry)) return false;
        if (entry.key < key) lo = mid + 1;
        else hi = mid;
    }
    if (!read_entry(book, lo, &entry) || entry.key != key) return false;

    // One pass over the run: each entry replaces the choice so far with
    // probability weight / running sum, which leaves every entry chosen in
    // proportion to its weight, and one of weight 0 never.
    uint64_t sum = 0;
    bool chosen = false;
    uint16_t book_word = 0;
    for (long i = lo; i < book.size; ++i) {
        if (i != lo && !read_entry(book, i, &entry)) return false;
        if (entry.key != key) break;
        sum += entry.weight;
        if (scale_draw(next_draw(book), sum) < entry.weight) {
            book_word = entry.move;
            chosen = true;
        }
    }
    if (!chosen) return false;

    const int to_file = book_word & 7;
    const int to_rank = (book_word >> 3) & 7;
    const int from_file = (book_word >> 6) & 7;
    const int from_rank = (book_word >> 9) & 7;
    const int promotion_field = (book_word >> 12) & 7;
    const int from = 16 * from_rank + from_file;
    int to = 16 * to_rank + to_file;
    // Field 1..4 is knight..queen, one below the engine's piece types.
    const int promotion = promotion_field == 0 ? 0 : promotion_field + 1 + 8 * pos.side;
    if (piece_type(pos.piece_on(from)) == KING)
        for (const castle_translation_t &c : castle_translation)
            if (from == c.king_from && to == c.rook_corner) to = c.king_to;

    move_t list[MAX_MOVES];
    const int count = move_gen(pos, list);
    for (int i = 0; i < count; ++i)
        if (list[i].from == from && list[i].to == to && list[i].promotion == promotion) {
            *out = list[i];
            return true;
        }
    return false;
}
