#include "eval/eval.h"

#include "eval/endgame.h"
#include "eval/pawns.h"
#include "eval/pieces.h"
#include "eval/tables.h"
#include "position/position.h"

namespace {

// The development term counts only while nearly every piece is on the board.
constexpr int32_t DEVELOPMENT_MATERIAL = 5837;

// The entries of the development block.
enum : int {
    UNMOVED_E_PAWN, UNMOVED_D_PAWN, KNIGHT_ON_B1, KNIGHT_ON_G1, BISHOP_ON_C1, BISHOP_ON_F1,
    QUEEN_OUT_EARLY, DEVELOPED_QUEEN_HOME,
};

// Unmoved centre pawns and minor pieces, and a queen that leaves home before them.
template <int C, class Trace>
int development(const position_t &pos, Trace &t) {
    constexpr int pawn = make_code(C, PAWN), knight = make_code(C, KNIGHT), bishop = make_code(C, BISHOP);
    constexpr int d = weight::DEVELOPMENT;
    int v = 0;
    if (piece_on_relative<C>(pos, E2) == pawn) v += mg_term(t, d + UNMOVED_E_PAWN, C);
    if (piece_on_relative<C>(pos, D2) == pawn) v += mg_term(t, d + UNMOVED_D_PAWN, C);
    bool undeveloped = false;
    if (piece_on_relative<C>(pos, B1) == knight) v += mg_term(t, d + KNIGHT_ON_B1, C), undeveloped = true;
    if (piece_on_relative<C>(pos, G1) == knight) v += mg_term(t, d + KNIGHT_ON_G1, C), undeveloped = true;
    if (piece_on_relative<C>(pos, C1) == bishop) v += mg_term(t, d + BISHOP_ON_C1, C), undeveloped = true;
    if (piece_on_relative<C>(pos, F1) == bishop) v += mg_term(t, d + BISHOP_ON_F1, C), undeveloped = true;
    const bool queen_home = piece_on_relative<C>(pos, D1) == make_code(C, QUEEN);
    if (undeveloped && !queen_home) v += mg_term(t, d + QUEEN_OUT_EARLY, C);
    if (!undeveloped && queen_home) v += mg_term(t, d + DEVELOPED_QUEEN_HOME, C);
    return v;
}

no_trace_t no_trace;

}  // namespace

template <class Trace>
int evaluate_traced(const position_t &pos, const pawn_entry_t &pawns, Trace &t) {
    int w = pawns.mg[WHITE], b = pawns.mg[BLACK];

    w += psq_term(t, WHITE, KING, pos.king_square(WHITE)).mg;
    b += psq_term(t, BLACK, KING, pos.king_square(BLACK)).mg;

    // Each king's zone is what the other side's pieces score against.
    const king_safety_t white_king = eval_king_safety(pos, WHITE, t), black_king = eval_king_safety(pos, BLACK, t);
    w += white_king.shelter;
    b += black_king.shelter;
    w += eval_pieces(pos, pawns, WHITE, black_king.zone, t);
    b += eval_pieces(pos, pawns, BLACK, white_king.zone, t);

    if (pos.nonpawn_total > DEVELOPMENT_MATERIAL) {
        w += development<WHITE>(pos, t);
        b += development<BLACK>(pos, t);
    }

    w += eval_material(pos, WHITE, t).mg;
    b += eval_material(pos, BLACK, t).mg;
    return pos.side == WHITE ? w - b : b - w;
}
template int evaluate_traced(const position_t &, const pawn_entry_t &, no_trace_t &);
template int evaluate_traced(const position_t &, const pawn_entry_t &, eval_trace_t &);

int evaluate(const position_t &pos, pawn_table_t &table) { return evaluate_traced(pos, *pawn_probe(pos, table), no_trace); }

int static_eval(const position_t &pos, pawn_table_t &pawns) {
    return pos.nonpawn_total > ENDGAME_MATERIAL ? evaluate(pos, pawns) : evaluate_endgame(pos, pawns);
}

int static_eval_traced(const position_t &pos, eval_trace_t &trace) {
    trace = eval_trace_t{};
    pawn_entry_t pawns;
    pawn_entry_compute(pos, &pawns, trace);
    trace.scale = 1;
    if (pos.nonpawn_total > ENDGAME_MATERIAL) {
        trace.phase = PHASE_MAX;
        return evaluate_traced(pos, pawns, trace);
    }
    trace.phase = 0;
    return evaluate_endgame_traced(pos, pawns, trace);
}
