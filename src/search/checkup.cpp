#include "search/checkup.h"

#include "search/report.h"
#include "search/timeman.h"

namespace {

// Bounds of the checkup calls between two looks: the first few looks come
// close together, while the speed of the search is not known yet.
constexpr int32_t INTERVAL_FIRST = 64;
constexpr int32_t INTERVAL_MIN = 16;
constexpr int32_t INTERVAL_MAX = 65536;
constexpr int64_t LOOK_APART_MAX_US = 1000;
constexpr int64_t LOOK_APART_MIN_US = 20;

}  // namespace

void checkup_start(search_worker_t &w) {
    w.si.checkup_countdown = 0;
    w.checkup_calls = 0;
    w.checkup_last_interval = 0;
    w.checkup_start_us = time_now_us();
}

int32_t checkup_interval(uint64_t calls, int64_t us, int64_t left_us) {
    // The next look comes after an eighth of the time left, at most a
    // millisecond and at least a few microseconds on.
    const int64_t target_us = left_us / 8 > LOOK_APART_MAX_US ? LOOK_APART_MAX_US
                              : left_us / 8 < LOOK_APART_MIN_US ? LOOK_APART_MIN_US : left_us / 8;
    if (us <= 0) return INTERVAL_FIRST;
    const double per_us = static_cast<double>(calls) / static_cast<double>(us);
    const double interval = per_us * static_cast<double>(target_us);
    return interval < INTERVAL_MIN ? INTERVAL_MIN : interval > INTERVAL_MAX ? INTERVAL_MAX : static_cast<int32_t>(interval);
}

void checkup_now(search_worker_t &w) {
    if (!w.is_main()) {
        w.si.checkup_countdown = INTERVAL_MAX;
        return;
    }
    search_control_t &control = *w.control;
    if (control.poll_input != nullptr) control.poll_input(control.poll_context);
    if (control.restart_count.exchange(false)) {
        // The count starts again at the ponder hit: the main worker's own,
        // and the helpers' from what they had searched by then.
        w.si.nodes = 0;
        w.helper_nodes_base = 0;
        w.helper_nodes_base = search_nodes(w);
    }
    if (time_hard_stop(*w.limits, control)) stop_search(w);
    // A node limit counts every thread's nodes; the main worker's own count is tested at every node.
    if (w.max_nodes != 0 && w.helpers != nullptr && search_nodes(w) >= w.max_nodes) stop_search(w);
    if (const char *failure = tb_take_failure(w.options->tablebases)) report_info(w, failure);
    w.checkup_calls += static_cast<uint64_t>(w.checkup_last_interval);
    w.checkup_last_interval = checkup_interval(w.checkup_calls, time_now_us() - w.checkup_start_us,
                                               time_left_us(*w.limits, control));
    w.si.checkup_countdown = w.checkup_last_interval;
}
