#include "moves/makemove.h"

#include <array>
#include <cstdint>

#include "moves/move.h"
#include "position/attack.h"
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

inline uint64_t bit(int sq) { return 1ULL << rsz[sq]; }

// The square of the captured piece: for en passant the pawn behind the target.
inline int capture_square(int to, int flags, int mover) {
    if (!(flags & MOVE_EP)) return to;
    return mover == WHITE ? to - 16 : to + 16;
}

}  // namespace

bool move_make(uint32_t m) {
    board_t &b = board_;
    if (b.hist_count >= HIST_SIZE) return false;

    const int from = move_from(m), to = move_to(m), flags = move_flags(m), promotion = move_promotion(m);
    const int s = b.side, them = 1 - s;
    uint64_t key = b.hash_key, pawn_key = b.pawn_key;

    if (flags & MOVE_CASTLE) {
        const castle_info_t &c = castle_info[flags & 15];
        if (is_sq_attacked(king_square(s), them) || is_sq_attacked(c.pass_a, them) || is_sq_attacked(c.pass_b, them))
            return false;
        square[c.rook_to] = c.rook;
        square[c.rook_from] = EMPTY;
        list_move(c.rook_from, c.rook_to);
        key ^= c.key;
    }

    int captured = 0;
    if (flags & MOVE_CAPTURE) {
        const int c = capture_square(to, flags, s);
        captured = square[c];
        if (piece_type(captured) == PAWN) {
            --b.pawn_count;
            b.pawn_mat[them] -= 100;
            pawn_key ^= zobrist_psq[captured][c];
            b.pawn_bb[them] &= ~bit(c);
        } else {
            b.nonpawn_total -= pval[captured];
            b.piece_mat[them] -= pval[captured];
            --b.piece_count[them];
        }
        --b.code_count[captured];
        key ^= zobrist_psq[captured][c];
        list_unlink(c);
        square[c] = EMPTY;
    }

    const int p = square[from];
    const int8_t old_fifty = b.fifty;
    list_move(from, to);
    square[to] = static_cast<uint8_t>(p);
    square[from] = EMPTY;

    // The en-passant square is set after every double push, takeable or not.
    const int old_ep = b.ep;
    b.ep = 0;
    if (p == W_PAWN && to - from == 32) b.ep = static_cast<uint8_t>(to - 16);
    else if (p == B_PAWN && to - from == -32) b.ep = static_cast<uint8_t>(to + 16);
    key ^= zobrist_psq[p][from] ^ zobrist_ep[old_ep] ^ zobrist_ep[b.ep];

    const bool pawn_move = piece_type(p) == PAWN;
    if (promotion) {
        list_unlink(to);
        list_link(promotion, to);
        square[to] = static_cast<uint8_t>(promotion);
        key ^= zobrist_psq[promotion][to];
        pawn_key ^= zobrist_psq[p][from];
        --b.pawn_count;
        b.pawn_mat[s] -= 100;
        --b.code_count[p];
        ++b.piece_count[s];
        b.nonpawn_total += pval[promotion];
        b.piece_mat[s] += pval[promotion];
        ++b.code_count[promotion];
        b.pawn_bb[s] &= ~bit(from);
    } else {
        key ^= zobrist_psq[p][to];
        if (pawn_move) {
            pawn_key ^= zobrist_psq[p][from] ^ zobrist_psq[p][to];
            b.pawn_bb[s] ^= bit(from) | bit(to);
        }
    }

    // The count stops at the top of its 8-bit range: wrapping to negative
    // values after 127 quiet plies would let the fifty-move rule lapse.
    if (captured || pawn_move) b.fifty = 0;
    else if (b.fifty < INT8_MAX) ++b.fifty;

    const int rights = b.castle;
    b.castle = static_cast<uint8_t>(rights & castle_keep[from] & castle_keep[to]);
    // The record keeps the old rights only when the move changed them.
    const uint8_t saved_rights = b.castle != rights ? static_cast<uint8_t>(rights) : 0;
    if (saved_rights) key ^= zobrist_castle[b.castle] ^ zobrist_castle[rights];

    b.move_number += s;

    hist_t &h = b.hs[b.hist_count];
    h.move = m;
    h.ep = static_cast<uint8_t>(old_ep);
    h.castle = saved_rights;
    h.moved = static_cast<uint8_t>(p);
    h.captured = static_cast<uint8_t>(captured);
    h.fifty = old_fifty;
    h.hash_key = b.hash_key;
    h.pawn_key = b.pawn_key;
    ++b.ply;
    ++b.hist_count;

    b.side = static_cast<int8_t>(them);
    b.xside = static_cast<int8_t>(s);
    b.hash_key = key ^ zobrist_side[1];
    b.pawn_key = pawn_key;

    if (is_sq_attacked(king_square(s), them)) {
        move_undo();
        return false;
    }
    return true;
}

bool move_undo() {
    board_t &b = board_;
    if (b.hist_count == 0) return false;
    --b.hist_count;
    --b.ply;
    const int s = b.xside, them = b.side;
    b.side = static_cast<int8_t>(s);
    b.xside = static_cast<int8_t>(them);

    const hist_t &h = b.hs[b.hist_count];
    const uint32_t m = h.move;
    const int from = move_from(m), to = move_to(m), flags = move_flags(m);

    if (flags & MOVE_CASTLE) {
        const castle_info_t &c = castle_info[flags & 15];
        square[c.rook_from] = c.rook;
        square[c.rook_to] = EMPTY;
        list_move(c.rook_to, c.rook_from);
    }

    const int p = h.moved;
    if (flags & MOVE_PROMOTION) {
        const int promotion = move_promotion(m);
        list_unlink(to);
        list_link(p, from);
        --b.piece_count[s];
        ++b.pawn_count;
        b.nonpawn_total -= pval[promotion];
        b.piece_mat[s] -= pval[promotion];
        ++b.code_count[p];
        b.pawn_mat[s] += 100;
        --b.code_count[promotion];
        b.pawn_bb[s] |= bit(from);
    } else {
        list_move(to, from);
        if (piece_type(p) == PAWN) b.pawn_bb[s] ^= bit(from) | bit(to);
    }
    square[from] = static_cast<uint8_t>(p);
    square[to] = EMPTY;

    if (flags & MOVE_CAPTURE) {
        const int c = capture_square(to, flags, s);
        const int x = h.captured;
        list_link(x, c);
        square[c] = static_cast<uint8_t>(x);
        if (piece_type(x) == PAWN) {
            ++b.pawn_count;
            b.pawn_mat[them] += 100;
            b.pawn_bb[them] |= bit(c);
        } else {
            b.nonpawn_total += pval[x];
            b.piece_mat[them] += pval[x];
            ++b.piece_count[them];
        }
        ++b.code_count[x];
    }

    b.ep = h.ep;
    b.fifty = h.fifty;
    if (h.castle) b.castle = h.castle;
    b.move_number -= s;
    b.hash_key = h.hash_key;
    b.pawn_key = h.pawn_key;
    return true;
}
