#include "position/attack.h"

#include "position/board.h"
#include "position/geometry.h"

namespace {

// A line piece on from attacks target when the walk along the line meets no
// piece before it. The table only names squares on a line with the target,
// so the walk needs no edge test.
inline bool line_reaches(int from, int target, int step) {
    int c = from + step;
    while (c != target && square[c] == EMPTY) c += step;
    return c == target;
}

template <int Colour>
bool attacked_by(int target) {
    constexpr int base = Colour * 8;
    // Pawns stand one rank behind the target, from the attacker's view.
    constexpr int pawn_step_a = Colour == WHITE ? -15 : 15;
    constexpr int pawn_step_b = Colour == WHITE ? -17 : 17;
    if (square[target + pawn_step_a] == base + PAWN || square[target + pawn_step_b] == base + PAWN) return true;

    const auto &row = attack_vector[target];
    for (int sq : pieces_of(base + QUEEN)) {
        const attack_entry_t e = row[sq];
        if ((e.mask & (ATK_LINE | ATK_DIAG)) && line_reaches(sq, target, e.step)) return true;
    }
    for (int sq : pieces_of(base + ROOK)) {
        const attack_entry_t e = row[sq];
        if ((e.mask & ATK_LINE) && line_reaches(sq, target, e.step)) return true;
    }
    for (int sq : pieces_of(base + BISHOP)) {
        const attack_entry_t e = row[sq];
        if ((e.mask & ATK_DIAG) && line_reaches(sq, target, e.step)) return true;
    }
    for (int sq : pieces_of(base + KNIGHT)) {
        const attack_entry_t e = row[sq];
        if ((e.mask & ATK_KNIGHT) && sq + e.step == target) return true;
    }
    const int k = king_square(Colour);
    const attack_entry_t e = row[k];
    return (e.mask & (ATK_LINE | ATK_DIAG)) && k + e.step == target;
}

}  // namespace

bool is_sq_attacked_w(uint8_t sq) { return attacked_by<WHITE>(sq); }
bool is_sq_attacked_b(uint8_t sq) { return attacked_by<BLACK>(sq); }

bool in_check() {
    return is_sq_attacked(king_square(board->side), board->xside);
}
