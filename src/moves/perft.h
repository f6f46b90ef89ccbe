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

// The deepest count the commands take: far beyond any count that ends,
// within the undo history.
constexpr int64_t PERFT_MAX_DEPTH = 20;

// Entries of the perft hash table; a position's index is its key modulo this.
constexpr uint32_t PERFT_TABLE_SIZE = 1000000;

// The perft hash table of one count, with the statistics of its probes:
// those whose key matched with an equal pawn key, and with a different one.
// Empty until allocate; freed with the object.
struct perft_table_t {
    perft_entry_t *entries = nullptr;
    int32_t pawn_hits = 0;
    int32_t pawn_collisions = 0;

    perft_table_t() = default;
    perft_table_t(const perft_table_t &) = delete;
    perft_table_t &operator=(const perft_table_t &) = delete;
    ~perft_table_t();

    // Allocates the entries zeroed (again, when there were some); false
    // when the memory cannot be had.
    bool allocate();
};

struct position_t;

// Legal move sequences of length depth from pos, counted with an allocated
// perft table. The position is unchanged afterwards, apart from the order
// within piece lists.
uint64_t perft(position_t &pos, perft_table_t &table, int depth);

// The count for depth of pos as the commands take it: from the table when it
// holds it, else by perft.
uint64_t perft_count(position_t &pos, perft_table_t &table, int depth);

// The console commands on pos, given the whole command line, each with a
// table of its own; epdtest sets pos up from each line of the file.
void perft_command(position_t &pos, const char *line);
void divide_command(position_t &pos, const char *line);
void pawndiv_command(position_t &pos, const char *line);
void epdtest_command(position_t &pos, const char *line);

// UCI's go perft: each legal move of pos in the protocol's notation with its
// count at depth, then a blank line and "Nodes searched: <total>", the form
// testers and GUIs read. Returns the total; depth 0 counts the position.
uint64_t uci_perft(position_t &pos, int depth, bool chess960);
