#include "moves/makemove.h"

#include <cassert>
#include <cstdint>

#include "moves/move.h"
#include "position/attack.h"
#include "position/bitboard.h"
#include "position/position.h"
#include "position/geometry.h"

namespace {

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
[[gnu::always_inline]] inline void add_piece(position_t &b, int code, int sq, keys_t &keys) {
    const int colour = piece_colour(code), type = piece_type(code);
    b.list_link(code, sq);
    b.set_piece_on(sq, code);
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

[[gnu::always_inline]] inline void remove_piece(position_t &b, int code, int sq, keys_t &keys) {
    const int colour = piece_colour(code), type = piece_type(code);
    b.list_unlink(sq);
    b.set_piece_on(sq, EMPTY);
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
[[gnu::always_inline]] inline void move_piece(position_t &b, int code, int from, int to, keys_t &keys) {
    const int colour = piece_colour(code), type = piece_type(code);
    const uint64_t both = bit(from) | bit(to);
    b.list_move(from, to);
    b.set_piece_on(to, code);
    b.set_piece_on(from, EMPTY);
    b.colour_bb[colour] ^= both;
    b.type_bb[type] ^= both;
    const uint64_t key = zobrist_psq[code][from] ^ zobrist_psq[code][to];
    keys.hash ^= key;
    if (type == PAWN) {
        keys.pawn ^= key;
        b.pawn_bb[colour] ^= both;
    }
}

// Castling moves the king and its rook at once. In a Chess960 array either
// may land where the other stood, or stay where it is, so both leave before
// either arrives: their list nodes pass through two spare cells of the node
// array (no square uses them), and each keeps its place in its list.
constexpr int SPARE_KING_NODE = 120, SPARE_ROOK_NODE = 121;

[[gnu::always_inline]] inline void castle_pieces(position_t &b, int colour, int king_from, int king_to, int rook_from,
                                                 int rook_to, keys_t &keys) {
    const int king = make_code(colour, KING), rook = make_code(colour, ROOK);
    b.list_move(king_from, SPARE_KING_NODE);
    b.list_move(rook_from, SPARE_ROOK_NODE);
    b.list_move(SPARE_KING_NODE, king_to);
    b.list_move(SPARE_ROOK_NODE, rook_to);
    b.set_piece_on(king_from, EMPTY);
    b.set_piece_on(rook_from, EMPTY);
    b.set_piece_on(king_to, king);
    b.set_piece_on(rook_to, rook);
    const uint64_t king_bits = bit(king_from) ^ bit(king_to), rook_bits = bit(rook_from) ^ bit(rook_to);
    b.colour_bb[colour] ^= king_bits ^ rook_bits;
    b.type_bb[KING] ^= king_bits;
    b.type_bb[ROOK] ^= rook_bits;
    keys.hash ^= zobrist_psq[king][king_from] ^ zobrist_psq[king][king_to] ^ zobrist_psq[rook][rook_from] ^
                 zobrist_psq[rook][rook_to];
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
inline bool make_move(position_t &b, uint32_t m, int n);

// Takes back the last move, made by side C.
template <int C, bool Special>
inline void undo_move(position_t &b);

template <int C, bool Special>
[[gnu::always_inline]] inline bool make_move(position_t &b, uint32_t m, int n) {
    constexpr int Them = 1 - C;
    constexpr int pawn = make_code(C, PAWN);
    constexpr int up = pawn_up(C);
    const int from = move_from(m), to = move_to(m), flags = move_flags(m);
    const uint64_t old_key = b.hash_key, old_pawn_key = b.pawn_key;
    keys_t keys{old_key, old_pawn_key};

    if constexpr (Special) {
        // A castle out of, through or into check is refused before anything
        // changes. An attack that the castling rook itself blocks is found by
        // the test after the move.
        if (flags & MOVE_CASTLE) {
            const uint64_t occ = b.occupied_bb();
            for (uint64_t path = b.castle_rules[castle_index(flags & 15)].path; path != 0;)
                if (attacked_in<Them>(b, pop_lowest(path), occ, b.colour_bb[Them])) return false;
        }
    }

    // The counters next to each other in the record (move number, ply, history
    // count) are updated in different blocks: a compiler that fused two of
    // them into one wide load would make it wait for the separate stores of
    // the last undo.
    b.move_number += C;

    const int p = b.piece_on(from);
    // En passant takes the pawn behind the target.
    const int c = (flags & MOVE_EP) ? to - up : to;
    const int captured = (flags & MOVE_CAPTURE) ? b.piece_on(c) : 0;
    const int rights = b.castle;
    const int kept = rights & b.castle_keep[from] & b.castle_keep[to];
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
        keys.hash ^= b.castle_key[rights] ^ b.castle_key[kept];
    }

    // The network's accumulator of the new position is computed when it is
    // first evaluated, from these changes.
    board_changes_t &changes = b.nnue.push();
    if (captured) {
        remove_piece(b, captured, c, keys);
        note_removed(changes, captured, c);
    }
    const int promotion = Special ? move_promotion(m) : 0;
    if (Special && (flags & MOVE_CASTLE)) {
        const castle_rule_t &rule = b.castle_rules[castle_index(flags & 15)];
        castle_pieces(b, C, from, to, rule.rook_from, rule.rook_to, keys);
        note_removed(changes, p, from);
        note_removed(changes, make_code(C, ROOK), rule.rook_from);
        note_added(changes, p, to);
        note_added(changes, make_code(C, ROOK), rule.rook_to);
    } else if (Special && promotion) {
        remove_piece(b, p, from, keys);
        add_piece(b, promotion, to, keys);
        note_removed(changes, p, from);
        note_added(changes, promotion, to);
    } else {
        move_piece(b, p, from, to, keys);
        note_removed(changes, p, from);
        note_added(changes, p, to);
    }

    // The count stops at the top of its 8-bit range: wrapping to negative
    // values after 127 quiet plies would let the fifty-move rule lapse.
    b.fifty = static_cast<int8_t>((captured || p == pawn) ? 0 : b.fifty + (b.fifty < INT8_MAX));
    b.side = static_cast<int8_t>(Them);
    b.xside = static_cast<int8_t>(C);
    b.hash_key = keys.hash;
    b.pawn_key = keys.pawn;
    ++b.ply;

    if (sq_attacked_by<Them>(b, b.king_square(C))) {
        undo_move<C, Special>(b);
        return false;
    }
    return true;
}

template <int C, bool Special>
[[gnu::always_inline]] inline void undo_move(position_t &b) {
    constexpr int Them = 1 - C;
    constexpr int up = pawn_up(C);
    const hist_t &h = b.hs[--b.hist_count];
    b.side = static_cast<int8_t>(C);
    b.xside = static_cast<int8_t>(Them);
    b.move_number -= C;  // far from the ply, as in make

    const uint32_t m = h.move;
    const int from = move_from(m), to = move_to(m), flags = move_flags(m);
    // The keys come back from the record.
    keys_t unused{};

    const int p = h.moved;
    if (Special && (flags & MOVE_CASTLE)) {
        const castle_rule_t &rule = b.castle_rules[castle_index(flags & 15)];
        castle_pieces(b, C, to, from, rule.rook_to, rule.rook_from, unused);
    } else if (Special && (flags & MOVE_PROMOTION)) {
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
    b.nnue.pop();
    --b.ply;
}

// The special forms, out of line.
template <int C>
[[gnu::noinline]] bool make_special(position_t &pos, uint32_t m, int n) {
    return make_move<C, true>(pos, m, n);
}

template <int C>
[[gnu::noinline]] void undo_special(position_t &pos) {
    undo_move<C, true>(pos);
}

constexpr int SPECIAL = MOVE_CASTLE | MOVE_PROMOTION;

}  // namespace

bool move_make(position_t &pos, uint32_t m) {
    const int n = pos.hist_count;
    if (n >= HIST_SIZE) return false;
    const bool special = move_flags(m) & SPECIAL;
    const bool made = pos.side == WHITE
                          ? (special ? make_special<WHITE>(pos, m, n) : make_move<WHITE, false>(pos, m, n))
                          : (special ? make_special<BLACK>(pos, m, n) : make_move<BLACK, false>(pos, m, n));
    assert(board_is_consistent(pos));
    return made;
}

bool move_undo(position_t &pos) {
    const int n = pos.hist_count;
    if (n == 0) return false;
    const bool special = move_flags(pos.hs[n - 1].move) & SPECIAL;
    // The mover is the side not to move now.
    if (pos.side == BLACK) {
        if (special) undo_special<WHITE>(pos);
        else undo_move<WHITE, false>(pos);
    } else {
        if (special) undo_special<BLACK>(pos);
        else undo_move<BLACK, false>(pos);
    }
    assert(board_is_consistent(pos));
    return true;
}

null_move_state_t make_null_move(position_t &b) {
    const null_move_state_t saved{b.ep, b.castle, b.fifty, b.side, b.xside, b.hash_key};
    b.hash_key = key_after_null(b);
    ++b.ply;
    b.fifty = 0;
    b.side = saved.xside;
    b.xside = saved.side;
    b.ep = 0;
    b.nnue.push();  // no piece changes: the accumulator is the one below
    return saved;
}

void undo_null_move(position_t &b, const null_move_state_t &saved) {
    --b.ply;
    b.nnue.pop();
    b.ep = saved.ep;
    b.castle = saved.castle;
    b.fifty = saved.fifty;
    b.side = saved.side;
    b.xside = saved.xside;
    b.hash_key = saved.hash_key;
}
