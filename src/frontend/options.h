#pragma once
// The user's settings, and the one table that declares every option: the
// line of the uci answer, how setoption reads and clamps a value, what
// setting it does, and the console command and help line of the options
// the console sets too.
#include <cstdint>
#include <string>

#include "search/limits.h"

struct engine_t;

// The settings as they stand between searches. The values written here
// (and in search_settings_t) are the options' defaults: the option table
// reads them from here. What a search reads of them is handed to it as a
// search options record at each go.
struct settings_t : search_settings_t {
    int32_t hash_mb = 32;           // "Hash"
    int32_t threads = 1;            // "Threads": the search threads, the main one included
    int32_t move_overhead = 50;     // "Move Overhead": ms the hard limit leaves on the clock
    bool reset_timer = false;       // "Reset Timer On Ponderhit"
    bool own_book = true;           // "OwnBook": book.bin is asked when it can be opened
    bool ponder = false;            // "Ponder": only announced; pondering is go ponder
};

enum class option_type_t : uint8_t { spin, check, button, string };

// One option. Of the functions, those of its type are set: a spin option's
// get and set (set false when the value could not be had, failed then
// saying so), a check option's get_flag and set_flag, a button's press, a
// string's set_text. A get of null says "as it was" for the value kept.
struct option_t {
    const char *name;  // as UCI names it; setoption matches it in any case
    option_type_t type;
    int32_t default_value = 0;  // a spin's number, a check's 0 or 1
    int32_t low = 0, high = 0;  // a spin's range
    const char *default_text = nullptr;  // a string's default as the uci answer shows it
    int32_t (*get)(const engine_t &) = nullptr;
    bool (*set)(engine_t &, int32_t value) = nullptr;
    // The note for a spin value that set refused; outside is the note that
    // the value was brought into range ("Hash 0 is outside 8 to 1024"), or empty.
    void (*failed)(engine_t &, int32_t value, const std::string &outside) = nullptr;
    bool (*get_flag)(const engine_t &) = nullptr;
    void (*set_flag)(engine_t &, bool) = nullptr;
    void (*press)(engine_t &) = nullptr;
    void (*set_text)(engine_t &, const std::string &) = nullptr;
    const char *command = nullptr;  // the console command that sets it too, or none
    // The console help line of that command, a printf format given the range (low, high).
    const char *help = nullptr;
};

// Prints the option lines of the uci answer, in the table's order.
void options_print_uci();

// setoption: sets the option name (any case) to value, as written, with an
// "info string" note for a value refused or brought into range. False when
// no option has that name.
bool options_set(engine_t &engine, const std::string &name, const std::string &value);

// The option with the UCI name (exactly), or the one the console command
// sets; null for none.
const option_t *option_named(const char *name);
const option_t *option_of_command(const char *command);

// Prints the console help line of the option of command, with its newline.
void option_print_help(const char *command);
