#pragma once
// The Universal Chess Interface: once entered it owns standard input for
// the rest of the run.
#include <cstdint>

#include "search/limits.h"

// The engine's name, version and author, as it gives them to interfaces
// and to a person.
constexpr const char ENGINE_NAME[] = "Quoll";
constexpr const char ENGINE_VERSION[] = "0.3.1 XR";
constexpr const char ENGINE_AUTHOR[] = "Zarvek";

struct engine_t;
struct position_t;

// Enters UCI mode for the rest of the run. Called for the uci command, it
// answers with the identification and the options; called with the first
// line of a conversation that began without uci (a UCI command the console
// has no use for), it serves that line and goes on without identifying
// itself. Returns at quit or at the end of input.
void uci(engine_t &engine, const char *first_line = nullptr);

// The search limits of a UCI go command for the side to move of pos (the
// searchmoves checked legal there), with the move overhead and the soft
// budget of the last go, which a plain movetime keeps (searchmoves castling
// in the Chess960 form with chess960); split out so that the
// time table can be tested.
search_limits_t uci_go_limits(const char *line, position_t &pos, int move_overhead, int32_t soft_before,
                              bool chess960 = false);
