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
score_t development(const position_t &pos, Trace &t) {
    constexpr int pawn = make_code(C, PAWN), knight = make_code(C, KNIGHT), bishop = make_code(C, BISHOP);
    constexpr int d = weight::DEVELOPMENT;
    score_t v{0, 0};
    if (piece_on_relative<C>(pos, E2) == pawn) v += term(t, d + UNMOVED_E_PAWN, C);
    if (piece_on_relative<C>(pos, D2) == pawn) v += term(t, d + UNMOVED_D_PAWN, C);
    bool undeveloped = false;
    if (piece_on_relative<C>(pos, B1) == knight) v += term(t, d + KNIGHT_ON_B1, C), undeveloped = true;
    if (piece_on_relative<C>(pos, G1) == knight) v += term(t, d + KNIGHT_ON_G1, C), undeveloped = true;
    if (piece_on_relative<C>(pos, C1) == bishop) v += term(t, d + BISHOP_ON_C1, C), undeveloped = true;
    if (piece_on_relative<C>(pos, F1) == bishop) v += term(t, d + BISHOP_ON_F1, C), undeveloped = true;
    const bool queen_home = piece_on_relative<C>(pos, D1) == make_code(C, QUEEN);
    if (undeveloped && !queen_home) v += term(t, d + QUEEN_OUT_EARLY, C);
    if (!undeveloped && queen_home) v += term(t, d + DEVELOPED_QUEEN_HOME, C);
    return v;
}

// The part of the middle-game values in the score, 0 to PHASE_MAX, by the
// pieces on the board.
int game_phase(const position_t &pos) {
    int phase = 0;
    for (int type = KNIGHT; type <= QUEEN; ++type)
        phase += (pos.code_count[make_code(WHITE, type)] + pos.code_count[make_code(BLACK, type)]) *
                 eval_weights[weight::PHASE_WEIGHT + type - KNIGHT].mg;
    return phase < PHASE_MAX ? phase : PHASE_MAX;
}

// Every term of one colour.
template <int C, class Trace>
score_t side(const position_t &pos, const pawn_entry_t &pawns, const king_safety_t (&kings)[2], Trace &t) {
    score_t v{pawns.mg[C], pawns.eg[C]};
    v += psq_term(t, C, KING, pos.king_square(C));
    v += kings[C].shelter;
    // Each king's zone is what the other side's pieces score against.
    v += eval_pieces(pos, pawns, C, kings[1 - C].zone, t);
    if (pos.nonpawn_total > DEVELOPMENT_MATERIAL) v += development<C>(pos, t);
    v += eval_endgame_terms(pos, C, t);
    v += eval_material(pos, C, t);
    return v;
}

template <class Trace>
int evaluate(const position_t &pos, const pawn_entry_t &pawns, Trace &t) {
    if (drawn_without_pawns(pos)) {
        if constexpr (Trace::enabled) t.scale = 0;
        return 0;
    }
    const king_safety_t kings[2] = {eval_king_safety(pos, WHITE, t), eval_king_safety(pos, BLACK, t)};
    score_t v = side<WHITE>(pos, pawns, kings, t);
    const score_t black = side<BLACK>(pos, pawns, kings, t);
    v.mg -= black.mg;
    v.eg -= black.eg;
    const int phase = game_phase(pos);
    if constexpr (Trace::enabled) t.phase = phase;
    const int white = (v.mg * phase + v.eg * (PHASE_MAX - phase)) / PHASE_MAX;
    return pos.side == WHITE ? white : -white;
}

no_trace_t no_trace;

}  // namespace

int static_eval(const position_t &pos, pawn_table_t &pawns) { return evaluate(pos, *pawn_probe(pos, pawns), no_trace); }

int static_eval_traced(const position_t &pos, eval_trace_t &trace) {
    trace = eval_trace_t{};
    pawn_entry_t pawns;
    pawn_entry_compute(pos, &pawns, trace);
    trace.scale = 1;
    return evaluate(pos, pawns, trace);
}
