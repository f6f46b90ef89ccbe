#include "frontend/input.h"

#include <sys/select.h>
#include <unistd.h>

#include <cstdio>

namespace {

void drop_carriage_return(std::string &line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
}

}  // namespace

// Takes every character standard input holds now, without waiting: whole
// lines are kept, the start of one waits in partial_. Returns the number of
// whole lines taken.
int input_t::take_waiting() {
    int lines = 0;
    while (!ended_ && poll()) {
        // Standard input is unbuffered: one character is one read, which
        // cannot block while the descriptor is readable.
        const int c = std::getchar();
        if (c == EOF) {
            ended_ = true;
            if (partial_.empty()) break;
        } else if (c != '\n') {
            partial_.push_back(static_cast<char>(c));
            continue;
        }
        drop_carriage_return(partial_);
        kept_.push_back(partial_);
        partial_.clear();
        ++lines;
    }
    return lines;
}

bool input_t::read_new_line(std::string &line) {
    line.swap(partial_);
    partial_.clear();
    int c = EOF;
    // Standard input is unbuffered, so each character is taken from the
    // descriptor itself and poll() stays in step with what is left.
    while (!ended_ && (c = std::getchar()) != EOF && c != '\n') line.push_back(static_cast<char>(c));
    if (c == EOF) ended_ = true;
    if (ended_ && c == EOF && line.empty()) return false;
    drop_carriage_return(line);
    return true;
}

bool input_t::read_line(std::string &line) {
    if (kept_.empty()) return read_new_line(line);
    line = kept_.front();
    kept_.pop_front();
    return true;
}

void input_t::mark() {
    take_waiting();
    ended_at_mark_ = ended_;
}

bool input_t::since_mark() {
    const int lines = take_waiting();
    return lines > 0 || (ended_ && !ended_at_mark_);
}

int poll() {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(STDIN_FILENO, &readable);
    timeval no_wait{0, 0};
    return select(STDIN_FILENO + 1, &readable, nullptr, nullptr, &no_wait) > 0 ? 1 : 0;
}
