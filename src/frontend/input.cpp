#include "frontend/input.h"

#include <sys/select.h>
#include <unistd.h>

#include <cstdio>
#include <deque>

namespace {

std::deque<std::string> kept;

}  // namespace

bool read_new_line(std::string &line) {
    line.clear();
    int c;
    // Standard input is unbuffered, so each character is taken from the
    // descriptor itself and poll() stays in step with what is left.
    while ((c = std::getchar()) != EOF && c != '\n') line.push_back(static_cast<char>(c));
    if (c == EOF && line.empty()) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

bool read_line(std::string &line) {
    if (kept.empty()) return read_new_line(line);
    line = kept.front();
    kept.pop_front();
    return true;
}

void keep_line(const std::string &line) { kept.push_back(line); }

int poll() {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(STDIN_FILENO, &readable);
    timeval no_wait{0, 0};
    return select(STDIN_FILENO + 1, &readable, nullptr, nullptr, &no_wait) > 0 ? 1 : 0;
}
