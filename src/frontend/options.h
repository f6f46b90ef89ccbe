#pragma once
// Every setting that shapes the next search, and the clock state of the
// running one.
#include <cstdint>

// The protocol the engine speaks on standard input and output.
enum class protocol_t : int32_t { console = 0, uci = 1 };

struct options_t {
    protocol_t mode;      // console until the uci command
    uint8_t infinite;     // the running search has no clock limit
    int32_t engine_side;  // colour the engine moves for in console mode
    uint64_t tt_bytes;    // transposition table size
    uint64_t tt_buckets;  // its number of 64-byte buckets of four entries
    int32_t max_depth;    // iteration limit in plies, 0 means 50
    int32_t max_time;     // hard limit, ms
    int32_t max_time_sub_us;  // and microseconds beyond it, 0..999
    int32_t soft_time;    // soft budget, ms
    uint8_t fixed_time;   // a fixed time per move was asked for
    int32_t start_time;   // clock at the start of the search, ms
    int32_t window;       // aspiration half-width, centipawns
    uint8_t reset_timer;  // "Reset Timer On Ponderhit"
    uint8_t own_book;     // book.bin is open and asked before searching
    uint64_t max_nodes;   // go nodes: stop once this many nodes are searched, 0 for no limit
    int32_t mate_limit;   // go mate: stop once a mate in this many moves is proven, 0 for none
    uint8_t until_stop;   // go infinite or ponder: the answer waits for stop or ponderhit
    uint8_t pondering;    // go ponder: a ponderhit turns it into a timed search
    uint8_t analyse_mode; // "UCI_AnalyseMode": the book is not used
    uint8_t show_wdl;     // "UCI_ShowWDL": score lines carry the win/draw/loss chances
    int32_t multipv;      // "MultiPV": root lines searched and reported, 1..64
    int32_t move_overhead;  // "Move Overhead": ms the hard limit leaves on the clock
    uint8_t stop_on_input;  // a console game search: a typed line or the end of input stops it
    uint8_t chess960;     // "UCI_Chess960": castling as the king taking its rook, and no book
};

extern options_t opt_;
inline options_t *const opt = &opt_;

// Sets the start-up values of the options record.
void options_init();

// The millisecond wall clock, in wrapping signed 32-bit arithmetic: only
// differences of two readings mean anything.
int32_t time_ms();

// Milliseconds since an earlier reading of time_ms, correct across a wrap.
inline int32_t elapsed_ms(int32_t since) {
    return static_cast<int32_t>(static_cast<uint32_t>(time_ms()) - static_cast<uint32_t>(since));
}
