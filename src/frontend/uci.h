#pragma once
// The Universal Chess Interface: once entered it owns standard input for
// the rest of the run.

[[noreturn]] void uci();

// Computes the search limits of a UCI go command for the side to move into
// the options record (split out so that the time table can be tested).
void uci_go_limits(const char *line);

// Plays the move list of a position command from its first token on;
// stops at the first move that is not legal.
void uci_play_moves(const char *list);
