#pragma once
// Everything the engine prints while it thinks and when it answers, in the
// form of the protocol it speaks: info lines and bestmove for UCI, the
// iteration lines, the move and the notes of the console. The search hands
// its results here and formats nothing itself.
#include <cstdint>

#include "search/searchinfo.h"

// How a reported score relates to the true one.
enum class bound_t { exact, lower, upper };

// Turns all search output off (for the bench command and tests) or on.
void report_set_silent(bool silent);
bool report_is_silent();

// A root move that raised alpha (exact or lower bound), or a whole
// iteration failing low (upper bound), with the principal variation pv[0..n).
// The console shows exact and lower-bound lines only; with MultiPV above 1
// the per-depth lines of report_lines take their place.
void report_new_best(int score, int plies, bound_t bound, const uint32_t *pv, int n);

// The lines of a finished iteration with MultiPV above 1, numbered from 1.
void report_lines(int plies, const root_line_t *lines, int count);

// The root move about to be searched; with every seventh, the statistics.
void report_currmove(uint32_t move, int number);

// The answer: UCI "bestmove" with a ponder move when there is one (0 for
// none), or the console's move line for a move already made, with its
// algebraic notation. best 0 means no legal move: the null
// move for UCI, checkmate or stalemate on the console.
void report_answer(uint32_t best, uint32_t ponder, bool in_check);

// Console only: the speed line of a finished search and the mate note.
void report_speed(uint64_t nodes, int32_t ms);
void report_mate_note(int score);

// A message to the user: an "info string" line in UCI, nothing on the console.
void report_info_string(const char *format, ...) __attribute__((format(printf, 1, 2)));

// A message for both: an "info string" line in UCI, the line alone on the console.
void report_message(const char *format, ...) __attribute__((format(printf, 1, 2)));
