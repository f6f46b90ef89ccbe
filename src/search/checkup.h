#pragma once
// The checkup: while a search runs, its main thread looks at the clock,
// from its first node on and more often as the time left shrinks, so that
// it keeps to the hard limit at any clock; every thread applies the stop.
#include <cstdint>

#include "search/worker.h"

// Starts the checkup of a new search: the first node already looks.
void checkup_start(search_worker_t &w);

// The look itself, on the main worker: the clock, the node count of the
// whole search and a restart of the count at a ponder hit. It also sets how
// many checkup calls pass before the next look, from the speed of the search
// so far and the time left: about a millisecond apart with time to spare,
// closer and closer as the hard limit nears, so that a nearly empty clock is
// answered within a fraction of a millisecond. Only when the search looks
// depends on the clock, never the tree it searches. A helper never looks.
void checkup_now(search_worker_t &w);

// Calls of the checkup between two looks, for the speed in calls per
// microsecond (a fraction: calls over us) and the microseconds left to the
// hard limit.
int32_t checkup_interval(uint64_t calls, int64_t us, int64_t left_us);

// Looks at the clock when the countdown runs out, applies a node limit at
// every node (so node-limited searches are reproducible), and returns
// whether the search must stop.
inline bool checkup(search_worker_t &w) {
    if (--w.si.checkup_countdown <= 0) checkup_now(w);
    if (w.max_nodes != 0 && w.si.nodes >= w.max_nodes) stop_search(w);
    return stopped(w);
}
