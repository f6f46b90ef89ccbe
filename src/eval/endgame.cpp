#include "eval/endgame.h"

#include <cstdint>

#include "position/position.h"

namespace {

// Material sums of the drawn balances without pawns.
constexpr int32_t MINOR_LIMIT = 645;  // at most a minor piece or two knights
constexpr int32_t ONE_ROOK = pval[W_ROOK];
constexpr int32_t KNIGHT_BISHOP = pval[W_KNIGHT] + pval[W_BISHOP];
constexpr int32_t TWO_BISHOPS = 2 * pval[W_BISHOP];
constexpr int32_t TWO_ROOKS = 2 * pval[W_ROOK];

}  // namespace

bool drawn_without_pawns(const position_t &pos) {
    const int32_t mw = pos.piece_mat[WHITE], mb = pos.piece_mat[BLACK];
    return pos.pawn_count == 0 &&
           ((mw <= MINOR_LIMIT && mb <= MINOR_LIMIT && mw != ONE_ROOK && mb != ONE_ROOK) ||
            (mw == mb && (mw == ONE_ROOK || mw == TWO_ROOKS || mw == KNIGHT_BISHOP || mw == TWO_BISHOPS)));
}
