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

// King proximity and rook support of the colour's passed pawns.
template <int C, class Trace>
int passers(const position_t &pos, Trace &t) {
    constexpr int them = 1 - C;
    const int own_king = pos.king_square(C), enemy_king = pos.king_square(them);
    int v = 0;
    for (const int sq : pos.pieces_of(make_code(C, PAWN))) {
        if (pos.pawn_bb[them] & passer_mask[C][rsz[sq]]) continue;
        v += eg_term(t, weight::KING_PASSER_DISTANCE + distance(own_king, sq), C);
        v += eg_term(t, weight::KING_PASSER_DISTANCE + distance(enemy_king, sq), C, -1);
        for (const int rook : pos.pieces_of(make_code(C, ROOK)))
            if (file_of(rook) == file_of(sq) && (C == WHITE ? rook < sq : rook > sq))
                v += eg_term(t, weight::ROOK_BEHIND_PASSER, C);
    }
    return v;
}

// Knight and bishop against the bare king: drive the king to a corner of
// the bishop's colour, where the mate can be given.
template <int C, class Trace>
int knight_bishop_mate(const position_t &pos, Trace &t) {
    const int bishop = pos.piece[list_head(make_code(C, BISHOP))].next;
    assert(bishop < LIST_END);
    const int king = pos.king_square(1 - C);
    const bool dark = square_color[bishop] != 0;
    const int corner_a = dark ? A1 : H1, corner_b = dark ? H8 : A8;
    const int da = distance(king, corner_a), db = distance(king, corner_b);
    return eg_term(t, weight::KBN_CENTRE_DISTANCE, C, distance(king, E4)) +
           eg_term(t, weight::KBN_CORNER_DISTANCE, C, da < db ? da : db);
}

no_trace_t no_trace;

}  // namespace

int evaluate_endgame(const position_t &pos, pawn_table_t &table) {
    return evaluate_endgame_traced(pos, *pawn_probe(pos, table), no_trace);
}

template <class Trace>
int evaluate_endgame_traced(const position_t &pos, const pawn_entry_t &pawns, Trace &t) {
    int w = pawns.eg[WHITE], b = pawns.eg[BLACK];

    w += passers<WHITE>(pos, t);
    b += passers<BLACK>(pos, t);

    // The king belongs in the centre once the pieces are gone.
    w += psq_term(t, WHITE, KING, pos.king_square(WHITE)).eg;
    b += psq_term(t, BLACK, KING, pos.king_square(BLACK)).eg;

    const int32_t mw = pos.piece_mat[WHITE], mb = pos.piece_mat[BLACK];
    if (pos.nonpawn_total != 0) {
        w += eval_piece_terms(pos, pawns, WHITE, t);
        b += eval_piece_terms(pos, pawns, BLACK, t);
        // The side ahead in pieces or in pawns wants pieces off the board.
        const int pieces = pos.piece_count[WHITE] + pos.piece_count[BLACK];
        if (mw > mb || pos.pawn_mat[WHITE] > pos.pawn_mat[BLACK]) w += eg_term(t, weight::TRADE_DOWN_PER_PIECE, WHITE, pieces);
        if (mb > mw || pos.pawn_mat[BLACK] > pos.pawn_mat[WHITE]) b += eg_term(t, weight::TRADE_DOWN_PER_PIECE, BLACK, pieces);
    }

    if (pos.pawn_count == 0) {
        const bool drawn = (mw <= MINOR_LIMIT && mb <= MINOR_LIMIT && mw != ONE_ROOK && mb != ONE_ROOK) ||
                           (mw == mb && (mw == ONE_ROOK || mw == TWO_ROOKS || mw == KNIGHT_BISHOP || mw == TWO_BISHOPS));
        if (drawn) {
            if constexpr (Trace::enabled) t.scale = 0;
            return 0;
        }
        if (mw == KNIGHT_BISHOP && mb == 0) w += knight_bishop_mate<WHITE>(pos, t);
        if (mb == KNIGHT_BISHOP && mw == 0) b += knight_bishop_mate<BLACK>(pos, t);
    }

    w += eval_material(pos, WHITE, t).eg;
    b += eval_material(pos, BLACK, t).eg;
    return pos.side == WHITE ? w - b : b - w;
}
template int evaluate_endgame_traced(const position_t &, const pawn_entry_t &, no_trace_t &);
template int evaluate_endgame_traced(const position_t &, const pawn_entry_t &, eval_trace_t &);
