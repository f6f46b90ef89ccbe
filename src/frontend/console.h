#pragma once
// The console: its command handler and its loop over standard input.
#include <cstdint>
#include <string>

#include "frontend/console_clock.h"
#include "frontend/game_record.h"
#include "search/limits.h"

struct engine_t;

// The console's own state between commands.
struct console_t {
    search_limits_t limits;  // the limits of the engine's moves, as sd and st set them
    bool show_board = false;  // board on: the diagram after every move
    // The game: its start, its moves and its result. While it has a result
    // the engine answers no more moves.
    game_record_t record;
    std::string players[2] = {"Player", "Player"};  // White's and Black's names for a PGN file
    console_clock_t clock;  // level and time: off by default
};

enum class command_result_t {
    done,         // the line was a command, whether or not it could be carried out
    not_command,  // no command: the console tries it as a move
    quit,         // the program ends (quit, or a UCI conversation that has ended)
};

// A new game from the position game: an empty record, both clocks afresh.
void console_new_game(console_t &console, const position_t &game);

// Carries out a console command line (no trailing newline).
command_result_t console_command(engine_t &engine, console_t &console, const char *line);

// Carries out a console line: a command, else a move (played and answered,
// or refused with the reason).
command_result_t console_line(engine_t &engine, console_t &console, const char *line);

// Reads lines until quit or the end of input, playing typed moves and
// answering them.
void console_loop(engine_t &engine, console_t &console);
