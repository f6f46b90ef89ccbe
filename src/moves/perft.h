#pragma once
// Perft, divided perft and the EPD perft test: counting the leaf nodes of
// the legal move tree to verify generation, make/undo and the keys.
#include <cstdint>

// Legal move sequences of length depth from the current position, counted
// with a perft hash table of the caller's (see perft_table_*). The position
// is unchanged afterwards.
uint64_t perft(int depth);

// The console commands, given the whole command line.
void perft_command(const char *line);
void divide_command(const char *line);
void pawndiv_command(const char *line);
void epdtest_command(const char *line);
