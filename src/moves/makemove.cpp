#include "moves/makemove.h"

#include <array>
#include <cassert>
#include <cstdint>

#include "moves/move.h"
#include "position/attack.h"
#include "position/bitboard.h"
#include "position/board.h"

namespace {

struct castle_info_t {
    uint8_t pass_a, pass_b;     // squares the king crosses or lands on
    uint8_t rook_from, rook_to;
    uint8_t rook;
    uint64_t key;               // key change of the rook's move
};

constexpr castle_info_t make_castle_info(uint8_t a, uint8_t b, uint8_t from, uint8_t to, uint8_t rook) {
    return {a, b, from, to, rook, zobrist_psq[rook][from] ^ zobrist_psq[rook][to]};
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

// Flips the squares of set in the bit sets of one colour and piece type: a
// piece arriving, leaving, or moving (both squares at once).
inline void flip_bits(board_t &b, int colour, int type, uint64_t set) {
    b.colour_bb[colour] ^= set;
    b.type_bb[type] ^= set;
}

// Make and undo come in two forms per colour: the common one for every move
// that neither castles nor promotes, which calls nothing and so keeps its
// values in scratch registers, and the special one for castling and
// promotions, kept out of line.

// Plays a move of side Us; the colour is fixed at compile time, so every
// colour test below folds away. n is the history count. The history record
// is written as soon as everything it holds is known, so that those values
// need not be kept for the end.
template <int Us, bool Special>
inline bool make_move(uint32_t m, int n);

// Takes back the last move, made by side Us.
template <int Us, bool Special>
inline void undo_move();

template <int Us, bool Special>
[[gnu::always_inline]] inline bool make_move(uint32_t m, int n) {
    constexpr int Them = 1 - Us;
    constexpr int pawn = make_code(Us, PAWN);
    constexpr int up = Us == WHITE ? 16 : -16;
    board_t &b = board_;
    const int from = move_from(m), to = move_to(m), flags = move_flags(m);

    if constexpr (Special) {
        // A castle through or out of check is refused before anything changes.
        if (flags & MOVE_CASTLE) {
            const castle_info_t &c = castle_info[flags & 15];
            if (is_sq_attacked(king_square(Us), Them) || is_sq_attacked(c.pass_a, Them) ||
                is_sq_attacked(c.pass_b, Them))
                return false;
            square[c.rook_to] = c.rook;
            square[c.rook_from] = EMPTY;
            list_move(c.rook_from, c.rook_to);
            flip_bits(b, Us, ROOK, bit(c.rook_from) | bit(c.rook_to));
        }
    }

    // The counters next to each other in the record (move number, ply, history
    // count) are updated in different blocks: a compiler that fused two of
    // them into one wide load would make it wait for the separate stores of
    // the last undo.
    b.move_number += Us;

    const int p = square[from];
    // En passant takes the pawn behind the target.
    const int c = (flags & MOVE_EP) ? to - up : to;
    const int captured = (flags & MOVE_CAPTURE) ? square[c] : 0;
    const int rights = b.castle;
    const int kept = rights & castle_keep[from] & castle_keep[to];
    const int old_ep = b.ep;
    const uint64_t old_key = b.hash_key, old_pawn_key = b.pawn_key;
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
    uint64_t key = old_key ^ zobrist_side[1] ^ zobrist_psq[p][from] ^ zobrist_ep[old_ep] ^ zobrist_ep[new_ep];
    uint64_t pawn_key = old_pawn_key;
    b.ep = static_cast<uint8_t>(new_ep);
    if (kept != rights) [[unlikely]] {
        b.castle = static_cast<uint8_t>(kept);
        key ^= zobrist_castle[rights] ^ zobrist_castle[kept];
    }

    if (captured) {
        if (captured == make_code(Them, PAWN)) {
            --b.pawn_count;
            b.pawn_mat[Them] -= 100;
            pawn_key ^= zobrist_psq[captured][c];
            b.pawn_bb[Them] &= ~bit(c);
        } else {
            b.nonpawn_total -= pval[captured];
            b.piece_mat[Them] -= pval[captured];
            --b.piece_count[Them];
        }
        --b.code_count[captured];
        key ^= zobrist_psq[captured][c];
        list_unlink(c);
        square[c] = EMPTY;
        flip_bits(b, Them, piece_type(captured), bit(c));
    }

    list_move(from, to);
    square[to] = static_cast<uint8_t>(p);
    square[from] = EMPTY;
    flip_bits(b, Us, piece_type(p), bit(from) | bit(to));

    const int promotion = Special ? move_promotion(m) : 0;
    if (Special && (flags & MOVE_CASTLE)) key ^= castle_info[flags & 15].key;
    if (Special && promotion) {
        list_unlink(to);
        list_link(promotion, to);
        square[to] = static_cast<uint8_t>(promotion);
        key ^= zobrist_psq[promotion][to];
        pawn_key ^= zobrist_psq[p][from];
        --b.pawn_count;
        b.pawn_mat[Us] -= 100;
        --b.code_count[p];
        ++b.piece_count[Us];
        b.nonpawn_total += pval[promotion];
        b.piece_mat[Us] += pval[promotion];
        ++b.code_count[promotion];
        b.pawn_bb[Us] &= ~bit(from);
        b.type_bb[PAWN] ^= bit(to);
        b.type_bb[piece_type(promotion)] ^= bit(to);
    } else {
        key ^= zobrist_psq[p][to];
        if (p == pawn) {
            pawn_key ^= zobrist_psq[p][from] ^ zobrist_psq[p][to];
            b.pawn_bb[Us] ^= bit(from) | bit(to);
        }
    }

    // The count stops at the top of its 8-bit range: wrapping to negative
    // values after 127 quiet plies would let the fifty-move rule lapse.
    b.fifty = static_cast<int8_t>((captured || p == pawn) ? 0 : b.fifty + (b.fifty < INT8_MAX));
    b.side = static_cast<int8_t>(Them);
    b.xside = static_cast<int8_t>(Us);
    b.hash_key = key;
    b.pawn_key = pawn_key;
    ++b.ply;

    if (sq_attacked_by<Them>(king_square(Us))) {
        undo_move<Us, Special>();
        return false;
    }
    return true;
}

template <int Us, bool Special>
[[gnu::always_inline]] inline void undo_move() {
    constexpr int Them = 1 - Us;
    constexpr int pawn = make_code(Us, PAWN);
    constexpr int up = Us == WHITE ? 16 : -16;
    board_t &b = board_;
    const hist_t &h = b.hs[--b.hist_count];
    b.side = static_cast<int8_t>(Us);
    b.xside = static_cast<int8_t>(Them);
    b.move_number -= Us;  // far from the ply, as in make

    const uint32_t m = h.move;
    const int from = move_from(m), to = move_to(m), flags = move_flags(m);

    if (Special && (flags & MOVE_CASTLE)) {
        const castle_info_t &c = castle_info[flags & 15];
        square[c.rook_from] = c.rook;
        square[c.rook_to] = EMPTY;
        list_move(c.rook_to, c.rook_from);
        flip_bits(b, Us, ROOK, bit(c.rook_from) | bit(c.rook_to));
    }

    const int p = h.moved;
    if (Special && (flags & MOVE_PROMOTION)) {
        // The pawn comes back at the front of its list.
        const int promotion = move_promotion(m);
        list_unlink(to);
        list_link(p, from);
        --b.piece_count[Us];
        ++b.pawn_count;
        b.nonpawn_total -= pval[promotion];
        b.piece_mat[Us] -= pval[promotion];
        ++b.code_count[p];
        b.pawn_mat[Us] += 100;
        --b.code_count[promotion];
        b.pawn_bb[Us] |= bit(from);
        b.type_bb[PAWN] ^= bit(to);
        b.type_bb[piece_type(promotion)] ^= bit(to);
    } else {
        list_move(to, from);
        if (p == pawn) b.pawn_bb[Us] ^= bit(from) | bit(to);
    }
    square[from] = static_cast<uint8_t>(p);
    square[to] = EMPTY;
    flip_bits(b, Us, piece_type(p), bit(from) | bit(to));

    if (flags & MOVE_CAPTURE) {
        const int c = (flags & MOVE_EP) ? to - up : to;
        const int x = h.captured;
        list_link(x, c);
        square[c] = static_cast<uint8_t>(x);
        flip_bits(b, Them, piece_type(x), bit(c));
        if (x == make_code(Them, PAWN)) {
            ++b.pawn_count;
            b.pawn_mat[Them] += 100;
            b.pawn_bb[Them] |= bit(c);
        } else {
            b.nonpawn_total += pval[x];
            b.piece_mat[Them] += pval[x];
            ++b.piece_count[Them];
        }
        ++b.code_count[x];
    }

    b.fifty = h.fifty;
    b.ep = h.ep;
    if (h.castle) b.castle = h.castle;
    b.hash_key = h.hash_key;
    b.pawn_key = h.pawn_key;
    --b.ply;
}

// The special forms, out of line.
template <int Us>
[[gnu::noinline]] bool make_special(uint32_t m, int n) {
    return make_move<Us, true>(m, n);
}

template <int Us>
[[gnu::noinline]] void undo_special() {
    undo_move<Us, true>();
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
