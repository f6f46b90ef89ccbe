#include "frontend/input.h"

#ifdef __EMSCRIPTEN__
#include "search/timeman.h"
#else
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#endif

#ifndef __EMSCRIPTEN__
namespace {

// Whether standard input can be read without waiting: data, or its end.
bool readable(int timeout_ms) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    int r;
    while ((r = ::poll(&p, 1, timeout_ms)) < 0 && errno == EINTR) {
    }
    return r != 0;  // an error counts: the read that follows reports it
}

}  // namespace
#endif

input_t::input_t() : shared_(std::make_shared<shared_t>()) {}

input_t::~input_t() = default;

#ifndef __EMSCRIPTEN__
void input_t::start() {
    if (started_) return;
    started_ = true;
    std::thread(read_all, shared_).detach();
}
#endif

// With the lock held.
void input_t::deliver(shared_t &shared, std::string &line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (shared.listener == nullptr || !shared.listener->heard(line)) shared.lines.push_back(line);
}

#ifndef __EMSCRIPTEN__
void input_t::read_all(std::shared_ptr<shared_t> shared) {
    char buffer[4096];
    std::string line;
    for (;;) {
        // Waits for input without taking it, so that catch_up can tell
        // input not yet taken from input taken and not yet delivered.
        readable(-1);
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->idle = false;
        }
        ssize_t n;
        while ((n = read(STDIN_FILENO, buffer, sizeof buffer)) < 0 && errno == EINTR) {
        }
        if (n <= 0) break;
        // The whole lines of what was read are delivered at once.
        std::lock_guard<std::mutex> lock(shared->mutex);
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] != '\n') {
                line.push_back(buffer[i]);
                continue;
            }
            deliver(*shared, line);
            line.clear();
        }
        shared->idle = true;
        shared->changed.notify_all();
    }
    std::lock_guard<std::mutex> lock(shared->mutex);
    // A last line without its line end still counts.
    if (!line.empty()) deliver(*shared, line);
    shared->ended = true;
    shared->idle = true;
    if (shared->listener != nullptr) shared->listener->ended();
    shared->changed.notify_all();
}

void input_t::catch_up() {
    if (!started_) return;  // nothing is read, so nothing was sent before
    for (;;) {
        const bool waiting = readable(0);
        std::unique_lock<std::mutex> lock(shared_->mutex);
        if (shared_->ended || (!waiting && shared_->idle)) return;
        shared_->changed.wait_for(lock, std::chrono::milliseconds(1));
    }
}

bool input_t::read_line(std::string &line) {
    start();
    std::unique_lock<std::mutex> lock(shared_->mutex);
    shared_->changed.wait(lock, [this] { return !shared_->lines.empty() || shared_->ended; });
    if (shared_->lines.empty()) return false;
    line = std::move(shared_->lines.front());
    shared_->lines.pop_front();
    return true;
}
#else
namespace {

// How long a search runs between two turns of the host's event loop: the
// longest a stop waits to be heard.
constexpr int64_t TURN_APART_US = 10000;

}  // namespace

void input_t::start() { started_ = true; }

// The host's lines are delivered in the order they were sent, then its end.
void input_t::take_from_host() {
    std::string line;
    while (js_take_line(line)) deliver(*shared_, line);
    if (!shared_->ended && js_input_ended()) {
        shared_->ended = true;
        if (shared_->listener != nullptr) shared_->listener->ended();
    }
}

void input_t::catch_up() { take_from_host(); }

void input_t::poll() {
    const int64_t now = time_now_us();
    if (now - last_turn_us_ >= TURN_APART_US) {
        js_yield();
        last_turn_us_ = time_now_us();
    }
    take_from_host();
}

bool input_t::read_line(std::string &line) {
    for (take_from_host(); shared_->lines.empty(); take_from_host()) {
        if (shared_->ended) return false;
        js_wait_for_input();
    }
    line = std::move(shared_->lines.front());
    shared_->lines.pop_front();
    return true;
}
#endif

void input_t::listen(input_listener_t *listener, bool hear_waiting) {
    if (!hear_waiting) catch_up();
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->listener = listener;
    if (!hear_waiting) return;
    std::deque<std::string> kept;
    for (const std::string &line : shared_->lines)
        if (!listener->heard(line)) kept.push_back(line);
    shared_->lines.swap(kept);
    if (shared_->ended) listener->ended();
    shared_->changed.notify_all();
}

void input_t::stop_listening() {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->listener = nullptr;
}
