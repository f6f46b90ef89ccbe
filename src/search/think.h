#pragma once
// The search of a position: iterative deepening with aspiration windows
// within the limits of the go, its lines reported as it goes, and the move
// it answers. The book and a strength level's pick are the caller's.
#include <cstdint>

struct search_worker_t;

// What a search answers.
struct search_answer_t {
    uint32_t best = 0;   // the move, 0 when the root has no legal move
    int32_t score = 0;   // its score
    const search_worker_t *answering = nullptr;  // the worker whose search it is: the main one or a helper
    uint64_t nodes = 0;  // of the whole search, every thread's
    int32_t ms = 0;      // the time it took
};

// The main worker's search; its helpers (when it has some, and no strength
// level's budget limits the search) search beside it. An answer that waits
// for stop or ponderhit (see search_control_t) is returned once released.
search_answer_t think(search_worker_t &w);

// The reply to offer for pondering after best: the second move of best's
// variation in the search of the answering worker, else the table's move
// after best; 0 when neither is legal. The position of w is the root.
uint32_t ponder_move(search_worker_t &w, const search_worker_t &answering, uint32_t best);

// A helper's search: the iterations on the root its main worker handed it,
// silent, until they end or the search stops.
void think_helper(search_worker_t &w);

// Prepares the search state for a new search (as think does) and runs the
// iterations up to limit plies without book or report; returns the nodes
// searched. Used by the bench command.
uint64_t think_iterations(search_worker_t &w, int limit);
