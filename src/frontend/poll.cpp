#include "frontend/poll.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "book/book.h"
#include "frontend/input.h"
#include "search/timeman.h"
#include "search/tt.h"
#include "support/text.h"

namespace {

std::string line;  // reused, so a checkup allocates nothing once warm
bool input_ended = false;  // standard input has ended during a search

// Standard input has ended during a search: a search with a limit of its
// own still answers (a script that pipes `go depth 5` in gets its
// bestmove) and the UCI loop then finds the end of input and ends the
// program; one that would wait for stop or ponderhit, which can no longer
// come, ends the program at once.
void end_of_input() {
    if (opt->until_stop) uci_exit();
    input_ended = true;
}

// Bounds of the checkup calls between two looks: the first few looks come
// close together, while the speed of the search is not known yet.
constexpr int32_t INTERVAL_FIRST = 64;
constexpr int32_t INTERVAL_MIN = 16;
constexpr int32_t INTERVAL_MAX = 65536;
constexpr int64_t LOOK_APART_MAX_US = 1000;
constexpr int64_t LOOK_APART_MIN_US = 20;

uint64_t calls_since_start = 0;  // checkup calls of this search up to the last look
int32_t last_interval = 0;       // calls from the last look to the next
int64_t checkup_start_us = 0;    // the steady clock when the checkup started

// Serves a UCI line read while the engine thinks: the commands of a running
// search are carried out, every other line is kept for the UCI loop.
void serve(const std::string &text) {
    const char *command = text.c_str();
    if (first_word_is(command, "quit")) {
        uci_exit();
    } else if (first_word_is(command, "stop")) {
        si->stop = 1;
        opt->until_stop = 0;
    } else if (first_word_is(command, "isready")) {
        std::printf("readyok\n");
    } else if (first_word_is(command, "ponderhit")) {
        if (opt->pondering) {
            opt->pondering = 0;
            opt->until_stop = 0;
            time_ponderhit();
        }
    } else {
        keep_line(text);
    }
}

}  // namespace

void uci_exit() {
    book_close();
    tt_free();
    std::exit(0);
}

void check_for_poll() {
    if (opt->mode == protocol_t::console) {
        // Lines typed meanwhile are kept for the console; the console's own
        // game search stops at one, or at the end of input.
        if (input_since_mark() && opt->stop_on_input) si->stop = 1;
        return;
    }
    // Every line already waiting is read; once the search is stopped the
    // rest belongs to the UCI loop and stays unread.
    while (!si->stop && !input_ended && poll()) {
        if (!read_new_line(line)) {
            end_of_input();
            return;
        }
        serve(line);
    }
}

void wait_for_release() {
    while (opt->until_stop) {
        if (!read_new_line(line)) {
            end_of_input();
            return;
        }
        serve(line);
    }
}

void checkup_start() {
    si->checkup_countdown = 0;
    calls_since_start = 0;
    last_interval = 0;
    checkup_start_us = time_now_us();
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

void checkup_now() {
    if (!si->stop && poll()) check_for_poll();
    if (time_hard_stop()) si->stop = 1;
    calls_since_start += static_cast<uint64_t>(last_interval);
    last_interval = checkup_interval(calls_since_start, time_now_us() - checkup_start_us, time_left_us());
    si->checkup_countdown = last_interval;
}
