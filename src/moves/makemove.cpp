#include "moves/makemove.h"

#include <array>
#include <cassert>
#include <cstdint>

#include "moves/move.h"
#include "position/attack.h"
#include "position/bitboard.h"
#include "position/board.h"
#include "position/geometry.h"

namespace {

struct castle_info_t {
    uint8_t pass_a, pass_b;     // squares the king crosses or lands on
    uint8_t rook_from, rook_to;
    uint8_t rook;
};

constexpr castle_info_t make_castle_info(uint8_t a, uint8_t b, uint8_t from, uint8_t to, uint8_t rook) {
    return {a, b, from, to, rook};
}

// Indexed by castle kind (1, 2, 4, 8).
constexpr std::array<castle_info_t, 9> castle_info = [] {
    std::array<castle_info_t, 9> t{};
    t[CASTLE_WK] = make_castle_info(F1, G1, H1, F1, W_ROOK);
    t[CASTLE_WQ] = make_castle_info(D1, C1, A1, D1, W_ROOK);
    t[CASTLE_BK] = make_castle_info(F8, G8, H8, F8, B_ROOK);
    t[CASTLE_BQ] = make_castle_info(D8, C8, A8, D8, B_ROOK);
    return t;
}();

// The rights a move keeps, by the squares it leaves and reaches: a king
// leaving its start square loses both, a rook leaving its corner loses its
// side, and a rook taken on its corner loses its side too, so that no other
// rook arriving there later can castle.
constexpr std::array<uint8_t, 128> castle_keep = [] {
    std::array<uint8_t, 128> t{};
    for (auto &v : t) v = 15;
    t[E1] = 15 & ~(CASTLE_WK | CASTLE_WQ);
    t[H1] = 15 & ~CASTLE_WK;
    t[A1] = 15 & ~CASTLE_WQ;
    t[E8] = 15 & ~(CASTLE_BK | CASTLE_BQ);
    t[H8] = 15 & ~CASTLE_BK;
    t[A8] = 15 & ~CASTLE_BQ;
    return t;
}();

inline uint64_t bit(int sq) { return sq_bit(sq); }

// The keys a move changes. Make accumulates them in registers; undo reads
// the old keys back from the history and passes a scratch pair whose updates
// the compiler drops.
struct keys_t {
    uint64_t hash, pawn;
};

// The three updates every move is made of, each written once for make and
// undo: a piece arriving on an empty square, leaving one, or moving between
// two. Each keeps the 0x88 square, the piece list, the bit sets, the keys and
// the material in step. A piece that arrives goes to the front of its list.
[[gnu::always_inline]] inline void add_piece(board_t &b, int code, int sq, keys_t &keys) {
    const int colour = piece_colour(code), type = piece_type(code);
    list_link(code, sq);
    square[sq] = static_cast<uint8_t>(code);
    b.colour_bb[colour] ^= bit(sq);
    b.type_bb[type] ^= bit(sq);
    keys.hash ^= zobrist_psq[code][sq];
    if (type == PAWN) {
        keys.pawn ^= zobrist_psq[code][sq];
        b.pawn_bb[colour] |= bit(sq);
        ++b.pawn_count;
        b.pawn_mat[colour] += pval[code];
    } else {
        b.nonpawn_total += pval[code];
        b.piece_mat[colour] += pval[code];
        ++b.piece_count[colour];
    }
    ++b.code_count[code];
}

[[gnu::always_inline]] inline void remove_piece(board_t &b, int code, int sq, keys_t &keys) {
    const int colour = piece_colour(code), type = piece_type(code);
    list_unlink(sq);
    square[sq] = EMPTY;
    b.colour_bb[colour] ^= bit(sq);
    b.type_bb[type] ^= bit(sq);
    keys.hash ^= zobrist_psq[code][sq];
    if (type == PAWN) {
        keys.pawn ^= zobrist_psq[code][sq];
        b.pawn_bb[colour] &= ~bit(sq);
        --b.pawn_count;
        b.pawn_mat[colour] -= pval[code];
    } else {
        b.nonpawn_total -= pval[code];
        b.piece_mat[colour] -= pval[code];
        --b.piece_count[colour];
    }
    --b.code_count[code];
}

// The piece keeps its place in its list.
[[gnu::always_inline]] inline void move_piece(board_t &b, int code, int from, int to, keys_t &keys) {
    const int colour = piece_colour(code), type = piece_type(code);
    const uint64_t both = bit(from) | bit(to);
    list_move(from, to);
    square[to] = static_cast<uint8_t>(code);
    square[from] = EMPTY;
    b.colour_bb[colour] ^= both;
    b.type_bb[type] ^= both;
    const uint64_t key = zobrist_psq[code][from] ^ zobrist_psq[code][to];
    keys.hash ^= key;
    if (type == PAWN) {
        keys.pawn ^= key;
        b.pawn_bb[colour] ^= both;
    }
}

// Make and undo come in two forms per colour: the common one for every move
// that neither castles nor promotes, which calls nothing and so keeps its
// values in scratch registers, and the special one for castling and
// promotions, kept out of line.

// Plays a move of side C; the colour is fixed at compile time, so every
// colour test below folds away. n is the history count. The history record
// is written as soon as everything it holds is known, so that those values
// need not be kept for the end.
template <int C, bool Special>
inline bool make_move(uint32_t m, int n);

// Takes back the last move, made by side C.
template <int C, bool Special>
inline void undo_move();

template <int C, bool Special>
[[gnu::always_inline]] inline bool make_move(uint32_t m, int n) {
    constexpr int Them = 1 - C;
    constexpr int pawn = make_code(C, PAWN);
    constexpr int up = pawn_up(C);
    board_t &b = board_;
    const int from = move_from(m), to = move_to(m), flags = move_flags(m);
    const uint64_t old_key = b.hash_key, old_pawn_key = b.pawn_key;
    keys_t keys{old_key, old_pawn_key};

    if constexpr (Special) {
        // A castle through or out of check is refused before anything changes.
        if (flags & MOVE_CASTLE) {
            const castle_info_t &c = castle_info[flags & 15];
            if (is_sq_attacked(king_square(C), Them) || is_sq_attacked(c.pass_a, Them) ||
                is_sq_attacked(c.pass_b, Them))
                return false;
            move_piece(b, c.rook, c.rook_from, c.rook_to, keys);
        }
    }

    // The counters next to each other in the record (move number, ply, history
    // count) are updated in different blocks: a compiler that fused two of
    // them into one wide load would make it wait for the separate stores of
    // the last undo.
    b.move_number += C;

    const int p = square[from];
    // En passant takes the pawn behind the target.
    const int c = (flags & MOVE_EP) ? to - up : to;
    const int captured = (flags & MOVE_CAPTURE) ? square[c] : 0;
    const int rights = b.castle;
    const int kept = rights & castle_keep[from] & castle_keep[to];
    const int old_ep = b.ep;
    // The record keeps the old rights only when the move changed them.
    b.hs[n] = hist_t{m,
                     static_cast<uint8_t>(old_ep),
                     static_cast<uint8_t>(kept != rights ? rights : 0),
                     static_cast<uint8_t>(p),
                     static_cast<uint8_t>(captured),
                     b.fifty,
                     old_key,
                     old_pawn_key};
    b.hist_count = n + 1;

    // The en-passant square is set after every double push, takeable or not.
    const int new_ep = (p == pawn && to - from == 2 * up) ? from + up : 0;
    keys.hash ^= zobrist_side[1] ^ zobrist_ep[old_ep] ^ zobrist_ep[new_ep];
    b.ep = static_cast<uint8_t>(new_ep);
    if (kept != rights) [[unlikely]] {
        b.castle = static_cast<uint8_t>(kept);
        keys.hash ^= zobrist_castle[rights] ^ zobrist_castle[kept];
    }

    if (captured) remove_piece(b, captured, c, keys);
    const int promotion = Special ? move_promotion(m) : 0;
    if (Special && promotion) {
        remove_piece(b, p, from, keys);
        add_piece(b, promotion, to, keys);
    } else {
        move_piece(b, p, from, to, keys);
    }

    // The count stops at the top of its 8-bit range: wrapping to negative
    // values after 127 quiet plies would let the fifty-move rule lapse.
    b.fifty = static_cast<int8_t>((captured || p == pawn) ? 0 : b.fifty + (b.fifty < INT8_MAX));
    b.side = static_cast<int8_t>(Them);
    b.xside = static_cast<int8_t>(C);
    b.hash_key = keys.hash;
    b.pawn_key = keys.pawn;
    ++b.ply;

    if (sq_attacked_by<Them>(king_square(C))) {
        undo_move<C, Special>();
        return false;
    }
    return true;
}

template <int C, bool Special>
[[gnu::always_inline]] inline void undo_move() {
    constexpr int Them = 1 - C;
    constexpr int up = pawn_up(C);
    board_t &b = board_;
    const hist_t &h = b.hs[--b.hist_count];
    b.side = static_cast<int8_t>(C);
    b.xside = static_cast<int8_t>(Them);
    b.move_number -= C;  // far from the ply, as in make

    const uint32_t m = h.move;
    const int from = move_from(m), to = move_to(m), flags = move_flags(m);
    // The keys come back from the record.
    keys_t unused{};

    if (Special && (flags & MOVE_CASTLE)) {
        const castle_info_t &c = castle_info[flags & 15];
        move_piece(b, c.rook, c.rook_to, c.rook_from, unused);
    }

    const int p = h.moved;
    if (Special && (flags & MOVE_PROMOTION)) {
        // The pawn comes back at the front of its list.
        remove_piece(b, move_promotion(m), to, unused);
        add_piece(b, p, from, unused);
    } else {
        move_piece(b, p, to, from, unused);
    }

    if (flags & MOVE_CAPTURE) add_piece(b, h.captured, (flags & MOVE_EP) ? to - up : to, unused);

    b.fifty = h.fifty;
    b.ep = h.ep;
    if (h.castle) b.castle = h.castle;
    b.hash_key = h.hash_key;
    b.pawn_key = h.pawn_key;
    --b.ply;
}

// The special forms, out of line.
template <int C>
[[gnu::noinline]] bool make_special(uint32_t m, int n) {
    return make_move<C, true>(m, n);
}

template <int C>
[[gnu::noinline]] void undo_special() {
    undo_move<C, true>();
}

constexpr int SPECIAL = MOVE_CASTLE | MOVE_PROMOTION;

}  // namespace

bool move_make(uint32_t m) {
    const int n = board_.hist_count;
    if (n >= HIST_SIZE) return false;
    const bool special = move_flags(m) & SPECIAL;
    const bool made = board_.side == WHITE ? (special ? make_special<WHITE>(m, n) : make_move<WHITE, false>(m, n))
                                           : (special ? make_special<BLACK>(m, n) : make_move<BLACK, false>(m, n));
    assert(board_is_consistent());
    return made;
}

bool move_undo() {
    const int n = board_.hist_count;
    if (n == 0) return false;
    const bool special = move_flags(board_.hs[n - 1].move) & SPECIAL;
    // The mover is the side not to move now.
    if (board_.side == BLACK) {
        if (special) undo_special<WHITE>();
        else undo_move<WHITE, false>();
    } else {
        if (special) undo_special<BLACK>();
        else undo_move<BLACK, false>();
    }
    assert(board_is_consistent());
    return true;
}

null_move_state_t make_null_move() {
    board_t &b = board_;
    const null_move_state_t saved{b.ep, b.castle, b.fifty, b.side, b.xside, b.hash_key};
    b.hash_key = key_after_null();
    ++b.ply;
    b.fifty = 0;
    b.side = saved.xside;
    b.xside = saved.side;
    b.ep = 0;
    return saved;
}

void undo_null_move(const null_move_state_t &saved) {
    board_t &b = board_;
    --b.ply;
    b.ep = saved.ep;
    b.castle = saved.castle;
    b.fifty = saved.fifty;
    b.side = saved.side;
    b.xside = saved.xside;
    b.hash_key = saved.hash_key;
}
