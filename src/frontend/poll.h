#pragma once
// The checkup: while a search runs, the search itself looks at standard
// input and at the clock every 8192 nodes (2048 in builds with asserts), so
// that an interface can stop it, turn a ponder search into a normal one and
// ask whether it is alive.
#include "frontend/options.h"
#include "search/searchinfo.h"

// Reads every line already waiting and acts on it: in UCI mode quit, stop,
// isready and ponderhit are served and every other line is kept for the UCI
// loop; console lines typed during a search are kept for the console, and
// stop the console's game search (as the end of input does). Reads nothing
// once the search is stopped. End of input in UCI mode ends the program.
void check_for_poll();

// A go infinite or go ponder search that has ended waits here, serving
// lines as the checkup does, until stop or ponderhit releases its answer.
void wait_for_release();

// Closes the book, frees the table and ends the program with status 0.
[[noreturn]] void uci_exit();

// The part of the checkup that runs at most once every CHECKUP_MASK + 1 nodes.
void checkup_now();

// Nodes between two checkups, less one. Builds with asserts check the whole
// position at every move and run several times slower, so they check up
// more often to keep to the clock as closely; the search tree is the same.
#ifdef NDEBUG
constexpr uint64_t CHECKUP_MASK = 0x1fff;
#else
constexpr uint64_t CHECKUP_MASK = 0x7ff;
#endif

// Makes the checkup when the node counter's bits under CHECKUP_MASK are
// zero, applies a node limit at every node (so node-limited searches are
// reproducible), and returns whether the search must stop.
inline bool checkup() {
    if ((si->nodes & CHECKUP_MASK) == 0) checkup_now();
    if (opt->max_nodes != 0 && si->nodes >= opt->max_nodes) si->stop = 1;
    return si->stop != 0;
}
