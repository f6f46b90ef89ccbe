#pragma once
// Every weight of the evaluation, in one table that the evaluation reads:
// each entry a middle-game and an endgame value. The table's blocks are
// listed here once; weights.cpp holds the values in the same order, and the
// tuner (tools/tune/tune.cpp) writes that file back in the same layout.
//
// The evaluation is written once, as templates on a trace policy: with
// no_trace_t (the engine) the trace compiles to nothing; with eval_trace_t
// (the tuner) every weight read also records how often it counts for white
// and for black, which gives each position's coefficients of the linear
// terms. Weights that enter otherwise are marked nonlinear: the tuner finds
// their gradient by evaluating with changed values.
#include <array>
#include <cstdint>

// A term's middle-game and endgame values, as the table holds them.
struct score_pair_t {
    int32_t mg, eg;
    bool operator==(const score_pair_t &) const = default;
};

// The blocks: name, number of entries, entries per row in weights.cpp, the
// lowest and highest value the tuner may give them, whether the evaluation
// is linear in them, and whether it reads their endgame values (those of
// the others stay 0). Square tables are kept as a board is read
// from white's side: the highest rank first, files a to h.
#define QUOLL_EVAL_WEIGHT_BLOCKS(X)                                                            \
    X(PIECE_VALUE, 5, 5, -4000, 4000, true, true)          /* pawn, knight, bishop, rook, queen */    \
    X(PSQ_PAWN, 64, 8, -400, 400, true, true)                                                        \
    X(PSQ_KNIGHT, 64, 8, -400, 400, true, true)                                                      \
    X(PSQ_BISHOP, 64, 8, -400, 400, true, true)                                                      \
    X(PSQ_ROOK, 64, 8, -400, 400, true, true)                                                        \
    X(PSQ_QUEEN, 64, 8, -400, 400, true, true)                                                       \
    X(PSQ_KING, 64, 8, -400, 400, true, true)                                                        \
    X(MOBILITY_KNIGHT, 9, 9, -200, 200, true, true)        /* by squares reached */                  \
    X(MOBILITY_BISHOP, 14, 7, -200, 200, true, true)                                                 \
    X(MOBILITY_ROOK, 15, 8, -200, 200, true, true)                                                   \
    X(MOBILITY_QUEEN, 28, 7, -200, 200, true, true)                                                  \
    X(SQUARE_CONTROL, 32, 8, 0, 15, true, false)            /* ranks 6 to 3, for each square reached */ \
    X(KING_ZONE_KINGSIDE, 16, 8, 0, 15, true, false)        /* ranks 2 and 1 of a king on g1 or h1 */  \
    X(KING_ZONE_QUEENSIDE, 16, 8, 0, 15, true, false)       /* the same, king on a1, b1 or c1 */       \
    X(KNIGHT_OUTPOST, 24, 8, -100, 100, true, true)        /* ranks 6 to 4, twice when defended */    \
    X(BISHOP_OUTPOST, 24, 8, -100, 100, true, true)                                                  \
    X(QUEEN_ON_SEVENTH, 1, 1, -200, 200, true, true)                                                 \
    X(ROOK_ON_SEVENTH, 1, 1, -200, 200, true, true)                                                  \
    X(ROOK_OPEN_FILE, 1, 1, -200, 200, true, true)                                                   \
    X(ROOKS_DOUBLED_OPEN, 1, 1, -200, 200, true, true)                                               \
    X(ROOK_HALF_OPEN_FILE, 1, 1, -200, 200, true, true)                                              \
    X(ROOK_TRAPPED, 1, 1, -200, 200, true, true)                                                     \
    X(ROOK_CENTRE_FILE, 1, 1, -200, 200, true, true)                                                 \
    X(BISHOP_TRAPPED_DEEP, 1, 1, -300, 100, true, true)    /* on a7, h7, b8, g8 */                    \
    X(BISHOP_TRAPPED, 1, 1, -300, 100, true, true)         /* on a6, h6 */                            \
    X(BISHOP_BLOCKED, 1, 1, -300, 100, true, true)         /* on c1 or f1 behind a blocked pawn */    \
    X(SHELTER_RANK, 8, 8, -100, 100, true, true)           /* rearmost own pawn of a file by rank */ \
    X(SHELTER_CASTLE_COVERED, 1, 1, -200, 200, true, true)                                           \
    X(SHELTER_CASTLE_OPEN, 1, 1, -200, 200, true, true)                                              \
    X(SHELTER_CENTRE, 1, 1, -200, 200, true, true)                                                   \
    X(STORM_PAWN, 1, 1, -100, 100, true, true)                                                       \
    X(DEVELOPMENT, 8, 8, -100, 100, true, true)            /* see eval.cpp */                         \
    X(KNIGHT_BY_PAWNS, 9, 9, -200, 200, true, true)        /* by own pawns */                         \
    X(ROOK_BY_PAWNS, 9, 9, -200, 200, true, true)                                                    \
    X(BISHOP_PAIR, 1, 1, -200, 200, true, true)                                                      \
    X(BISHOP_PAIR_PER_PAWN, 1, 1, -20, 20, true, true)                                               \
    X(PASSED_PAWN, 8, 8, -300, 300, true, true)            /* by rank from the own side */            \
    X(CANDIDATE_PAWN, 8, 8, -300, 300, true, true)                                                   \
    X(DOUBLED_PAWN, 8, 8, -300, 300, true, true)           /* penalties, by rank */                   \
    X(ISOLATED_PAWN, 8, 8, -300, 300, true, true)                                                    \
    X(BACKWARD_PAWN, 8, 8, -300, 300, true, true)                                                    \
    X(HANGING_PAWN, 8, 8, -300, 300, true, true)                                                     \
    X(CONNECTED_PASSER, 1, 1, -200, 200, true, true)                                                 \
    X(DEFENDED_PASSER, 1, 1, -200, 200, true, true)                                                  \
    X(DEFENDED_PAWN, 1, 1, -200, 200, true, true)                                                    \
    X(BACKWARD_OPEN, 1, 1, -200, 200, true, true)                                                    \
    X(KING_PASSER_DISTANCE, 8, 8, -200, 200, true, true)   /* by a king's distance to a passer */     \
    X(ROOK_BEHIND_PASSER, 1, 1, -200, 200, true, true)                                               \
    X(TRADE_DOWN_PER_PIECE, 1, 1, -50, 50, true, true)                                               \
    X(KBN_CENTRE_DISTANCE, 1, 1, -50, 50, true, true)      /* knight and bishop against the king */   \
    X(KBN_CORNER_DISTANCE, 1, 1, -50, 50, true, true)                                               \
    X(KING_DANGER, 32, 8, -100, 1000, true, true)          /* by attack units on the king's zone */   \
    X(THREAT, 7, 7, -100, 300, true, true)                  /* see pieces.cpp */                      \
    X(PASSER_OWN_KING_STOP, 8, 8, -100, 100, true, true)   /* by rank, times the king's distance */   \
    X(PASSER_ENEMY_KING_STOP, 8, 8, -100, 100, true, true) /* to the square in front of the passer */ \
    X(PHASE_WEIGHT, 4, 4, 0, 200, false, false)             /* knight, bishop, rook, queen (mg) */

namespace weight {
enum : int {
#define QUOLL_WEIGHT_OFFSET(name, size, row, low, high, linear, endgame) name, name##_LAST = name + (size) - 1,
    QUOLL_EVAL_WEIGHT_BLOCKS(QUOLL_WEIGHT_OFFSET)
#undef QUOLL_WEIGHT_OFFSET
    COUNT
};
}  // namespace weight

// A block of the table, for the tuner and its writer.
struct weight_block_t {
    const char *name;
    int32_t offset, size, row;
    int32_t low, high;
    bool linear;
    bool endgame;
};
inline constexpr weight_block_t weight_blocks[] = {
#define QUOLL_WEIGHT_BLOCK(name, size, row, low, high, linear, endgame) \
    {#name, weight::name, size, row, low, high, linear, endgame},
    QUOLL_EVAL_WEIGHT_BLOCKS(QUOLL_WEIGHT_BLOCK)
#undef QUOLL_WEIGHT_BLOCK
};

// The table. The engine only reads it; the tuner changes it to evaluate with
// other weights and then calls eval_weights_changed.
extern std::array<score_pair_t, weight::COUNT> eval_weights;

// Rebuilds what the evaluation derives from the table (the piece-square
// rows, the reach tables of the pieces) and empties nothing else: a caller
// that changed the weights also empties its pawn table.
void eval_weights_changed();

// The index of a square table's entry for a piece of colour c on the 0x88
// square sq: the table is white's, read from the top rank down.
constexpr int square_index(int colour, int sq) {
    const int rank = sq >> 4, file = sq & 7;
    return (colour == 0 ? 7 - rank : rank) * 8 + file;
}

// The trace policies.
struct no_trace_t {
    static constexpr bool enabled = false;
    void add(int, int, int = 1) {}
};

// How often each weight counts for white minus for black, and the part of
// the middle-game values in the score (phase / PHASE_MAX, the rest going
// to the endgame values). scale is 0 for a position the evaluation calls a
// draw whatever the weights. The phase is the sum of the PHASE_WEIGHT of
// the pieces on the board, at most PHASE_MAX (the weights of today give
// PHASE_MAX for the pieces of the start position).
constexpr int PHASE_MAX = 384;
struct eval_trace_t {
    static constexpr bool enabled = true;
    int16_t coefficient[weight::COUNT];
    int32_t phase;
    int32_t scale;
    void add(int index, int colour, int count = 1) {
        coefficient[index] = static_cast<int16_t>(coefficient[index] + (colour == 0 ? count : -count));
    }
};

// A weight counted count times for colour (a negative count for a
// penalty), recorded in the trace: both values, or the middle-game one of a
// block whose endgame values the evaluation does not read.
template <class Trace>
inline score_pair_t term(Trace &trace, int index, int colour, int count = 1) {
    if constexpr (Trace::enabled) trace.add(index, colour, count);
    return {count * eval_weights[index].mg, count * eval_weights[index].eg};
}
template <class Trace>
inline int mg_term(Trace &trace, int index, int colour, int count = 1) {
    if constexpr (Trace::enabled) trace.add(index, colour, count);
    return count * eval_weights[index].mg;
}

