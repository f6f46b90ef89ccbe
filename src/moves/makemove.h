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
