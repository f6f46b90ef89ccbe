#include "frontend/poll.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "book/book.h"
#include "frontend/input.h"
#include "search/tt.h"
#include "support/text.h"

void uci_exit() {
    book_close();
    tt_free();
    std::exit(0);
}

void check_for_poll() {
    static std::string line;  // reused, so a checkup allocates nothing once warm
    if (!read_line(line)) {
        if (opt->mode == 1) uci_exit();
        return;
    }
    if (opt->mode != 1) return;
    const char *text = line.c_str();
    if (starts_with(text, "quit")) {
        uci_exit();
    } else if (starts_with(text, "stop")) {
        si->stop = 1;
    } else if (starts_with(text, "isready")) {
        std::printf("readyok\n");
    } else if (starts_with(text, "ponderhit")) {
        opt->infinite = 0;
        if (opt->reset_timer) {
            opt->start_time = time_ms();
            si->nodes = 0;
        }
    }
}

void checkup_now() {
    // A console search at end of input would find input readable at every
    // checkup; reading it again costs nothing but a system call.
    if (poll()) check_for_poll();
    if (!opt->infinite && elapsed_ms(opt->start_time) >= opt->max_time) si->stop = 1;
}
