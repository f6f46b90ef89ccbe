#pragma once
// The state one search thread carries from its start to its answer.
#include <cstdint>

#include "moves/move.h"
#include "position/position.h"
#include "support/relaxed.h"

constexpr int MAX_PLY = 256;  // plies of the search path with a record of their own
constexpr int PV_MAX = 256;   // moves of a principal variation
constexpr int MULTIPV_MAX = 64;  // root lines one search may keep
constexpr int PV_PLIES = 128;  // plies of the search path whose variations are collected

// One root move with its score and principal variation, as the last
// finished iteration left it. The lines are kept best first, so a caller
// can choose among the best few root moves.
struct root_line_t {
    uint32_t move;     // move word
    int32_t score;
    int32_t pv_length;
    uint32_t pv[PV_MAX];  // starts with move
};

// The history of quiet moves: each fail high adds a bonus to the move and
// takes it from the quiet moves tried before it, each update pulling the
// value toward the bound so that it stays within +-HISTORY_MAX and recent
// results weigh most.
constexpr int HISTORY_MAX = 16384;
constexpr int HISTORY_BONUS_MAX = 1536;

inline int history_bonus(int depth) {
    const int plies = depth / 4;
    const int bonus = 32 * plies * plies;
    return bonus < HISTORY_BONUS_MAX ? bonus : HISTORY_BONUS_MAX;
}

// The pull never carries an entry past +-HISTORY_MAX (the division rounds
// toward zero), so 16-bit entries hold it.
template <typename Entry>
inline void history_update(Entry &entry, int bonus) {
    entry = static_cast<Entry>(entry + bonus - entry * (bonus < 0 ? -bonus : bonus) / HISTORY_MAX);
}
static_assert(HISTORY_MAX <= INT16_MAX);

// A move as the continuation histories see it: the piece that stands on its
// destination afterwards (the new piece of a promotion) and that square,
// numbered 0..63, in one key. No piece has code 0, so key 0 (CONT_NONE)
// is no move: the null move, or the plies before the root.
constexpr int CONT_KEYS = 16 * 64;
constexpr int CONT_NONE = 0;
constexpr int cont_key(int piece, int sq) { return piece << 6 | rsz[sq]; }
inline int cont_key_of(const position_t &pos, const move_t &m) {
    return cont_key(m.promotion ? m.promotion : pos.piece_on(m.from), m.to);
}

// What the search keeps of one ply of the path it is on. Plies from MAX_PLY
// on have no record: their nodes go without killers, without the improving
// test, without a singular test and without continuations.
struct ply_state_t {
    int32_t static_score;        // the node's static evaluation, -INF_SCORE in check
    uint32_t killers[2];         // quiet moves that failed high here, the newest first
    uint32_t singular_excluded;  // the move a singular test searches the node without; 0 for none
    int32_t moved;               // continuation key of the move made from the node, CONT_NONE for the null move
};
static_assert(sizeof(ply_state_t) == 20, "a ply's record is five words");

struct search_info_t {
    relaxed_counter_t nodes;    // read by the main thread while the others search
    relaxed_counter_t tb_hits;  // tablebase probes answered in this search
    int32_t checkup_countdown;  // checkup calls left before the next look at the clock
    int32_t root_moves;         // root moves made in the current iteration
    move_t best_move;           // the move the engine will play
    int32_t history[128][128];  // quiet moves by from and to square, within +-HISTORY_MAX
    // Continuation histories, within +-HISTORY_MAX: a quiet move (by its
    // key) after the move one ply before (cont1) and two plies before
    // (cont2), by that move's key. Row CONT_NONE is never updated, so it
    // reads 0 wherever the move before is none.
    int16_t cont1[CONT_KEYS][CONT_KEYS];
    int16_t cont2[CONT_KEYS][CONT_KEYS];
    // The counter move: the quiet move that last failed high right after
    // the move of the key; 0 for none.
    uint32_t counter[CONT_KEYS];
    ply_state_t stack[MAX_PLY];  // the current path, by ply
    int32_t seldepth;           // deepest ply reached in the current iteration
    // Root moves already given a line in this iteration, left out of the next.
    int32_t excluded_count;
    uint32_t excluded[MULTIPV_MAX];
    int32_t line_count;         // lines of the last finished iteration
    root_line_t lines[MULTIPV_MAX];
    // The variations found while searching: pv[p][0..pv_length[p]) is the
    // best line of the node at ply p from its move on, built at each new
    // best move of an open-window node from the move and the line of the
    // node after it (the triangular array). A node clears its line on entry.
    int32_t pv_length[PV_PLIES];
    uint32_t pv[PV_PLIES][PV_PLIES];
    root_line_t best_line;      // the root move that last raised alpha, with its variation

    // Everything back to zero, as in a fresh engine.
    void clear();
};

// The continuation key of the move made back plies above the node at ply,
// CONT_NONE above the root and beyond the stack.
inline int path_key(const search_info_t &si, int ply, int back) {
    const int p = ply - back;
    return p >= 0 && p < MAX_PLY ? si.stack[p].moved : CONT_NONE;
}

// The node at ply makes the move of the key. Every node writes its move
// here before making it (the root, the quiescence search and the null move
// too), so the nodes below read the path they stand on.
inline void path_move(search_info_t &si, int ply, int key) {
    if (ply >= 0 && ply < MAX_PLY) si.stack[ply].moved = key;
}

// A node at ply begins with an empty variation.
inline void pv_clear(search_info_t &si, int ply) {
    if (ply < PV_PLIES) si.pv_length[ply] = 0;
}

// The move raised alpha at ply: its variation is the move and the line of
// the node after it, which was searched last.
inline void pv_update(search_info_t &si, int ply, uint32_t move) {
    if (ply >= PV_PLIES) return;
    uint32_t *line = si.pv[ply];
    line[0] = move;
    int n = 1;
    if (ply + 1 < PV_PLIES) {
        const uint32_t *next = si.pv[ply + 1];
        for (int i = 0, len = si.pv_length[ply + 1]; i < len; ++i) line[n++] = next[i];
    }
    si.pv_length[ply] = n;
}
