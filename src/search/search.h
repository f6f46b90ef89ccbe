#pragma once
// The principal-variation alpha-beta search, from the root down.
#include <cstdint>

#include "position/position.h"

struct search_worker_t;

constexpr int ONE_PLY = 4;          // depths count quarter plies
constexpr int INF_SCORE = 30000;
constexpr int MATE_SCORE = 10000;   // a side mated at ply p scores p - MATE_SCORE
constexpr int MATE_BOUND = 9743;    // scores beyond this are mates

// Searches the worker's root position to depth quarter plies within (alpha,
// beta); sets si.best_move whenever a root move raises alpha. Only the root
// moves that go searchmoves allows and that have no line of this iteration
// yet (si.excluded) are searched. A stopped search returns 0 and keeps the
// best move found so far.
int search_root(search_worker_t &w, int alpha, int beta, int depth);

// Searches the worker's position below the root to depth quarter plies
// within (alpha, beta); allow_null permits a null move.
int search(search_worker_t &w, int alpha, int beta, int depth, int allow_null);

// A position of the game or of the search path occurring again is a draw.
// Positions before an irreversible move (a capture or a pawn move) cannot
// recur, so the scan stops there.
inline bool is_repetition(const position_t &pos) {
    const uint64_t key = pos.hash_key;
    for (int i = pos.hist_count - 1; i >= 0; --i) {
        const hist_t &h = pos.hs[i];
        if (h.captured != 0 || piece_type(h.moved) == PAWN) return false;
        if (h.hash_key == key) return true;
    }
    return false;
}
