#pragma once
// Standard input, read on a thread of its own from the start of the
// conversation on, so that a running search hears stop, ponderhit, isready
// and quit at once, whatever its speed. Lines wait, in the order they came,
// for the console or the UCI loop; while a search runs, a listener that the
// front end installs sees each line as it arrives, serves what the search
// must hear and leaves the rest waiting, still in order. The WebAssembly
// build has no reading thread: its lines come from the JavaScript host
// (frontend/js_input.h), taken whenever the program waits for one and, while
// a search runs, at the search's checkup (poll).
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "frontend/js_input.h"

// What a running search listens for. Called with the input's lock held: a
// listener acts on the search's control and prints, and never calls back
// into the input.
class input_listener_t {
public:
    // A line arrived; true when it was served, false when it waits for the loop.
    virtual bool heard(const std::string &line) = 0;
    // Standard input has ended.
    virtual void ended() = 0;

protected:
    ~input_listener_t() = default;
};

class input_t {
public:
    input_t();
    input_t(const input_t &) = delete;
    input_t &operator=(const input_t &) = delete;
    // Leaves the reading thread to the end of the program: it may be
    // waiting for a line that never comes.
    ~input_t();

    // Starts the reading thread, once; read_line starts it too. Called on
    // the program's own thread.
    void start();

    // The next line, without its line end (nor a carriage return before it),
    // waiting for one if need be. False at the end of input with no line left.
    bool read_line(std::string &line);

    // Installs the listener of a search. With hear_waiting, the lines that
    // already wait are heard first (those it serves no longer wait), and an
    // end of input already read is heard too: they came after the command
    // that started the search. Without, only what comes from now on is
    // heard: what standard input already holds (lines, the end) is taken
    // first and waits for the loop, as sent before the search.
    void listen(input_listener_t *listener, bool hear_waiting);
    void stop_listening();

#ifdef __EMSCRIPTEN__
    // Hands the lines that the host has sent meanwhile to the listener (or
    // to the loop), letting the host run every few milliseconds.
    void poll();
#endif

    // Waits until done() holds, looked at whenever a line or the end of
    // input has been heard (done is called with the lock held).
    template <typename Done>
    void wait_until(Done done) {
#ifdef __EMSCRIPTEN__
        for (take_from_host(); !done(); take_from_host()) js_wait_for_input();
#else
        std::unique_lock<std::mutex> lock(shared_->mutex);
        shared_->changed.wait(lock, [&] { return done(); });
#endif
    }

private:
    // What the reading thread and the program share; the thread keeps it
    // alive for as long as it runs.
    struct shared_t {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<std::string> lines;
        bool ended = false;
        bool idle = true;  // everything read so far is delivered
        input_listener_t *listener = nullptr;
    };
    void catch_up();
#ifdef __EMSCRIPTEN__
    void take_from_host();
    int64_t last_turn_us_ = 0;  // when the host last had its turn during a search
#else
    static void read_all(std::shared_ptr<shared_t> shared);
#endif
    static void deliver(shared_t &shared, std::string &line);

    std::shared_ptr<shared_t> shared_;
    bool started_ = false;  // the program's own thread starts it
};
