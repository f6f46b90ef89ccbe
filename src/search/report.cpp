/*
 * Turns search events into calls on the reporter, most with a progress snapshot taken at that
 * moment. Helpers and searches without a reporter get a null reporter, so their events end there
 * and no snapshot is computed.
 */
#include "search/report.h"

#include "tablebase/tablebase.h"
#include "search/timeman.h"
#include "search/tt.h"
#include "search/worker.h"

namespace {

// The position is passed by pointer, so it shows the worker's live board; the node count adds
// console_total to this search's own.
search_progress_t progress_of(const search_worker_t &w) {
    return search_progress_t{&w.pos,
                             w.si.seldepth,
                             time_elapsed_us(*w.control),
                             w.console_total + search_nodes(w),
                             search_tb_hits(w),
                             tb_loaded(w.options->tablebases),
                             w.tt->hashfull()};
}

search_reporter_t *reporter_of(const search_worker_t &w) { return w.is_main() ? w.options->reporter : nullptr; }

}  // namespace

void report_new_best(const search_worker_t &w, int score, int plies, bound_t bound, const uint32_t *pv, int n) {
    if (search_reporter_t *r = reporter_of(w))
        r->on_new_best(progress_of(w), plies, tb_shown_score(w, score), bound, pv, n, w.multipv > 1);
}

// Unlike report_new_best, this hands the scores on as stored, without tb_shown_score.
void report_lines(const search_worker_t &w, int plies, const root_line_t *lines, int count) {
    if (search_reporter_t *r = reporter_of(w)) r->on_lines(progress_of(w), plies, lines, count);
}

void report_currmove(const search_worker_t &w, uint32_t move, int number) {
    if (search_reporter_t *r = reporter_of(w)) r->on_currmove(progress_of(w), move, number);
}

void report_info(const search_worker_t &w, const char *text) {
    if (search_reporter_t *r = reporter_of(w)) r->on_info(text);
}
