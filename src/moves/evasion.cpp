#include "moves/evasion.h"

#include <bit>
#include <cassert>

#include "moves/makemove.h"
#include "moves/movegen.h"
#include "position/attack.h"
#include "position/bitboard.h"
#include "position/position.h"
#include "position/geometry.h"

namespace {

// Non-zero for the line pieces, by piece code: bishop 1, rook 2, queen 3.
constexpr int32_t slider[15] = {0, 0, 0, 1, 2, 3, 0, 0, 0, 0, 0, 1, 2, 3, 0};

// The check being answered: the checker's square, the squares it attacks
// along lines (which the own pieces that can take it stand on) and the
// squares strictly between a line checker and the king.
struct check_line_t {
    int checker;
    uint64_t lines;      // rook set of the checker's square
    uint64_t diagonals;  // bishop set of the checker's square
    uint64_t between;
    bool blocks(int t) const { return (between & sq_bit(t)) != 0; }
};

// Captures of the checker and interpositions by the own pieces of one code.
// Capture first, then the blocking squares ray by ray, nearest first.
template <int Them, int Code>
inline void piece_answers(position_t &pos, move_t *list, int &count, int king, const check_line_t &check) {
    const int c = check.checker;
    const uint64_t occ = pos.occupied_bb();
    uint64_t takers = 0;
    if (Code != make_code(1 - Them, BISHOP)) takers |= check.lines;
    if (Code != make_code(1 - Them, ROOK)) takers |= check.diagonals;
    for (int q : pos.pieces_of(Code)) {
        if ((takers & sq_bit(q)) && is_legal(pos, q, c, king, Them)) move_add(list, count, q, c, MOVE_CAPTURE);
        // Only a piece whose attack set meets the line between walks its rays.
        uint64_t reach = 0;
        if (Code != make_code(1 - Them, BISHOP)) reach |= rook_attacks(sq64(q), occ);
        if (Code != make_code(1 - Them, ROOK)) reach |= bishop_attacks(sq64(q), occ);
        if (!(reach & check.between)) continue;
        for_each_step<Code>([&](auto step) {
            constexpr int d = decltype(step)::value;
            for (int t = q + d; pos.piece_on(t) == EMPTY; t += d)
                if (check.blocks(t) && is_legal(pos, q, t, king, Them)) move_add(list, count, q, t, 0);
        });
    }
}

template <int C>
int evasions(position_t &pos, move_t *list) {
    constexpr int Them = 1 - C;
    constexpr int own = C * 8;
    constexpr int up = pawn_up(C);
    const int k = pos.king_square(C);
    int count = 0;

    // The checkers, from the attack sets of the king's square.
    const int k64 = sq64(k);
    const uint64_t checkers = attackers_to(pos, k64, pos.occupied_bb()) & pos.colour_bb[Them];

    // Against a double check only the king can move.
    if (checkers != 0 && (checkers & (checkers - 1)) == 0) {
        const int c64 = std::countr_zero(checkers), c = rsu[c64];
        // Only a line piece's check can be blocked.
        const bool line = slider[pos.piece_on(c)] != 0;
        const uint64_t occ = pos.occupied_bb();
        const check_line_t check{c, rook_attacks(c64, occ), bishop_attacks(c64, occ),
                                 line ? between_bb[c64][k64] : 0};

        piece_answers<Them, own + QUEEN>(pos, list, count, k, check);
        piece_answers<Them, own + ROOK>(pos, list, count, k, check);
        piece_answers<Them, own + BISHOP>(pos, list, count, k, check);

        const uint64_t knight_takers = knight_attacks_bb[c64];
        for (int q : pos.pieces_of(own + KNIGHT)) {
            if ((knight_takers & sq_bit(q)) && is_legal(pos, q, c, k, Them)) move_add(list, count, q, c, MOVE_CAPTURE);
            if (!(knight_attacks_bb[sq64(q)] & check.between)) continue;
            for (const int32_t *d = dir_vect[own + KNIGHT]; *d != 0; ++d) {
                const int t = q + *d;
                // A blocking square is empty, which also keeps t on the board.
                if (pos.piece_on(t) == EMPTY && check.blocks(t) && is_legal(pos, q, t, k, Them))
                    move_add(list, count, q, t, 0);
            }
        }

        // The own pawns that take the checker stand where an enemy pawn on
        // its square would attack.
        for_each_step<make_code(Them, PAWN)>([&](auto step) {
            const int f = c + decltype(step)::value;
            if (pos.piece_on(f) != own + PAWN || !is_legal(pos, f, c, k, Them)) return;
            if (rank_of(f) == relative_rank(C, 6)) move_promote(pos, list, &count, f, c);
            else move_add(list, count, f, c, MOVE_CAPTURE);
        });

        // En-passant captures go in untested: the temporary move cannot
        // remove the pawn behind the target, so move_make decides.
        if (const int ep = pos.ep)
            for_each_step<make_code(Them, PAWN)>([&](auto step) {
                const int f = ep + decltype(step)::value;
                if (pos.piece_on(f) == own + PAWN) move_add(list, count, f, ep, MOVE_EP | MOVE_CAPTURE);
            });

        if (line)
            for (int b : pos.pieces_of(own + PAWN)) {
                const int t = b + up;
                if (pos.piece_on(t) != EMPTY) continue;
                if (check.blocks(t) && is_legal(pos, b, t, k, Them)) {
                    if (rank_of(t) == relative_rank(C, 7)) move_promote(pos, list, &count, b, t);
                    else move_push(list, &count, b, t, 0);
                }
                const int t2 = t + up;
                if (rank_of(b) == relative_rank(C, 1) && pos.piece_on(t2) == EMPTY && check.blocks(t2) &&
                    is_legal(pos, b, t2, k, Them))
                    move_push(list, &count, b, t2, 0);
            }
    }

    for (const int32_t *d = dir_vect[own + KING]; *d != 0; ++d) {
        const int t = k + *d;
        const int content = pos.piece_on(t);
        if (content == EMPTY) {
            if (is_legal(pos, k, t, t, Them)) move_add(list, count, k, t, 0);
        } else if ((content >> 3) == Them) {
            if (is_legal(pos, k, t, t, Them)) move_add(list, count, k, t, MOVE_CAPTURE);
        }
    }
    return count;
}

}  // namespace

int move_gen_evasions(position_t &pos, move_t *list) {
    return pos.side == WHITE ? evasions<WHITE>(pos, list) : evasions<BLACK>(pos, list);
}

bool is_legal(position_t &pos, int from, int to, int test_sq, int attacker) {
    assert(on_board(from) && on_board(to) && from != to);
    // The attack test runs on the occupancy after the move; the taken piece
    // is left out of the attackers.
    const uint64_t to_bit = sq_bit(to);
    const uint64_t occ = (pos.occupied_bb() ^ sq_bit(from)) | to_bit;
    const uint64_t them = pos.colour_bb[attacker] & ~to_bit;
    const int t = sq64(test_sq);
    const bool attacked = attacker ? attacked_in<BLACK>(pos, t, occ, them) : attacked_in<WHITE>(pos, t, occ, them);
    // The taken piece goes to the front of its list, as a made and undone
    // capture leaves it: generation order, and so the search, depend on it.
    const uint8_t taken = pos.piece_on(to);
    if (taken != EMPTY) {
        pos.list_unlink(to);
        pos.list_link(taken, to);
    }
    return !attacked;
}

uint64_t pinned_pieces(const position_t &b) {
    const int us = b.side, them = b.xside;
    const int k = sq64(b.king_square(us));
    const uint64_t occ = b.occupied_bb();
    uint64_t snipers = (rook_lines_bb[k] & (b.pieces_bb(them, ROOK) | b.pieces_bb(them, QUEEN))) |
                       (bishop_lines_bb[k] & (b.pieces_bb(them, BISHOP) | b.pieces_bb(them, QUEEN)));
    uint64_t pinned = 0;
    while (snipers != 0) {
        const uint64_t between = between_bb[k][pop_lowest(snipers)] & occ;
        if (between != 0 && (between & (between - 1)) == 0) pinned |= between & b.colour_bb[us];
    }
    return pinned;
}

bool keeps_king_safe(const position_t &b, const move_t &m, uint64_t pinned) {
    assert(!(m.flags & (MOVE_CASTLE | MOVE_EP)));
    const int k = b.king_square(b.side);
    if (m.from == k) {
        const uint64_t to_bit = sq_bit(m.to);
        const uint64_t occ = b.occupied_bb() ^ sq_bit(k);
        const uint64_t them = b.colour_bb[b.xside] & ~to_bit;
        const int t = sq64(m.to);
        return b.side == WHITE ? !attacked_in<BLACK>(b, t, occ, them) : !attacked_in<WHITE>(b, t, occ, them);
    }
    // A pinned piece may only move along the line through its king.
    return !(pinned & sq_bit(m.from)) || direction[k][m.to] == direction[k][m.from];
}

uint32_t generated_move(const position_t &pos, uint32_t move) {
    const bool castle = move_flags(move) & MOVE_CASTLE;
    move_t list[MAX_MOVES];
    const int n = move_gen(pos, list);
    for (int i = 0; i < n; ++i) {
        const move_t &m = list[i];
        if (m.from == move_from(move) && m.to == move_to(move) && m.promotion == move_promotion(move) &&
            (!castle || m.flags == move_flags(move)))
            return move_word(m);
    }
    return 0;
}

bool make_if_legal(position_t &pos, uint32_t move) {
    const uint32_t generated = generated_move(pos, move);
    return generated != 0 && move_make(pos, generated);
}

uint32_t first_legal_of(position_t &pos, const move_t *list, int count) {
    for (int i = 0; i < count; ++i)
        if (move_make(pos, move_word(list[i]))) {
            move_undo(pos);
            return move_word(list[i]);
        }
    return 0;
}

uint32_t first_legal_move(position_t &pos) {
    move_t list[MAX_MOVES];
    return first_legal_of(pos, list, move_gen(pos, list));
}
