#include "frontend/input.h"

#include <sys/select.h>
#include <unistd.h>

#include <cstdio>
#include <deque>

namespace {

std::deque<std::string> kept;
std::string partial;         // the start of a line whose end has not come yet
bool ended = false;          // the end of input has been read
bool ended_at_mark = false;

void drop_carriage_return(std::string &line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
}

// Takes every character standard input holds now, without waiting: whole
// lines are kept, the start of one waits in partial. Returns the number of
// whole lines taken.
int take_waiting() {
    int lines = 0;
    while (!ended && poll()) {
        // Standard input is unbuffered: one character is one read, which
        // cannot block while the descriptor is readable.
        const int c = std::getchar();
        if (c == EOF) {
            ended = true;
            if (partial.empty()) break;
        } else if (c != '\n') {
            partial.push_back(static_cast<char>(c));
            continue;
        }
        drop_carriage_return(partial);
        kept.push_back(partial);
        partial.clear();
        ++lines;
    }
    return lines;
}

}  // namespace

bool read_new_line(std::string &line) {
    line.swap(partial);
    partial.clear();
    int c = EOF;
    // Standard input is unbuffered, so each character is taken from the
    // descriptor itself and poll() stays in step with what is left.
    while (!ended && (c = std::getchar()) != EOF && c != '\n') line.push_back(static_cast<char>(c));
    if (c == EOF) ended = true;
    if (ended && c == EOF && line.empty()) return false;
    drop_carriage_return(line);
    return true;
}

bool read_line(std::string &line) {
    if (kept.empty()) return read_new_line(line);
    line = kept.front();
    kept.pop_front();
    return true;
}

void keep_line(const std::string &line) { kept.push_back(line); }

bool input_ended() { return ended; }

int poll() {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(STDIN_FILENO, &readable);
    timeval no_wait{0, 0};
    return select(STDIN_FILENO + 1, &readable, nullptr, nullptr, &no_wait) > 0 ? 1 : 0;
}

void input_mark() {
    take_waiting();
    ended_at_mark = ended;
}

bool input_since_mark() {
    const int lines = take_waiting();
    return lines > 0 || (ended && !ended_at_mark);
}
