#pragma once
// The network's first layer kept up to date with the board: an accumulator
// of each side's perspective for every ply of the line being played, on a
// stack in the position. Make records the pieces a move changes and pushes
// an entry not yet computed; the evaluation brings it up to date from the
// nearest computed one below it; undo moves back an entry. A position set up
// from a FEN starts with nothing computed and is refreshed from its board at
// its first evaluation.
#include <cstdint>

#include "nnue/net.h"

struct position_t;

// The sums of the first layer for each perspective (WHITE, BLACK).
struct accumulator_t {
    alignas(64) int16_t values[2][NET_HIDDEN];
};

// The pieces a move takes off and puts on: the moved piece (or the pawn of
// a promotion, which arrives as another piece), a captured piece, and the
// rook of a castle. Squares are the board's 0x88 squares.
struct piece_change_t {
    uint8_t code, square;
};
struct board_changes_t {
    uint8_t removed_count, added_count;
    piece_change_t removed[2], added[2];
};

struct nnue_ply_t {
    accumulator_t accumulator;
    board_changes_t changes;  // from the entry below to this one
    uint8_t computed;
};

// Entries for the plies of a search line; a longer run of moves (a game of
// many moves set up by position ... moves) wraps around, and an entry whose
// line below it was overwritten is refreshed from the board instead.
constexpr int NNUE_STACK_SIZE = 256;
static_assert((NNUE_STACK_SIZE & (NNUE_STACK_SIZE - 1)) == 0, "the stack wraps by a mask");

struct nnue_stack_t {
    nnue_ply_t plies[NNUE_STACK_SIZE];
    uint16_t top;         // the entry of the position now
    uint16_t below;       // how many entries under top still hold this line's plies
    uint32_t generation;  // the net_generation the computed entries were made with; 0 for none

    // A position is set up: nothing is computed yet.
    void clear() {
        top = 0;
        below = 0;
        generation = 0;
        plies[0].computed = 0;
    }

    // A move is made: a new entry, not computed, whose changes the caller fills in.
    board_changes_t &push() {
        top = static_cast<uint16_t>((top + 1) & (NNUE_STACK_SIZE - 1));
        if (below < NNUE_STACK_SIZE - 1) ++below;
        nnue_ply_t &ply = plies[top];
        ply.computed = 0;
        ply.changes.removed_count = 0;
        ply.changes.added_count = 0;
        return ply.changes;
    }

    // The move is taken back. When the entry below was lost to the wrap,
    // the position is refreshed at its next evaluation.
    void pop() {
        if (below > 0) {
            --below;
            top = static_cast<uint16_t>((top - 1) & (NNUE_STACK_SIZE - 1));
        } else {
            plies[top].computed = 0;
        }
    }
};

inline void note_removed(board_changes_t &c, int code, int square) {
    c.removed[c.removed_count++] = {static_cast<uint8_t>(code), static_cast<uint8_t>(square)};
}
inline void note_added(board_changes_t &c, int code, int square) {
    c.added[c.added_count++] = {static_cast<uint8_t>(code), static_cast<uint8_t>(square)};
}

// The feature of a piece (code, 0x88 square) in the accumulator of perspective.
int nnue_feature(int perspective, int code, int square);

// The accumulator of the position now, computed with the active net;
// entries computed with another net are made anew.
const accumulator_t &accumulator_current(position_t &pos);

// The accumulator of the position computed from its board alone, for the
// tests that hold the incremental one against it.
void accumulator_refresh(const position_t &pos, const net_t &net, accumulator_t &out);
