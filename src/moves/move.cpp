/*
 * Converts between packed move words and coordinate text. Writing needs only the word, except that
 * a Chess960 castle takes its rook square from the position's castle rules. Reading fills a move
 * record without consulting the move generator, so a parsed move is well-formed text, not yet a
 * legal move.
 */
#include "moves/move.h"

#include <cstdio>

#include "position/position.h"

int move_to_text(uint32_t word, char *out, notation_t form) {
    const int from = move_from(word), to = move_to(word);
    int n = 0;
    // Squares are 0x88, file in the low three bits and rank from bit 4 up: e2 is 20, so 20 & 7 = 4
    // gives 'e' and 20 >> 4 = 1 gives '2'.
    out[n++] = static_cast<char>('a' + (from & 7));
    out[n++] = static_cast<char>('1' + (from >> 4));
    out[n++] = static_cast<char>('a' + (to & 7));
    out[n++] = static_cast<char>('1' + (to >> 4));
    // The console shows promotions in upper case (e7e8Q); the UCI protocol
    // and the interfaces that parse it expect lower case (e7e8q).
    static constexpr char console_letters[8] = {0, 0, 'N', 'B', 'R', 'Q', 0, 0};
    static constexpr char uci_letters[8] = {0, 0, 'n', 'b', 'r', 'q', 0, 0};
    // The mask drops the colour bit, so a black queen, 13, also lands on entry 5; code 0 finds a
    // NUL and adds no letter.
    if (const char letter = (form == notation_t::uci ? uci_letters : console_letters)[move_promotion(word) & 7]) out[n++] = letter;
    out[n++] = ' ';
    out[n] = '\0';
    return n;
}

int move_to_text(const position_t &pos, uint32_t word, char *out, notation_t form, bool chess960) {
    const int flags = move_flags(word);
    if (!chess960 || !(flags & MOVE_CASTLE)) return move_to_text(word, out, form);
    const int rook = pos.castle_rules[castle_index(flags & 15)].rook_from;
    // Only the destination byte, bits 8-15, is replaced.
    return move_to_text((word & ~0xFF00u) | uint32_t(rook) << 8, out, form);
}

void print_move(const position_t &pos, uint32_t word) {
    char text[8];
    move_to_text(pos, word, text);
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

bool parse_move(const position_t &pos, const char *text, move_t *out, bool chess960) {
    *out = move_t{};
    // Each test stops at the NUL of a short text, so nothing past it is read.
    if (!read_square(text, &out->from) || !read_square(text + 2, &out->to)) return false;
    const int base = pos.side * 8;
    if (chess960 && pos.piece_on(out->from) == base + KING && pos.piece_on(out->to) == base + ROOK) {
        for (int index = 2 * pos.side; index < 2 * pos.side + 2; ++index) {
            const castle_rule_t &rule = pos.castle_rules[index];
            // The same bit 1 << index marks the right in pos.castle and the castle kind in the
            // flags.
            if (!(pos.castle & (1 << index)) || rule.rook_from != out->to || rule.king_from != out->from) continue;
            out->to = rule.king_to;
            out->flags = static_cast<uint8_t>(MOVE_CASTLE | (1 << index));
        }
    }
    // Other flags stay 0, captures and promotions included; generated_move compares flags only for
    // castles and returns the complete word.
    switch (lower(text[4])) {
        case '\0': case '\n': case ' ': return true;
        case 'q': out->promotion = static_cast<uint8_t>(base + 5); return true;
        case 'r': out->promotion = static_cast<uint8_t>(base + 4); return true;
        case 'b': out->promotion = static_cast<uint8_t>(base + 3); return true;
        case 'n': out->promotion = static_cast<uint8_t>(base + 2); return true;
        default: return false;
    }
}
