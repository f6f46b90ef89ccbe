/*
 * Readies the control block a search's threads share, points a worker at the shared parts, and
 * sums node and tablebase counts over the main worker and its helpers.
 */
#include "search/worker.h"

#include "search/timeman.h"

void search_control_t::start(const search_limits_t &limits) {
    stop.store(false);
    until_stop.store(limits.until_stop);
    pondering.store(limits.pondering);
    infinite.store(limits.infinite);
    restart_count.store(false);
    deadline_us.store(0);
    answered.store(false);
    // Read last, so the resets above do not count as search time.
    start_us.store(time_now_us());
}

search_worker_t::search_worker_t() { si.clear(); }

void worker_bind(search_worker_t &w, transposition_table_t *tt, search_control_t *control,
                 const search_limits_t *limits, const search_options_t *options) {
    // Only pointers are kept, so the four objects must outlive the search; helpers, tb_root and id
    // stay as they were.
    w.tt = tt;
    w.control = control;
    w.limits = limits;
    w.options = options;
}

void worker_new_game(search_worker_t &w) { w.si.clear(); }

uint64_t search_nodes(const search_worker_t &main) {
    uint64_t nodes = main.si.nodes;
    if (main.helpers != nullptr)
        for (int k = 0; k < main.helpers->helper_count(); ++k) nodes += main.helpers->helper(k).si.nodes;
    // With 900 main nodes, 500 helper nodes and a base of 200, this gives 1200.
    return nodes - main.helper_nodes_base;
}

uint64_t search_tb_hits(const search_worker_t &main) {
    uint64_t hits = main.si.tb_hits;
    if (main.helpers != nullptr)
        for (int k = 0; k < main.helpers->helper_count(); ++k) hits += main.helpers->helper(k).si.tb_hits;
    return hits;
}
