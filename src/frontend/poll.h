#pragma once
// The checkup: while a search runs, the search itself looks at standard
// input and at the clock, from its first node on and more often as the time
// left shrinks, so that an interface can stop it, turn a ponder search into
// a normal one and ask whether it is alive, and so that it keeps to the clock.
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

// Starts the checkup of a new search: the first node already looks.
void checkup_start();

// The look itself: input and clock. It also sets how many checkup calls
// pass before the next look, from the speed of the search so far and the
// time left: about a millisecond apart with time to spare, closer and
// closer as the hard limit nears, so that a nearly empty clock is answered
// within a fraction of a millisecond. Only when the search looks depends
// on the clock, never the tree it searches.
void checkup_now();

// Calls of the checkup between two looks, for the speed in calls per
// microsecond (a fraction: calls over us) and the microseconds left to the
// hard limit.
int32_t checkup_interval(uint64_t calls, int64_t us, int64_t left_us);

// Looks at the input and the clock when the countdown runs out, applies a
// node limit at every node (so node-limited searches are reproducible), and
// returns whether the search must stop.
inline bool checkup() {
    if (--si->checkup_countdown <= 0) checkup_now();
    if (opt->max_nodes != 0 && si->nodes >= opt->max_nodes) si->stop = 1;
    return si->stop != 0;
}
