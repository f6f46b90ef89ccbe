#pragma once
// The user's settings: the UCI options and the console commands that set
// them, as they stand between searches. What a search reads of them is
// handed to it as a search options record at each go.
#include <cstdint>

#include "search/strength.h"

struct settings_t {
    int32_t hash_mb = 32;           // "Hash"
    int32_t threads = 1;            // "Threads": the search threads, the main one included
    int32_t multipv = 1;            // "MultiPV": root lines searched and reported, 1..64
    int32_t move_overhead = 50;     // "Move Overhead": ms the hard limit leaves on the clock
    int32_t window = 20;            // aspiration half-width, centipawns
    bool reset_timer = false;       // "Reset Timer On Ponderhit"
    bool own_book = true;           // "OwnBook": book.bin is asked when it can be opened
    bool ponder = false;            // "Ponder": only announced; pondering is go ponder
    bool analyse_mode = false;      // "UCI_AnalyseMode": the book is not used
    bool show_wdl = false;          // "UCI_ShowWDL": score lines carry the win/draw/loss chances
    bool chess960 = false;          // "UCI_Chess960": castling as the king taking its rook, and no book
    bool limit_strength = false;    // "UCI_LimitStrength", the console's elo command
    int32_t elo = STRENGTH_ELO_DEFAULT;  // "UCI_Elo"
};
