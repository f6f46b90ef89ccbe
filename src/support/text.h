#pragma once
// Small text helpers for reading command arguments safely.
#include <cstddef>
#include <cstdint>

// The argument that starts at a fixed position of a line; "" when the line
// is shorter.
const char *text_at(const char *line, std::size_t position);

// Skips blanks (the C library's white space) at the start of text.
const char *skip_space(const char *text);

// Reads a decimal integer at the start of text (after white space and an
// optional sign), saturating at the bounds of int64_t; 0 when there is none.
int64_t read_integer(const char *text);

// The same, clamped into the range of int.
int read_int(const char *text);

// True when the text starts with prefix.
bool starts_with(const char *text, const char *prefix);
