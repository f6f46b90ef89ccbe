#pragma once
// The console: its command handler and its loop over standard input.

// Carries out a console command line (no trailing newline). True when the
// line was a command, whether or not it could be carried out; false when it
// is no command, and the console then tries it as a move.
bool parse_input(const char *line);

// Reads lines until the end of input, playing typed moves and answering them.
[[noreturn]] void console_loop();
