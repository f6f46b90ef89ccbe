#include "eval/endgame.h"

#include <array>
#include <cassert>
#include <cstdint>

#include "eval/pawns.h"
#include "eval/pieces.h"
#include "eval/tables.h"
#include "position/position.h"
#include "position/geometry.h"

namespace {

// 1 on dark squares (a1, c1, ..., b2, ...), 0 on light ones.
constexpr std::array<uint8_t, 128> square_color = [] {
    std::array<uint8_t, 128> t{};
    for (int sq = 0; sq < 128; ++sq)
        if (on_board(sq)) t[sq] = ((rank_of(sq) + file_of(sq)) & 1) == 0;
    return t;
}();

// Material sums of the drawn balances without pawns.
constexpr int32_t MINOR_LIMIT = 645;  // at most a minor piece or two knights
constexpr int32_t ONE_ROOK = pval[W_ROOK];
constexpr int32_t KNIGHT_BISHOP = pval[W_KNIGHT] + pval[W_BISHOP];
constexpr int32_t TWO_BISHOPS = 2 * pval[W_BISHOP];
constexpr int32_t TWO_ROOKS = 2 * pval[W_ROOK];

inline int distance(int a, int b) { return distance_table[a][b]; }

// King proximity and rook support of the colour's passed pawns. The
// kings' distance to the square in front of the pawn counts the more the
// further the pawn has come: a weight by its rank, once for each step.
template <int C, class Trace>
score_t passers(const position_t &pos, Trace &t) {
    constexpr int them = 1 - C;
    const int own_king = pos.king_square(C), enemy_king = pos.king_square(them);
    score_t v{0, 0};
    for (const int sq : pos.pieces_of(make_code(C, PAWN))) {
        if (pos.pawn_bb[them] & passer_mask[C][rsz[sq]]) continue;
        v += term(t, weight::KING_PASSER_DISTANCE + distance(own_king, sq), C);
        v += term(t, weight::KING_PASSER_DISTANCE + distance(enemy_king, sq), C, -1);
        const int rank = relative_rank(C, rank_of(sq)), stop = sq + pawn_up(C);
        v += term(t, weight::PASSER_OWN_KING_STOP + rank, C, distance(own_king, stop));
        v += term(t, weight::PASSER_ENEMY_KING_STOP + rank, C, distance(enemy_king, stop));
        for (const int rook : pos.pieces_of(make_code(C, ROOK)))
            if (file_of(rook) == file_of(sq) && (C == WHITE ? rook < sq : rook > sq))
                v += term(t, weight::ROOK_BEHIND_PASSER, C);
    }
    return v;
}

// Knight and bishop against the bare king: drive the king to a corner of
// the bishop's colour, where the mate can be given.
template <int C, class Trace>
score_t knight_bishop_mate(const position_t &pos, Trace &t) {
    const int bishop = pos.piece[list_head(make_code(C, BISHOP))].next;
    assert(bishop < LIST_END);
    const int king = pos.king_square(1 - C);
    const bool dark = square_color[bishop] != 0;
    const int corner_a = dark ? A1 : H1, corner_b = dark ? H8 : A8;
    const int da = distance(king, corner_a), db = distance(king, corner_b);
    score_t v{0, 0};
    v += term(t, weight::KBN_CENTRE_DISTANCE, C, distance(king, E4));
    v += term(t, weight::KBN_CORNER_DISTANCE, C, da < db ? da : db);
    return v;
}

template <int C, class Trace>
score_t endgame_terms(const position_t &pos, Trace &t) {
    constexpr int them = 1 - C;
    score_t v = passers<C>(pos, t);
    const int32_t own = pos.piece_mat[C], enemy = pos.piece_mat[them];
    if (pos.nonpawn_total != 0) {
        // The side ahead in pieces or in pawns wants pieces off the board.
        if (own > enemy || pos.pawn_mat[C] > pos.pawn_mat[them])
            v += term(t, weight::TRADE_DOWN_PER_PIECE, C, pos.piece_count[WHITE] + pos.piece_count[BLACK]);
    }
    if (pos.pawn_count == 0 && own == KNIGHT_BISHOP && enemy == 0) v += knight_bishop_mate<C>(pos, t);
    return v;
}

}  // namespace

template <class Trace>
score_pair_t eval_endgame_terms(const position_t &pos, int colour, Trace &trace) {
    const score_t v = colour == WHITE ? endgame_terms<WHITE>(pos, trace) : endgame_terms<BLACK>(pos, trace);
    return {v.mg, v.eg};
}
template score_pair_t eval_endgame_terms(const position_t &, int, no_trace_t &);
template score_pair_t eval_endgame_terms(const position_t &, int, eval_trace_t &);

bool drawn_without_pawns(const position_t &pos) {
    const int32_t mw = pos.piece_mat[WHITE], mb = pos.piece_mat[BLACK];
    return pos.pawn_count == 0 &&
           ((mw <= MINOR_LIMIT && mb <= MINOR_LIMIT && mw != ONE_ROOK && mb != ONE_ROOK) ||
            (mw == mb && (mw == ONE_ROOK || mw == TWO_ROOKS || mw == KNIGHT_BISHOP || mw == TWO_BISHOPS)));
}
