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
    while (!si->stop && poll()) {
        if (!read_new_line(line)) uci_exit();
        serve(line);
    }
}

void wait_for_release() {
    while (opt->until_stop) {
        if (!read_new_line(line)) uci_exit();
        serve(line);
    }
}

void checkup_now() {
    if (!si->stop && poll()) check_for_poll();
    if (time_hard_stop()) si->stop = 1;
}
