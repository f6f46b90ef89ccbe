#pragma once
// What a search tells whoever asked for it while it runs: the lines of the
// root, the root move it is on, and notes for the user. The search formats
// nothing and knows no protocol; the front end implements the reporter for
// the one it speaks. Only the main worker of a search that has a reporter
// reports; the answer is the caller's to announce.
#include <cstdint>

#include "search/searchinfo.h"

struct position_t;
struct search_worker_t;

// How a reported score relates to the true one.
enum class bound_t { exact, lower, upper };

// Where the search stands when it reports.
struct search_progress_t {
    const position_t *pos;  // the main worker's position: the root (after the move for on_currmove)
    int32_t seldepth;       // the deepest ply reached in this iteration
    int64_t elapsed_us;     // since the search started (or a ponder hit reset the timer)
    uint64_t nodes;         // of the whole search so far, every thread's
    uint64_t tb_hits;
    bool tb_loaded;         // tables are loaded: the lines carry the hits
    double hashfull;        // the table's use, per mille
};

class search_reporter_t {
public:
    // A root line with the variation pv[0..length): a move that raised
    // alpha (exact or a lower bound), or a whole iteration failing low
    // (upper bound, with the variation last shown for the best move). The
    // score is the one to show (a tablebase result in place of a search
    // score). several_lines: the search keeps more than one root line, which
    // on_lines shows at the end of each iteration.
    virtual void on_new_best(const search_progress_t &at, int depth, int score, bound_t bound, const uint32_t *pv,
                             int length, bool several_lines) = 0;
    // The lines of an iteration of several lines, best first: a finished
    // one, or the lines completed of one that stopped.
    virtual void on_lines(const search_progress_t &at, int depth, const root_line_t *lines, int count) = 0;
    // The root move about to be searched (already made on at.pos), numbered from 1.
    virtual void on_currmove(const search_progress_t &at, uint32_t move, int number) = 0;
    // A note for the user.
    virtual void on_info(const char *text) = 0;

protected:
    ~search_reporter_t() = default;
};

// The search's side of the reports: each hands the event to the reporter
// of the worker's search, when it is the main worker and there is one.
void report_new_best(const search_worker_t &w, int score, int plies, bound_t bound, const uint32_t *pv, int n);
void report_lines(const search_worker_t &w, int plies, const root_line_t *lines, int count);
void report_currmove(const search_worker_t &w, uint32_t move, int number);
void report_info(const search_worker_t &w, const char *text);
