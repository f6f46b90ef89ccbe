#pragma once
// Line input from standard input, which has one reader at a time: the
// console loop, the UCI loop, or the checkup inside a running search.
// Lines the checkup reads but does not serve are kept, in order, and the
// next read_line returns them before anything new.
#include <string>

// Reads one whole line of any length, without its line end (a trailing
// carriage return is dropped too): a kept line first, else one from
// standard input. False at end of input with nothing read.
bool read_line(std::string &line);

// Reads one line from standard input itself, passing over kept lines.
bool read_new_line(std::string &line);

// Keeps a line for a later read_line, after the lines kept before it.
void keep_line(const std::string &line);

// Whether the end of standard input has been read.
bool input_ended();

// 1 when standard input can be read without blocking (a line or the end of
// input is pending), else 0. Never waits; kept lines do not count.
int poll();

// For a search that a person may interrupt: input_mark takes every whole
// line already waiting (they were typed before it and are kept), and
// input_since_mark, at each checkup, takes what is waiting without ever
// waiting for the end of a line, and says whether a whole line or the end
// of input has come since the mark. The lines taken are kept.
void input_mark();
bool input_since_mark();
