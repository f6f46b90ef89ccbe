#pragma once
// The engine's whole answer when it is its turn: book, iterative deepening
// with aspiration windows within the limits of the go, and the report.
#include <cstdint>

struct search_worker_t;

// The main worker's search, from the book to the answer it prints; its
// helpers (when it has some) search beside it. Returns the move answered,
// 0 for none. On the console the move is made on the worker's position.
uint32_t think(search_worker_t &w);

// A helper's search: the iterations on the root its main worker handed it,
// silent, until they end or the search stops.
void think_helper(search_worker_t &w);

// Prepares the search state for a new search (as think does) and runs the
// iterations up to limit plies without book or report; returns the nodes
// searched. Used by the bench command.
uint64_t think_iterations(search_worker_t &w, int limit);
