#pragma once
// What the front end hears while a search runs: the reading thread of
// standard input hands each line to the search's listener as it arrives,
// so that an interface can stop the search, turn a ponder search into a
// normal one and ask whether the engine is alive at any time, and a person
// at the console can make the engine move at once.
#include <atomic>
#include <cstdint>
#include <string>

#include "frontend/input.h"
#include "search/limits.h"
#include "search/worker.h"
#include "support/message.h"

class search_listener_t final : public input_listener_t {
public:
    // Listens for the search that control steers (already started), from
    // now until the listener goes. In UCI mode quit, stop, isready and
    // ponderhit are served, the lines that already wait and an end of input
    // already read included, and every other line waits for the UCI loop.
    // On the console (stop_on_input) a line typed or the end of input from
    // now on stops the search; the lines wait for the console. The control's
    // wait for the release of a held answer is set to wait for this input.
    // input_end_ms above 0 bounds a UCI search without a clock (nor a node
    // limit, which the caller knows) to that long after the end of input.
    search_listener_t(input_t &input, search_control_t &control, protocol_t protocol, bool reset_timer,
                      bool stop_on_input, int64_t input_end_ms = 0);
    ~search_listener_t();
    search_listener_t(const search_listener_t &) = delete;
    search_listener_t &operator=(const search_listener_t &) = delete;

    bool heard(const std::string &line) override;
    void ended() override;

    // quit was heard: the search answers with what it has, then the program ends.
    bool quit() const { return quit_.load(); }

private:
    static void wait_release(void *self);
#ifdef __EMSCRIPTEN__
    static void poll_input(void *self);
#endif

    input_t &input_;
    search_control_t &control_;
    protocol_t protocol_;
    bool reset_timer_;    // "Reset Timer On Ponderhit"
    bool stop_on_input_;  // a console game search
    int64_t input_end_ms_;
    std::atomic<bool> quit_{false};
};
