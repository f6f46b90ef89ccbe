#pragma once
// Whether any piece of one colour attacks a square of the current position.
// The square may be empty or hold a piece of either colour.
#include <cstdint>

#include "position/board.h"
#include "position/geometry.h"

bool is_sq_attacked_w(uint8_t sq);
bool is_sq_attacked_b(uint8_t sq);

// The test itself, inline so that make/undo and the legality helpers pay no
// call for it. Each attacker costs one table lookup; only line pieces on a
// line with the target walk the squares between.
template <int Colour>
inline bool sq_attacked_by(int target) {
    constexpr int base = Colour * 8;
    // Pawns stand one rank behind the target, from the attacker's view.
    constexpr int pawn_step_a = Colour == WHITE ? -15 : 15;
    constexpr int pawn_step_b = Colour == WHITE ? -17 : 17;
    if (square[target + pawn_step_a] == base + PAWN || square[target + pawn_step_b] == base + PAWN) return true;

    // A line piece attacks when the walk toward the target meets no piece
    // before it. The table names only squares on a line with the target, so
    // the walk needs no edge test.
    const auto reaches = [target](int from, int step) {
        int c = from + step;
        while (c != target && square[c] == EMPTY) c += step;
        return c == target;
    };
    const auto &row = attack_vector[target];
    for (int sq : pieces_of(base + QUEEN))
        if ((row[sq].mask & (ATK_LINE | ATK_DIAG)) && reaches(sq, row[sq].step)) return true;
    for (int sq : pieces_of(base + ROOK))
        if ((row[sq].mask & ATK_LINE) && reaches(sq, row[sq].step)) return true;
    for (int sq : pieces_of(base + BISHOP))
        if ((row[sq].mask & ATK_DIAG) && reaches(sq, row[sq].step)) return true;
    // The knight entries include repeated jumps, hence the landing test.
    for (int sq : pieces_of(base + KNIGHT))
        if ((row[sq].mask & ATK_KNIGHT) && sq + row[sq].step == target) return true;
    const int k = king_square(Colour);
    return (row[k].mask & (ATK_LINE | ATK_DIAG)) && k + row[k].step == target;
}

// The same, with the attacking colour as an argument.
inline bool is_sq_attacked(int sq, int attacker) {
    return attacker ? sq_attacked_by<BLACK>(sq) : sq_attacked_by<WHITE>(sq);
}

// True when the side to move stands in check.
bool in_check();

// The check status of one position, keyed by its hash key. The search learns
// whether a move gives check right after making it, and the search of the
// position that follows needs the same answer: the note spares it a second
// attack test. A note about any other position is ignored.
struct check_note_t {
    uint64_t key;
    bool check;
};
extern check_note_t check_note;

// in_check(), noting the answer for the current position.
inline bool in_check_noting() {
    const bool check = in_check();
    check_note = {board->hash_key, check};
    return check;
}

// in_check(), taken from the note when the note is about the current position.
inline bool in_check_noted() {
    if (check_note.key == board->hash_key) return check_note.check;
    return in_check();
}
