#pragma once
// Line input from standard input, which has one reader at a time: the
// console loop, the UCI loop, or the checkup inside a running search.
#include <string>

// Reads one whole line of any length, without its line end (a trailing
// carriage return is dropped too). False at end of input with nothing read.
bool read_line(std::string &line);

// 1 when standard input can be read without blocking (a line or the end of
// input is pending), else 0. Never waits.
int poll();
