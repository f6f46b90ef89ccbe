#pragma once
// The engine's whole answer when it is its turn: book, iterative deepening
// with aspiration windows within the limits of the options, and the report.
#include <cstdint>

void think();

// Prepares the search state for a new search (as think does) and runs the
// iterations up to limit plies without book or report; returns the nodes
// searched. Used by the bench command.
uint64_t think_iterations(int limit);
