#pragma once
// The console's chess clock: a time control of moves per control and its
// time, or time plus increment, a clock for each colour that runs while
// that side is to move, and the flag that falls at zero.
#include <cstdint>
#include <string>

#include "search/timeman.h"

struct console_clock_t {
    bool on = false;
    int32_t moves_per_control = 0;  // 0: the whole game on one time
    int64_t base_ms = 0;            // each control's time
    int64_t inc_ms = 0;             // added after each move
    int64_t left_ms[2] = {0, 0};    // White's and Black's time left
    int32_t moves_in_control[2] = {0, 0};
    int64_t turn_start_ms = 0;      // when the side to move's clock began to run
};

// Sets a control and starts both clocks afresh.
void clock_set(console_clock_t &clock, int32_t moves_per_control, int64_t base_ms, int64_t inc_ms);

// Both clocks back to the control's time, as for a new game.
void clock_restart(console_clock_t &clock);

// The clock of the side to move starts running now.
void clock_turn_start(console_clock_t &clock);

// The side that has just moved pays for the time since its turn started
// and gets its increment (and a new control's time after its last move of
// one). False when its flag fell: its time ran out before it moved.
bool clock_charge(console_clock_t &clock, int side);

// The side's clock as the time plan reads it.
go_clock_t clock_for_search(const console_clock_t &clock, int side);

// "clock: White 4:59.8, Black 5:00.0".
std::string clock_text(const console_clock_t &clock);

// The control in words: "40 moves in 5:00.0", "5:00.0 + 3.0 s".
std::string clock_control_text(const console_clock_t &clock);

// Reads a time as minutes ("5", "0.5") or minutes and seconds ("1:30"),
// in ms; false for anything else or beyond max_ms.
bool read_minutes(const std::string &word, int64_t max_ms, int64_t *ms);

// Reads a time in seconds ("3", "0.5") in ms; false for anything else or
// beyond max_ms.
bool read_seconds(const std::string &word, int64_t max_ms, int64_t *ms);
