#include "eval/eval.h"

#include "eval/endgame.h"
#include "eval/pawns.h"
#include "eval/pieces.h"
#include "eval/tables.h"
#include "position/board.h"

namespace {

// The development term counts only while nearly every piece is on the board.
constexpr int32_t DEVELOPMENT_MATERIAL = 5837;

// Unmoved centre pawns and minor pieces, and a queen that leaves home before them.
template <int C>
int development() {
    constexpr int pawn = make_code(C, PAWN), knight = make_code(C, KNIGHT), bishop = make_code(C, BISHOP);
    int v = 0;
    if (piece_on_relative<C>(E2) == pawn) v -= 15;
    if (piece_on_relative<C>(D2) == pawn) v -= 14;
    bool undeveloped = false;
    if (piece_on_relative<C>(B1) == knight) v -= 11, undeveloped = true;
    if (piece_on_relative<C>(G1) == knight) v -= 12, undeveloped = true;
    if (piece_on_relative<C>(C1) == bishop) v -= 9, undeveloped = true;
    if (piece_on_relative<C>(F1) == bishop) v -= 10, undeveloped = true;
    const bool queen_home = piece_on_relative<C>(D1) == make_code(C, QUEEN);
    if (undeveloped && !queen_home) v -= 12;
    if (!undeveloped && queen_home) v += 2;
    return v;
}

}  // namespace

int evaluate() {
    const pawn_entry_t *pawns = pawn_probe();
    int w = pawns->mg[WHITE], b = pawns->mg[BLACK];

    w += psq_table[W_KING][king_square(WHITE)];
    b += psq_table[B_KING][king_square(BLACK)];

    // Each king's zone is what the other side's pieces score against.
    const king_safety_t white_king = eval_white_king_safety(), black_king = eval_black_king_safety();
    w += white_king.shelter;
    b += black_king.shelter;
    w += eval_white_pieces(black_king.zone);
    b += eval_black_pieces(white_king.zone);

    w += eval_imbalance(WHITE);
    b += eval_imbalance(BLACK);

    if (board->nonpawn_total > DEVELOPMENT_MATERIAL) {
        w += development<WHITE>();
        b += development<BLACK>();
    }

    w += board->piece_mat[WHITE] + board->pawn_mat[WHITE];
    b += board->piece_mat[BLACK] + board->pawn_mat[BLACK];
    return board->side == WHITE ? w - b : b - w;
}

int static_eval() { return board->nonpawn_total > ENDGAME_MATERIAL ? evaluate() : evaluate_endgame(); }
