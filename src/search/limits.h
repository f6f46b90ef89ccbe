#pragma once
// What the front end hands a search: the limits of one go, and the user's
// settings that shape how it searches.
#include <cstdint>

#include "moves/move.h"

// The limits of one search, as a go line or the console's settings give them.
struct search_limits_t {
    int32_t max_depth = 0;       // iteration limit in plies, 0 means 50
    int32_t max_time = 50000;    // hard limit, ms
    int32_t max_time_sub_us = 0; // and microseconds beyond it, 0..999
    int32_t soft_time = 30000;   // soft budget, ms
    bool fixed_time = false;     // a fixed time per move was asked for
    bool infinite = false;       // no clock limit
    uint64_t max_nodes = 0;      // stop once this many nodes are searched, 0 for no limit
    uint64_t node_budget = 0;    // a strength level's nodes for the whole search, 0 for none; the search runs alone
    int32_t mate_limit = 0;      // stop once a mate in this many moves is proven, 0 for none
    bool until_stop = false;     // go infinite or ponder: the answer waits for stop or ponderhit
    bool pondering = false;      // go ponder: a ponderhit turns it into a timed search
    // go searchmoves: the root moves allowed, none for every move.
    int32_t searchmove_count = 0;
    uint32_t searchmoves[MAX_MOVES] = {};
};

class search_reporter_t;
struct tablebases_t;

// The user's settings that a search reads, as the options set them; the
// values written here are the options' defaults.
struct search_settings_t {
    int32_t multipv = 1;         // "MultiPV": root lines searched and reported, 1..64
    bool analyse_mode = false;   // "UCI_AnalyseMode": the book is not used
    bool show_wdl = false;       // "UCI_ShowWDL": score lines carry the win/draw/loss chances
    bool chess960 = false;       // "UCI_Chess960": moves are written with castling as the king taking its rook
    bool limit_strength = false; // "UCI_LimitStrength", the console's elo command
    int32_t elo = 1500;          // "UCI_Elo"
};

// What a search is handed of the settings, and whom it reports to.
struct search_options_t : search_settings_t {
    search_reporter_t *reporter = nullptr;  // none for a search that tells nobody (bench, tests)
    // The node count starts afresh at each iteration, so that a node limit
    // holds for each (the console's count, and that of the searches of the
    // tools); off, it holds for the whole search, as UCI's go nodes asks.
    bool nodes_per_iteration = true;
    tablebases_t *tablebases = nullptr;  // none for a search without tables
};
