#pragma once
// The principal-variation alpha-beta search below the root.
#include <cstdint>

#include "position/position.h"

struct search_worker_t;

constexpr int ONE_PLY = 4;          // depths count quarter plies
constexpr int INF_SCORE = 30000;
constexpr int MATE_SCORE = 10000;   // a side mated at ply p scores p - MATE_SCORE
constexpr int MATE_BOUND = 9743;    // scores beyond this are mates

// Searches the worker's position to depth quarter plies within (alpha, beta).
int search(search_worker_t &w, int alpha, int beta, int depth, int allow_null);

// Whether a late move may be searched with reduced depth; called for the
// position before the move, with the move's ordering score.
bool ok_to_reduce(search_worker_t &w, uint32_t move, int score);

// Searches a move that has just been made, from the side that made it:
// with a late-move reduction first when reduce is set (a capture loses the
// smaller reduction only), with the full window when it is the node's first
// move, else with a null window and, when the score lands inside the window,
// once more with the full one. Callers pass the three flags as named locals,
// so the call reads search_made_move(..., reduce, first, capture); a reduced
// search loses extra_reduction more (less when negative: a reduction that
// comes to nothing leaves the move unreduced).
int search_made_move(search_worker_t &w, int alpha, int beta, int depth, int child_depth, bool reduce, bool first,
                     bool capture, int extra_reduction = 0);

// Extension and reducibility of a move that has just been made, shared by
// the root and the main search.
struct move_traits_t {
    int extension;     // quarter plies: a queen promotion or a pawn reaching its seventh rank
    bool gives_check;
    bool reducible;    // a quiet enough move: no check, no passed pawn reaching its sixth rank
};
move_traits_t made_move_traits(search_worker_t &w, uint32_t move);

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
