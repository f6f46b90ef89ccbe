#pragma once
// The console: its command handler and its loop over standard input.
#include <cstdint>

#include "search/limits.h"

struct engine_t;

// The console's own state between commands.
struct console_t {
    search_limits_t limits;   // the limits of the engine's moves, as sd and st set them
    int32_t engine_side = 0;  // the colour the engine last moved for: scores are shown for White
    bool show_board = false;  // board on: the diagram after every move
    bool game_over = false;   // a result was announced: the engine answers no more moves
};

enum class command_result_t {
    done,         // the line was a command, whether or not it could be carried out
    not_command,  // no command: the console tries it as a move
    quit,         // the program ends (quit, or a UCI conversation that has ended)
};

// Carries out a console command line (no trailing newline).
command_result_t console_command(engine_t &engine, console_t &console, const char *line);

// Reads lines until quit or the end of input, playing typed moves and
// answering them.
void console_loop(engine_t &engine, console_t &console);
