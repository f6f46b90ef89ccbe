#pragma once
// Whether any piece of one colour attacks a square of the current position.
// The square may be empty or hold a piece of either colour.
#include <cstdint>

bool is_sq_attacked_w(uint8_t sq);
bool is_sq_attacked_b(uint8_t sq);

// The same, with the attacking colour as an argument.
inline bool is_sq_attacked(int sq, int attacker) {
    return attacker ? is_sq_attacked_b(static_cast<uint8_t>(sq)) : is_sq_attacked_w(static_cast<uint8_t>(sq));
}

// True when the side to move stands in check.
bool in_check();
