#pragma once
// Whether any piece of one colour attacks a square of a position. The square
// may be empty or hold a piece of either colour.
#include <cstdint>

#include "position/bitboard.h"
#include "position/position.h"

bool is_sq_attacked_w(const position_t &pos, uint8_t sq);
bool is_sq_attacked_b(const position_t &pos, uint8_t sq);

// Whether a piece of colour C among them (a subset of C's pieces) attacks
// the square of bit index t when the occupied squares are occ and type_bb
// holds the squares of each piece type. Passing an occupancy and a piece set
// other than the position's own answers the question for a position one move
// away without making the move.
template <int C>
inline bool attacked_in(const uint64_t (&type_bb)[8], int t, uint64_t occ, uint64_t them) {
    if (pawn_attacks_bb[1 - C][t] & them & type_bb[PAWN]) return true;
    if (knight_attacks_bb[t] & them & type_bb[KNIGHT]) return true;
    if (king_attacks_bb[t] & them & type_bb[KING]) return true;
    // Slider sets are built only when a slider stands on a line with t.
    const uint64_t rooks = them & (type_bb[ROOK] | type_bb[QUEEN]);
    if ((rook_lines_bb[t] & rooks) && (rook_attacks(t, occ) & rooks)) return true;
    const uint64_t bishops = them & (type_bb[BISHOP] | type_bb[QUEEN]);
    return (bishop_lines_bb[t] & bishops) && (bishop_attacks(t, occ) & bishops);
}

template <int C>
inline bool attacked_in(const position_t &pos, int t, uint64_t occ, uint64_t them) {
    return attacked_in<C>(pos.type_bb, t, occ, them);
}

// The test on the position as it stands, inline so that make/undo and the
// legality helpers pay no call for it.
template <int C>
inline bool sq_attacked_by(const position_t &pos, int target) {
    return attacked_in<C>(pos, sq64(target), pos.occupied_bb(), pos.colour_bb[C]);
}

// Every piece of either colour that attacks the square of bit index t when
// the occupied squares are occ (pieces off occ still count when they attack;
// callers mask them out).
inline uint64_t attackers_to(const position_t &pos, int t, uint64_t occ) {
    return (pawn_attacks_bb[BLACK][t] & pos.colour_bb[WHITE] & pos.type_bb[PAWN]) |
           (pawn_attacks_bb[WHITE][t] & pos.colour_bb[BLACK] & pos.type_bb[PAWN]) |
           (knight_attacks_bb[t] & pos.type_bb[KNIGHT]) | (king_attacks_bb[t] & pos.type_bb[KING]) |
           (rook_attacks(t, occ) & (pos.type_bb[ROOK] | pos.type_bb[QUEEN])) |
           (bishop_attacks(t, occ) & (pos.type_bb[BISHOP] | pos.type_bb[QUEEN]));
}

// The same, with the attacking colour as an argument.
inline bool is_sq_attacked(const position_t &pos, int sq, int attacker) {
    return attacker ? sq_attacked_by<BLACK>(pos, sq) : sq_attacked_by<WHITE>(pos, sq);
}

// True when the side to move stands in check.
bool in_check(const position_t &pos);

// The check status of one position, keyed by its hash key. The search learns
// whether a move gives check right after making it, and the search of the
// position that follows needs the same answer: the note spares it a second
// attack test. A note about any other position is ignored. Its owner is the
// search that keeps it.
struct check_note_t {
    uint64_t key;
    bool check;
};

// in_check(pos), noting the answer for pos in note.
inline bool in_check_noting(const position_t &pos, check_note_t &note) {
    const bool check = in_check(pos);
    note = {pos.hash_key, check};
    return check;
}

// in_check(pos), taken from the note when the note is about pos.
inline bool in_check_noted(const position_t &pos, const check_note_t &note) {
    if (note.key == pos.hash_key) return note.check;
    return in_check(pos);
}

