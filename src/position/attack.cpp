/*
 * Wraps the inline attack templates as plain functions and defines the shared check note.
 */
#include "position/attack.h"

check_note_t check_note{};

bool is_sq_attacked_w(uint8_t sq) { return sq_attacked_by<WHITE>(sq); }
bool is_sq_attacked_b(uint8_t sq) { return sq_attacked_by<BLACK>(sq); }

bool in_check() {
    return is_sq_attacked(king_square(board->side), board->xside);
}
