#pragma once
// Line input from standard input, which has one reader at a time: the
// console loop, the UCI loop, or the checkup inside a running search.
// Lines the checkup reads but does not serve are kept, in order, and the
// next read_line returns them before anything new. The program has one of
// these, for its one standard input.
#include <deque>
#include <string>

class input_t {
public:
    input_t() = default;
    input_t(const input_t &) = delete;
    input_t &operator=(const input_t &) = delete;

    // Reads one whole line of any length, without its line end (a trailing
    // carriage return is dropped too): a kept line first, else one from
    // standard input. False at end of input with nothing read.
    bool read_line(std::string &line);

    // Reads one line from standard input itself, passing over kept lines.
    bool read_new_line(std::string &line);

    // Keeps a line for a later read_line, after the lines kept before it.
    void keep_line(const std::string &line) { kept_.push_back(line); }

    // Whether the end of standard input has been read.
    bool ended() const { return ended_; }

    // For a search that a person may interrupt: mark takes every whole line
    // already waiting (they were typed before it and are kept), and
    // since_mark, at each checkup, takes what is waiting without ever
    // waiting for the end of a line, and says whether a whole line or the
    // end of input has come since the mark. The lines taken are kept.
    void mark();
    bool since_mark();

    // Room for the line a look during a search reads, reused so that a look
    // allocates nothing once warm.
    std::string scratch;

private:
    int take_waiting();

    std::deque<std::string> kept_;
    std::string partial_;  // the start of a line whose end has not come yet
    bool ended_ = false;   // the end of input has been read
    bool ended_at_mark_ = false;
};

// 1 when standard input can be read without blocking (a line or the end of
// input is pending), else 0. Never waits; kept lines do not count.
int poll();
