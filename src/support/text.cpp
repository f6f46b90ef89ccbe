/*
 * Scans NUL-terminated command text with a moving pointer and keeps no state between calls. The
 * word helpers find their start through skip_space, while read_int and whole_integer leave the
 * digits to read_integer. Pointers into a line that are handed back stay valid only as long as the
 * caller's text.
 */
#include "support/text.h"

#include <cctype>
#include <climits>
#include <cstring>

const char *text_at(const char *line, std::size_t position) {
    return std::strlen(line) >= position ? line + position : "";
}

const char *skip_space(const char *text) {
    while (*text != '\0' && std::isspace(static_cast<unsigned char>(*text))) ++text;
    return text;
}

int64_t read_integer(const char *text) {
    const char *s = skip_space(text);
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    int64_t value = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        const int digit = *s - '0';
        // Tested before multiplying, so the next step cannot overflow: after 922337203685477580 a
        // digit 7 still fits, an 8 saturates.
        if (value > (INT64_MAX - digit) / 10) {
            value = INT64_MAX;
            while (*s >= '0' && *s <= '9') ++s;
            break;
        }
        value = value * 10 + digit;
    }
    // The magnitude is at most INT64_MAX, so negating it cannot overflow.
    return negative ? -value : value;
}

int read_int(const char *text) {
    const int64_t v = read_integer(text);
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

bool starts_with(const char *text, const char *prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

std::vector<std::string> words_of(const char *line) {
    std::vector<std::string> words;
    const char *s = skip_space(line);
    while (*s != '\0') {
        const char *begin = s;
        while (*s != '\0' && !std::isspace(static_cast<unsigned char>(*s))) ++s;
        words.emplace_back(begin, s);
        // Trailing blanks are consumed here, so they never yield an empty last word.
        s = skip_space(s);
    }
    return words;
}

std::string first_word(const char *line) {
    const char *begin = skip_space(line), *s = begin;
    while (*s != '\0' && !std::isspace(static_cast<unsigned char>(*s))) ++s;
    return std::string(begin, s);
}

const char *after_first_word(const char *line) {
    const char *s = skip_space(line);
    while (*s != '\0' && !std::isspace(static_cast<unsigned char>(*s))) ++s;
    return skip_space(s);
}

bool first_word_is(const char *line, const char *word) {
    const char *s = skip_space(line);
    const std::size_t n = std::strlen(word);
    // s[n] is read only once n characters have matched, so it lies within the text; "go" matches
    // "go depth" but not "gone".
    return std::strncmp(s, word, n) == 0 && (s[n] == '\0' || std::isspace(static_cast<unsigned char>(s[n])));
}

bool same_text_any_case(const std::string &a, const char *b) {
    if (a.size() != std::strlen(b)) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

bool whole_integer(const std::string &word, int64_t *value) {
    // For an empty word, word[0] is the terminator; the size test below then rejects it, like a
    // lone sign, and *value stays untouched.
    const std::size_t digits = word[0] == '+' || word[0] == '-' ? 1 : 0;
    if (word.size() <= digits || word.find_first_not_of("0123456789", digits) != std::string::npos) return false;
    *value = read_integer(word.c_str());
    return true;
}
