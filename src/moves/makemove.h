#pragma once
// Making and taking back moves on the one position, keeping every
// incremental field in step. move_make is also the legality test.
#include <cstdint>

// Plays a move generated for the current position. False when it was
// refused (a castle through or out of check, or no room left in the undo
// history: nothing changed) or made and taken back (it left the mover's king
// attacked).
bool move_make(uint32_t move);

// Takes back the last move made; false, changing nothing, when there is none.
bool move_undo();

// The null move: the side to move passes. It keeps what it changes in the
// record it returns, for undo_null_move; the undo history is not used.
struct null_move_state_t {
    uint8_t ep, castle;
    int8_t fifty, side, xside;
    uint64_t hash_key;
};

null_move_state_t make_null_move();
void undo_null_move(const null_move_state_t &saved);
