#include "frontend/search_input.h"

#include <cstdio>

#include "search/timeman.h"
#include "support/text.h"

search_listener_t::search_listener_t(input_t &input, search_control_t &control, protocol_t protocol,
                                     bool reset_timer, bool stop_on_input, int64_t input_end_ms)
    : input_(input),
      control_(control),
      protocol_(protocol),
      reset_timer_(reset_timer),
      stop_on_input_(stop_on_input),
      input_end_ms_(input_end_ms) {
    control_.wait_release = wait_release;
    control_.release_context = this;
#ifdef __EMSCRIPTEN__
    control_.poll_input = poll_input;
    control_.poll_context = this;
#endif
    input_.listen(this, protocol_ == protocol_t::uci);
}

search_listener_t::~search_listener_t() {
    input_.stop_listening();
    control_.wait_release = nullptr;
    control_.release_context = nullptr;
    control_.poll_input = nullptr;
    control_.poll_context = nullptr;
}

#ifdef __EMSCRIPTEN__
void search_listener_t::poll_input(void *self) { static_cast<search_listener_t *>(self)->input_.poll(); }
#endif

void search_listener_t::wait_release(void *self) {
    search_listener_t &l = *static_cast<search_listener_t *>(self);
    l.input_.wait_until([&l] { return !l.control_.until_stop.load(); });
}

bool search_listener_t::heard(const std::string &line) {
    // A line sent after the answer is for the loop, stop and isready too.
    if (control_.answered.load()) return false;
    if (protocol_ == protocol_t::console) {
        // Lines typed meanwhile wait for the console; the console's own game
        // search stops at one.
        if (stop_on_input_) control_.stop.store(true);
        return false;
    }
    const char *command = line.c_str();
    if (first_word_is(command, "quit")) {
        // The interface still gets the move searched so far.
        quit_.store(true);
        control_.stop.store(true);
        control_.until_stop.store(false);
    } else if (first_word_is(command, "stop")) {
        control_.stop.store(true);
        control_.until_stop.store(false);
    } else if (first_word_is(command, "isready")) {
        std::printf("readyok\n");
    } else if (first_word_is(command, "ponderhit")) {
        if (control_.pondering.load()) {
            control_.pondering.store(false);
            control_.until_stop.store(false);
            time_ponderhit(control_, reset_timer_);
        }
    } else {
        return false;
    }
    return true;
}

// Standard input has ended during a search: the search still answers (a
// script that pipes `go depth 20` in gets its bestmove) and the UCI loop
// then finds the end of input and ends the program. A held answer no
// longer waits for stop or ponderhit, which cannot come, and a search
// without a clock or a node limit, which could run for hours with nobody
// to read it, stops at the latest input_end_ms later. The console's game
// search answers at once.
void search_listener_t::ended() {
    if (control_.answered.load()) return;  // the loop finds the end after the lines before it
    if (protocol_ == protocol_t::console) {
        if (stop_on_input_) control_.stop.store(true);
        return;
    }
    control_.until_stop.store(false);
    if (input_end_ms_ > 0 && control_.infinite.load())
        control_.deadline_us.store(time_now_us() + input_end_ms_ * 1000);
}
