#pragma once
// A search thread's worker: the position it searches, its own tables and
// search state, and the shared parts of the search it takes part in (the
// transposition table, the limits of the go, the user's settings and the
// control the front end steers the running search with), handed in.
#include <atomic>
#include <cstdint>

#include "nnue/evaluate.h"
#include "position/attack.h"
#include "position/position.h"
#include "search/limits.h"
#include "search/searchinfo.h"
#include "tablebase/tablebase.h"
#include "search/tt.h"

// What changes while a search runs, at the front end's commands: the stop,
// the ponder hit and the release of a held answer. Every field is read by
// the search threads while the front end writes it.
struct search_control_t {
    std::atomic<bool> stop{false};        // every thread must end its search at once
    std::atomic<bool> until_stop{false};  // the answer waits for stop or ponderhit
    std::atomic<bool> pondering{false};   // a ponder search, until its ponder hit
    std::atomic<bool> infinite{false};    // no clock limit: a search without one, or a ponder search
    std::atomic<int64_t> start_us{0};     // the steady clock at the start, or at a ponder hit that reset the timer
    std::atomic<bool> restart_count{false};  // a ponder hit reset the timer: the node count starts again
    // The steady clock at which the search stops whatever its limits, 0 for
    // none: set when standard input ends under a search that has no other end.
    std::atomic<int64_t> deadline_us{0};
    // The answer is about to be printed: every line from now on was sent
    // after it, for the commands that follow, and is no longer this search's.
    std::atomic<bool> answered{false};
    // The front end's wait, before the held answer of a go infinite or go
    // ponder search that has ended, until stop or ponderhit releases it
    // (until_stop false); none for a search that nothing can release.
    void (*wait_release)(void *context) = nullptr;
    void *release_context = nullptr;
    // Where no thread reads the input (the WebAssembly build), the front end
    // takes the lines sent meanwhile here, at each look of the checkup; none
    // where a thread hears them.
    void (*poll_input)(void *context) = nullptr;
    void *poll_context = nullptr;

    // Readies the control for a search with these limits, its clock started.
    void start(const search_limits_t &limits);
};

struct search_worker_t;

// The helpers of a search as its main worker sees them: they search the
// main worker's root with their own workers until the search stops.
class search_helpers_t {
public:
    // Starts every helper on the root and the search of main.
    virtual void start_helpers(const search_worker_t &main) = 0;
    // Waits until every helper has ended its search (the stop is set first).
    virtual void wait_helpers() = 0;
    virtual int helper_count() const = 0;
    virtual const search_worker_t &helper(int i) const = 0;

protected:
    ~search_helpers_t() = default;
};

struct search_worker_t {
    search_worker_t();
    search_worker_t(const search_worker_t &) = delete;
    search_worker_t &operator=(const search_worker_t &) = delete;

    // ---- The search this worker takes part in, handed in before it starts.
    transposition_table_t *tt = nullptr;
    search_control_t *control = nullptr;
    const search_limits_t *limits = nullptr;
    const search_options_t *options = nullptr;
    search_helpers_t *helpers = nullptr;  // the main worker's helpers; none for a helper or a lone worker
    const tb_root_t *tb_root = nullptr;   // the root's tablebase ranking, made by the main worker
    int id = 0;                           // 0 for the main worker, which checks the clock and reports

    // ---- Its own: what a new game clears.
    position_t pos;
    check_note_t check_note{};
    search_info_t si;
    uint64_t strength_random = 0x9e3779b97f4a7c15ull;  // the generator of a strength level's pick

    // ---- What a new search clears (think.cpp's prepare and checkup_start).
    uint64_t max_nodes = 0;     // the node limit in force: the go's, or a strength level's budget
    int32_t multipv = 1;        // the root lines searched: MultiPV, or a strength level's
    uint64_t node_budget = 0;   // a strength level's nodes for the whole search, 0 for none
    uint64_t console_total = 0; // nodes of the finished iterations, for the console's speed line
    int32_t tb_men = 0;         // the most men of an in-search probe, 0 without tables
    bool tb_root_ranked = false;  // the tables restrict the root moves of this search
    int32_t tb_root_score = 0;    // and the root's tablebase score
    const root_line_t *stopped_first_line = nullptr;  // a MultiPV iteration stopped after some lines: its first
    // The main worker's first iteration runs to its end through any stop
    // (the clock, a node limit, stop or quit): every answer comes from a
    // finished search, which one ply costs next to nothing.
    bool finishing_first = false;
    int32_t completed_depth = 0;  // the last iteration finished, and its score
    int32_t completed_score = 0;
    uint64_t helper_nodes_base = 0;  // the helpers' nodes at a ponder hit that restarted the count
    // The checkup's timing: calls counted up to the last look, calls from it
    // to the next, and the steady clock when the checkup started.
    uint64_t checkup_calls = 0;
    int32_t checkup_last_interval = 0;
    int64_t checkup_start_us = 0;
    // Working room of the root: the lines of a MultiPV iteration under way,
    // the copy of the position a variation is completed on, and (on the
    // main worker) the root's tablebase ranking.
    root_line_t found_lines[MULTIPV_MAX];
    position_t pv_position;
    tb_root_t own_tb_root;

    bool is_main() const { return id == 0; }
};

// Hands a worker the shared parts of the next search.
void worker_bind(search_worker_t &w, transposition_table_t *tt, search_control_t *control,
                 const search_limits_t *limits, const search_options_t *options);

// Clears what a new game clears: killers, history, root lines.
void worker_new_game(search_worker_t &w);

// The nodes of the whole search so far, the helpers' included; its
// tablebase hits likewise.
uint64_t search_nodes(const search_worker_t &main);
uint64_t search_tb_hits(const search_worker_t &main);

// The search must end at once: every thread stops at its next node, the
// main worker once its first iteration is finished.
inline bool stopped(const search_worker_t &w) {
    return w.control->stop.load(std::memory_order_relaxed) && !w.finishing_first;
}
inline void stop_search(search_worker_t &w) { w.control->stop.store(true, std::memory_order_relaxed); }

// The check test of the worker's position, through its check note.
inline bool in_check_noting(search_worker_t &w) { return in_check_noting(w.pos, w.check_note); }
inline bool in_check_noted(const search_worker_t &w) { return in_check_noted(w.pos, w.check_note); }

// The static evaluation of the worker's position: the network's.
inline int static_eval(search_worker_t &w) { return nnue_evaluate(w.pos); }

// The table at the worker's position.
inline bool tt_probe(const search_worker_t &w, tt_entry_t *e) { return w.tt->probe(w.pos.hash_key, e); }
inline uint32_t tt_move(const search_worker_t &w) {
    tt_entry_t e;
    return tt_probe(w, &e) ? e.move : 0;
}
inline void tt_save(search_worker_t &w, int depth, int score, int bound, uint32_t move) {
    w.tt->save(w.pos.hash_key, w.pos.ply, depth, score, bound, move);
}
inline void tt_prefetch(const search_worker_t &w, uint64_t key) { w.tt->prefetch(key); }
inline int tt_score(const search_worker_t &w, const tt_entry_t &e) { return tt_score(e, w.pos.ply); }

// The in-search tablebase probe: after a capture or a pawn move (fifty-move
// counter 0), below the root, while tables are loaded.
inline bool tb_probe_search(search_worker_t &w, int depth, int *value) {
    if (w.tb_men == 0 || w.pos.fifty != 0 || w.pos.ply == 0) return false;
    return tb_probe_search_at(w, depth, value);
}
