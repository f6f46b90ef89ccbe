#pragma once
// The Universal Chess Interface: once entered it owns standard input for
// the rest of the run.

// The engine's name, version and author, as it gives them to interfaces
// and to a person.
constexpr const char ENGINE_NAME[] = "Quoll";
constexpr const char ENGINE_VERSION[] = "0.3.1 XR";
constexpr const char ENGINE_AUTHOR[] = "Zarvek";

// Enters UCI mode. Called for the uci command, it answers with the
// identification and the options; called with the first line of a
// conversation that began without uci (a UCI command the console has no
// use for), it serves that line and goes on without identifying itself.
[[noreturn]] void uci(const char *first_line = nullptr);

// Computes the search limits of a UCI go command for the side to move into
// the options record (split out so that the time table can be tested).
void uci_go_limits(const char *line);
