/*
 * Binds the templated attack test to each colour and derives check from the king's square.
 */
#include "position/attack.h"

bool is_sq_attacked_w(const position_t &pos, uint8_t sq) { return sq_attacked_by<WHITE>(pos, sq); }
bool is_sq_attacked_b(const position_t &pos, uint8_t sq) { return sq_attacked_by<BLACK>(pos, sq); }

bool in_check(const position_t &pos) {
    // Only the king of the side to move is tested, with xside as attacker.
    return is_sq_attacked(pos, pos.king_square(pos.side), pos.xside);
}
