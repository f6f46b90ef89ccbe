#pragma once
// Pawn structure, scored pawn by pawn for the middle game and the endgame,
// and cached in the pawn hash table by pawn key.
#include <cstdint>

struct pawn_entry_t {
    int16_t mg[2];         // middle-game score of white and black
    int16_t eg[2];         // endgame score of white and black
    uint64_t attacks[2];   // squares attacked by white and by black pawns
    uint64_t key;          // pawn key of the structure
};
static_assert(sizeof(pawn_entry_t) == 32, "two pawn entries fill one cache line");

constexpr int PAWN_TABLE_ENTRIES = 65536;

extern pawn_entry_t *pnt;

// Allocates the zero-filled pawn table; false when there is no memory for it.
bool pawn_table_init();
