/*
 * Parses C strings in place, without copying: read_int clamps the result of read_integer, which
 * first steps over blanks with skip_space.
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
        // Tested before multiplying, because signed overflow is undefined. For 9223372036854775808
        // the last digit 8 allows at most 922337203685477579 before it, one less than value holds,
        // so the result saturates and the remaining digits are skipped.
        if (value > (INT64_MAX - digit) / 10) {
            value = INT64_MAX;
            while (*s >= '0' && *s <= '9') ++s;
            break;
        }
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

int read_int(const char *text) {
    const int64_t v = read_integer(text);
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

bool starts_with(const char *text, const char *prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}
