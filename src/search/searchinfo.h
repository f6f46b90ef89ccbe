#pragma once
// The state one search carries from its start to its answer.
#include <cstdint>

#include "moves/move.h"

constexpr int MAX_PLY = 256;  // plies covered by the killer table

struct search_info_t {
    uint64_t nodes;             // drives the checkup every 8192 nodes
    int32_t root_moves;         // root moves made in the current iteration
    move_t best_move;           // the move the engine will play
    uint8_t stop;               // the search must end at once
    int32_t history[128][128];  // by from and to square
    uint32_t killers[2][MAX_PLY];
    uint64_t tt_stores;         // for the hashfull figure
};

extern search_info_t si_;
inline search_info_t *const si = &si_;
