/*
 * Sums one colour's material from the position's piece counts, first a value per piece, then the
 * imbalance terms, going through term so both trace policies share the code.
 */
#include "eval/tables.h"

#include <cassert>

namespace {

// Bishop pair and, by the number of pawns of the piece's own colour, knights
// that lose value as pawns come off and rooks that gain.
template <class Trace>
score_pair_t imbalance(const position_t &pos, int colour, Trace &trace) {
    // Eight counters per colour, indexed by piece type: white's start at 0, black's at 8.
    const int8_t *count = pos.code_count + 8 * colour;
    const int pawns = count[PAWN];
    assert(pawns >= 0 && pawns <= 8);
    score_t v{0, 0};
    // With 5 own pawns, two rooks score entry ROOK_BY_PAWNS + 5 twice.
    if (count[ROOK] != 0) v += term(trace, weight::ROOK_BY_PAWNS + pawns, colour, count[ROOK]);
    if (count[KNIGHT] != 0) v += term(trace, weight::KNIGHT_BY_PAWNS + pawns, colour, count[KNIGHT]);
    if (count[BISHOP] > 1) {
        v += term(trace, weight::BISHOP_PAIR, colour);
        // Scales with pos.pawn_count, not the own-pawn count used above.
        v += term(trace, weight::BISHOP_PAIR_PER_PAWN, colour, pos.pawn_count);
    }
    return {v.mg, v.eg};
}

}  // namespace

template <class Trace>
score_pair_t eval_material(const position_t &pos, int colour, Trace &trace) {
    const int8_t *count = pos.code_count + 8 * colour;
    score_t v{0, 0};
    for (int type = PAWN; type <= QUEEN; ++type)
        if (count[type] != 0) v += term(trace, weight::PIECE_VALUE + type - PAWN, colour, count[type]);
    v += imbalance(pos, colour, trace);
    return {v.mg, v.eg};
}
// The template body is visible only here, so other files link against these two instantiations.
template score_pair_t eval_material(const position_t &, int, no_trace_t &);
template score_pair_t eval_material(const position_t &, int, eval_trace_t &);

int eval_imbalance(const position_t &pos, int colour) {
    no_trace_t none;
    return imbalance(pos, colour, none).mg;
}
