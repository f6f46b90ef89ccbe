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

// By the king's distance to a passed pawn.
constexpr int king_activity[8] = {0, 50, 40, 30, 20, 10, 8, 0};

// 1 on dark squares (a1, c1, ..., b2, ...), 0 on light ones.
constexpr std::array<uint8_t, 128> square_color = [] {
    std::array<uint8_t, 128> t{};
    for (int sq = 0; sq < 128; ++sq)
        if (on_board(sq)) t[sq] = ((rank_of(sq) + file_of(sq)) & 1) == 0;
    return t;
}();

// The king belongs in the centre once the pieces are gone.
constexpr std::array<int16_t, 128> endgame_king_psq_white = from_ranks<int16_t>({
    -20, -15, -10, -10, -10, -10, -15, -20,
    -15,  -5,   0,   0,   0,   0,  -5, -11,
    -15,   0,   5,   5,   5,   5,   0, -15,
     -8,   0,   5,  12,  12,   5,   0,  -8,
     -8,   0,   5,  12,  12,   5,   0,  -8,
    -15,   0,   5,   5,   5,   5,   0, -15,
    -15,  -5,   0,   0,   0,   0,  -5, -11,
    -20, -15, -10, -10, -10, -10, -15, -20,
});
constexpr std::array<int16_t, 128> endgame_king_psq[2] = {endgame_king_psq_white, mirrored(endgame_king_psq_white)};

constexpr int ROOK_BEHIND_PASSER = 15;
constexpr int TRADE_DOWN_PER_PIECE = -2;

// Material sums of the drawn balances without pawns.
constexpr int32_t MINOR_LIMIT = 645;  // at most a minor piece or two knights
constexpr int32_t ONE_ROOK = pval[W_ROOK];
constexpr int32_t KNIGHT_BISHOP = pval[W_KNIGHT] + pval[W_BISHOP];
constexpr int32_t TWO_BISHOPS = 2 * pval[W_BISHOP];
constexpr int32_t TWO_ROOKS = 2 * pval[W_ROOK];

inline int distance(int a, int b) { return distance_table[a][b]; }

// King proximity and rook support of the colour's passed pawns.
template <int C>
int passers(const position_t &pos) {
    constexpr int them = 1 - C;
    const int own_king = pos.king_square(C), enemy_king = pos.king_square(them);
    int v = 0;
    for (const int sq : pos.pieces_of(make_code(C, PAWN))) {
        if (pos.pawn_bb[them] & passer_mask[C][rsz[sq]]) continue;
        v += king_activity[distance(own_king, sq)] - king_activity[distance(enemy_king, sq)];
        for (const int rook : pos.pieces_of(make_code(C, ROOK)))
            if (file_of(rook) == file_of(sq) && (C == WHITE ? rook < sq : rook > sq)) v += ROOK_BEHIND_PASSER;
    }
    return v;
}

// Knight and bishop against the bare king: drive the king to a corner of
// the bishop's colour, where the mate can be given.
template <int C>
int knight_bishop_mate(const position_t &pos) {
    const int bishop = pos.piece[list_head(make_code(C, BISHOP))].next;
    assert(bishop < LIST_END);
    const int king = pos.king_square(1 - C);
    const bool dark = square_color[bishop] != 0;
    const int corner_a = dark ? A1 : H1, corner_b = dark ? H8 : A8;
    const int da = distance(king, corner_a), db = distance(king, corner_b);
    return 2 * distance(king, E4) - 10 * (da < db ? da : db);
}

}  // namespace

int evaluate_endgame(const position_t &pos, pawn_table_t &table) {
    const pawn_entry_t *pawns = pawn_probe(pos, table);
    int w = pawns->eg[WHITE], b = pawns->eg[BLACK];

    w += passers<WHITE>(pos);
    b += passers<BLACK>(pos);

    w += endgame_king_psq[WHITE][pos.king_square(WHITE)];
    b += endgame_king_psq[BLACK][pos.king_square(BLACK)];

    const int32_t mw = pos.piece_mat[WHITE], mb = pos.piece_mat[BLACK];
    if (pos.nonpawn_total != 0) {
        w += eval_white_piece_terms(pos, *pawns);
        b += eval_black_piece_terms(pos, *pawns);
        w += eval_imbalance(pos, WHITE);
        b += eval_imbalance(pos, BLACK);
        // The side ahead in pieces or in pawns wants pieces off the board.
        const int trade = TRADE_DOWN_PER_PIECE * (pos.piece_count[WHITE] + pos.piece_count[BLACK]);
        if (mw > mb || pos.pawn_mat[WHITE] > pos.pawn_mat[BLACK]) w += trade;
        if (mb > mw || pos.pawn_mat[BLACK] > pos.pawn_mat[WHITE]) b += trade;
    }

    if (pos.pawn_count == 0) {
        if (mw <= MINOR_LIMIT && mb <= MINOR_LIMIT && mw != ONE_ROOK && mb != ONE_ROOK) return 0;
        if (mw == mb && (mw == ONE_ROOK || mw == TWO_ROOKS || mw == KNIGHT_BISHOP || mw == TWO_BISHOPS)) return 0;
        if (mw == KNIGHT_BISHOP && mb == 0) w += knight_bishop_mate<WHITE>(pos);
        if (mb == KNIGHT_BISHOP && mw == 0) b += knight_bishop_mate<BLACK>(pos);
    }

    w += mw + pos.pawn_mat[WHITE];
    b += mb + pos.pawn_mat[BLACK];
    return pos.side == WHITE ? w - b : b - w;
}
