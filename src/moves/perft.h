#pragma once
// Perft, divided perft and the EPD perft test: counting the leaf nodes of
// the legal move tree to verify generation, make/undo and the keys.
#include <cstdint>

// One entry of the perft hash table: the count of a position at a remaining
// depth. Aligned to 8 so that an entry is 32 bytes on i386 too and two
// entries share a cache line.
struct alignas(8) perft_entry_t {
    int32_t depth;
    uint64_t nodes;
    uint64_t hash_key;
    uint64_t pawn_key;
};
static_assert(sizeof(perft_entry_t) == 32, "two perft entries to a cache line");

// Entries of the perft hash table; a position's index is its key modulo this.
constexpr uint32_t PERFT_TABLE_SIZE = 1000000;

// The perft hash table, allocated only while a perft command runs.
extern perft_entry_t *pht;

// Probes whose key matched with an equal pawn key, and with a different one.
extern int32_t pawnhits;
extern int32_t pawncollisions;

struct position_t;

// Allocates pht zeroed; false when the memory cannot be had.
bool perft_table_alloc();
void perft_table_free();

// Legal move sequences of length depth from pos, counted with the perft
// hash table (perft_table_alloc first). The position is unchanged
// afterwards, apart from the order within piece lists.
uint64_t perft(position_t &pos, int depth);

// The count for depth of pos as the commands take it: from the table when it
// holds it, else by perft.
uint64_t perft_count(position_t &pos, int depth);

// The console commands on pos, given the whole command line; epdtest sets pos
// up from each line of the file.
void perft_command(position_t &pos, const char *line);
void divide_command(position_t &pos, const char *line);
void pawndiv_command(position_t &pos, const char *line);
void epdtest_command(position_t &pos, const char *line);

#include "position/global_position.h"  // transitional: the old signatures, removed in the next step
