#include "moves/move.h"

#include <cstdio>

#include "position/position.h"

namespace {

notation_t notation = notation_t::console;

}  // namespace

void move_set_notation(notation_t form) { notation = form; }

int move_to_text(uint32_t word, char *out) {
    const int from = move_from(word), to = move_to(word);
    int n = 0;
    out[n++] = static_cast<char>('a' + (from & 7));
    out[n++] = static_cast<char>('1' + (from >> 4));
    out[n++] = static_cast<char>('a' + (to & 7));
    out[n++] = static_cast<char>('1' + (to >> 4));
    // The console shows promotions in upper case (e7e8Q); the UCI protocol
    // and the interfaces that parse it expect lower case (e7e8q).
    static constexpr char console_letters[8] = {0, 0, 'N', 'B', 'R', 'Q', 0, 0};
    static constexpr char uci_letters[8] = {0, 0, 'n', 'b', 'r', 'q', 0, 0};
    if (const char letter = (notation == notation_t::uci ? uci_letters : console_letters)[move_promotion(word) & 7]) out[n++] = letter;
    out[n++] = ' ';
    out[n] = '\0';
    return n;
}

void print_move(uint32_t word) {
    char text[8];
    move_to_text(word, text);
    std::printf("%s", text);
}

namespace {

int lower(char c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

bool read_square(const char *text, uint8_t *sq) {
    const int file = lower(text[0]) - 'a';
    if (file < 0 || file > 7) return false;
    const int rank = text[1] - '1';
    if (rank < 0 || rank > 7) return false;
    *sq = static_cast<uint8_t>(rank * 16 + file);
    return true;
}

}  // namespace

bool parse_move(const position_t &pos, const char *text, move_t *out) {
    *out = move_t{};
    // Each test stops at the NUL of a short text, so nothing past it is read.
    if (!read_square(text, &out->from) || !read_square(text + 2, &out->to)) return false;
    const int base = pos.side * 8;
    switch (lower(text[4])) {
        case '\0': case '\n': case ' ': return true;
        case 'q': out->promotion = static_cast<uint8_t>(base + 5); return true;
        case 'r': out->promotion = static_cast<uint8_t>(base + 4); return true;
        case 'b': out->promotion = static_cast<uint8_t>(base + 3); return true;
        case 'n': out->promotion = static_cast<uint8_t>(base + 2); return true;
        default: return false;
    }
}
