#include "eval/eval.h"

#include "eval/endgame.h"
#include "eval/pawns.h"
#include "eval/pieces.h"
#include "eval/tables.h"
#include "position/position.h"

namespace {

// The development term counts only while nearly every piece is on the board.
constexpr int32_t DEVELOPMENT_MATERIAL = 5837;

// Unmoved centre pawns and minor pieces, and a queen that leaves home before them.
template <int C>
int development(const position_t &pos) {
    constexpr int pawn = make_code(C, PAWN), knight = make_code(C, KNIGHT), bishop = make_code(C, BISHOP);
    int v = 0;
    if (piece_on_relative<C>(pos, E2) == pawn) v -= 15;
    if (piece_on_relative<C>(pos, D2) == pawn) v -= 14;
    bool undeveloped = false;
    if (piece_on_relative<C>(pos, B1) == knight) v -= 11, undeveloped = true;
    if (piece_on_relative<C>(pos, G1) == knight) v -= 12, undeveloped = true;
    if (piece_on_relative<C>(pos, C1) == bishop) v -= 9, undeveloped = true;
    if (piece_on_relative<C>(pos, F1) == bishop) v -= 10, undeveloped = true;
    const bool queen_home = piece_on_relative<C>(pos, D1) == make_code(C, QUEEN);
    if (undeveloped && !queen_home) v -= 12;
    if (!undeveloped && queen_home) v += 2;
    return v;
}

}  // namespace

int evaluate(const position_t &pos, pawn_table_t &table) {
    const pawn_entry_t *pawns = pawn_probe(pos, table);
    int w = pawns->mg[WHITE], b = pawns->mg[BLACK];

    w += psq_table[W_KING][pos.king_square(WHITE)];
    b += psq_table[B_KING][pos.king_square(BLACK)];

    // Each king's zone is what the other side's pieces score against.
    const king_safety_t white_king = eval_white_king_safety(pos), black_king = eval_black_king_safety(pos);
    w += white_king.shelter;
    b += black_king.shelter;
    w += eval_white_pieces(pos, *pawns, black_king.zone);
    b += eval_black_pieces(pos, *pawns, white_king.zone);

    w += eval_imbalance(pos, WHITE);
    b += eval_imbalance(pos, BLACK);

    if (pos.nonpawn_total > DEVELOPMENT_MATERIAL) {
        w += development<WHITE>(pos);
        b += development<BLACK>(pos);
    }

    w += pos.piece_mat[WHITE] + pos.pawn_mat[WHITE];
    b += pos.piece_mat[BLACK] + pos.pawn_mat[BLACK];
    return pos.side == WHITE ? w - b : b - w;
}

int static_eval(const position_t &pos, pawn_table_t &pawns) {
    return pos.nonpawn_total > ENDGAME_MATERIAL ? evaluate(pos, pawns) : evaluate_endgame(pos, pawns);
}
