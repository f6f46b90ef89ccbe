#pragma once
// Small text helpers for reading command arguments safely.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

// The words of a line, split at white space.
std::vector<std::string> words_of(const char *line);

// The first word of a line, and the text after it with its leading white
// space skipped ("" when there is none).
std::string first_word(const char *line);
const char *after_first_word(const char *line);

// True when the first word of a line is word; allocates nothing.
bool first_word_is(const char *line, const char *word);

// True when a and b are the same text but for the case of letters.
bool same_text_any_case(const std::string &a, const char *b);

// True when the whole word is a decimal integer (an optional sign, then
// digits only); *value gets it, saturated at the bounds of int64_t.
bool whole_integer(const std::string &word, int64_t *value);
