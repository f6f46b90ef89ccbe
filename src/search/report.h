#pragma once
// Everything the engine prints while it thinks and when it answers, in the
// form of the protocol it speaks: info lines and bestmove for UCI, the
// iteration lines, the move and the notes of the console. The search's main
// worker hands its results here and formats nothing itself; every line is
// written whole, so that lines of other threads never break into it.
#include <cstdint>

#include "search/limits.h"
#include "search/searchinfo.h"

struct search_worker_t;

// How a reported score relates to the true one.
enum class bound_t { exact, lower, upper };

// A root move that raised alpha (exact or lower bound), or a whole
// iteration failing low (upper bound), with the principal variation pv[0..n).
// The console shows exact and lower-bound lines only; with MultiPV above 1
// the per-depth lines of report_lines take their place. Nothing when the
// worker does not report (a helper, a silent search).
void report_new_best(const search_worker_t &w, int score, int plies, bound_t bound, const uint32_t *pv, int n);

// The lines of a finished iteration with MultiPV above 1, numbered from 1.
void report_lines(const search_worker_t &w, int plies, const root_line_t *lines, int count);

// The root move about to be searched, once the search has run three
// seconds; with every seventh, the statistics.
void report_currmove(const search_worker_t &w, uint32_t move, int number);

// The answer of the main worker, silent or not: UCI "bestmove" with a ponder
// move when there is one (0 for none), or the console's move line for a move
// already made on the worker's position, with its algebraic notation. best 0
// means no legal move: the null move for UCI, checkmate or stalemate on the
// console. The control is marked answered first, also when the program ends
// without an answer. A console search that keeps its answer (a hint, an
// analysis) announces nothing: neither the move nor the mate note.
void report_answer(search_worker_t &w, uint32_t best, uint32_t ponder, bool in_check);

// Console only: the speed line of a finished search and the mate note.
void report_speed(const search_worker_t &w, uint64_t nodes, int32_t ms);
void report_mate_note(const search_worker_t &w, int score);

// A message to the user: an "info string" line in UCI, nothing on the console.
void report_info_string(protocol_t protocol, const char *format, ...) __attribute__((format(printf, 2, 3)));

// A message for both: an "info string" line in UCI, the line alone on the console.
void report_message(protocol_t protocol, const char *format, ...) __attribute__((format(printf, 2, 3)));
