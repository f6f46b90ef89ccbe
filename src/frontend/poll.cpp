#include "frontend/poll.h"

#include <cstdio>
#include <string>

#include "frontend/input.h"
#include "search/timeman.h"
#include "support/text.h"

namespace {

// Standard input has ended during a search: a search with a limit of its
// own still answers (a script that pipes `go depth 5` in gets its
// bestmove) and the UCI loop then finds the end of input and ends the
// program; one that would wait for stop or ponderhit, which can no longer
// come, ends the program at once.
void end_of_input(poll_context_t &c) {
    if (c.control->until_stop.load()) {
        c.quit = true;
        c.control->abandoned.store(true);
        c.control->until_stop.store(false);
        c.control->stop.store(true);
    }
}

// Serves a UCI line read while the engine thinks: the commands of a running
// search are carried out, every other line is kept for the UCI loop.
void serve(poll_context_t &c, const std::string &text) {
    search_control_t &control = *c.control;
    const char *command = text.c_str();
    if (first_word_is(command, "quit")) {
        c.quit = true;
        control.abandoned.store(true);
        control.until_stop.store(false);
        control.stop.store(true);
    } else if (first_word_is(command, "stop")) {
        control.stop.store(true);
        control.until_stop.store(false);
    } else if (first_word_is(command, "isready")) {
        std::printf("readyok\n");
    } else if (first_word_is(command, "ponderhit")) {
        if (control.pondering.load()) {
            control.pondering.store(false);
            control.until_stop.store(false);
            time_ponderhit(control, c.reset_timer);
        }
    } else {
        c.input->keep_line(text);
    }
}

}  // namespace

void serve_input(void *context, bool wait) {
    poll_context_t &c = *static_cast<poll_context_t *>(context);
    input_t &input = *c.input;
    std::string &line = input.scratch;
    if (c.protocol == protocol_t::console) {
        // Lines typed meanwhile are kept for the console; the console's own
        // game search stops at one, or at the end of input.
        if (input.since_mark() && c.stop_on_input) c.control->stop.store(true);
        return;
    }
    if (wait) {
        while (c.control->until_stop.load()) {
            if (!input.read_new_line(line)) {
                end_of_input(c);
                return;
            }
            serve(c, line);
        }
        return;
    }
    // Every line already waiting is read; once the search is stopped the
    // rest belongs to the UCI loop and stays unread.
    while (!c.control->stop.load() && !input.ended() && poll()) {
        if (!input.read_new_line(line)) {
            end_of_input(c);
            return;
        }
        serve(c, line);
    }
}
