#pragma once
// Syzygy endgame tablebases, probed through the Fathom library: the four
// options, the table files checked before Fathom sees them (see
// tablebase_file.h), exact results at the root (restricting it to the moves
// that keep the best result), win/draw/loss answers inside the search, and
// the console's view of a position. In a build without Fathom the same functions
// exist and do nothing, so that callers need no conditional code.
#include <cstdint>

#include "moves/move.h"
#include "position/board.h"

// The score of a tablebase win at the root: far above any evaluation, short
// of every mate score. A win found ply plies from the root scores
// TB_WIN_SCORE - ply, a loss the negative of that.
constexpr int TB_WIN_SCORE = 10000 - 1000;

// The most men a position may have for a probe inside the search: the
// smaller of the largest table loaded and SyzygyProbeLimit, 0 while no
// tables are loaded.
extern int tb_search_men;

// Prints the option lines of the uci answer (nothing without Fathom).
void tb_print_uci_options();

// Sets SyzygyPath, SyzygyProbeDepth, SyzygyProbeLimit or Syzygy50MoveRule
// (the name compared without regard to case) to value, and reports what a
// new path holds with an info string. Returns false for any other name.
bool tb_set_option(const char *name, const char *value);

// The console command tb <path> / tb off; args is the text after "tb".
void tb_console_command(const char *args);

// Called when a search starts: clears the hit count and the root ranking.
void tb_new_search();

// When the tables cover the root position (no castling rights, few enough
// men), ranks the root moves list[0..count) by their distance to zeroing
// (with the fifty-move counter when Syzygy50MoveRule is on) and moves those
// with the best rank to the front of the list; returns how many those are
// and sets *score (when score is not null) to the root's tablebase score.
// Otherwise returns count and leaves *score alone. A best move of the search state that the tables
// reject is replaced by the first kept move.
int tb_filter_root(move_t *list, int count, int *score);

// The score to report for a root search score v: the tablebase score of the
// root when the tables ranked it and the search has found no mate, else v.
int tb_shown_score(int v);

// For the lines of a MultiPV search, each of which keeps the tablebase result
// of its own move: the rank the tables gave a root move of the running search
// (higher is better, equal ranks hold the same result; 0 for every move when
// the tables have not ranked the root), and the score a line of move with the
// search score v shows (the tablebase score of its rank unless the search
// has found a mate; v when the root is not ranked).
int tb_root_rank(uint32_t move);
int tb_line_score(uint32_t move, int v);

// " tbhits <n>" for the info lines while tables are loaded, else "".
const char *tb_hits_text();

// The in-search probe for the current position at remaining depth (quarter
// plies): after a capture or a pawn move (fifty-move counter 0), below the
// root, without castling rights and with few enough men, a win/draw/loss
// probe. Returns true with the node's exact value in *value, false when the
// tables have no answer.
bool tb_probe_search_at(int depth, int *value);
inline bool tb_probe_search(int depth, int *value) {
    if (tb_search_men == 0 || board_.fifty != 0 || board_.ply == 0) return false;
    return tb_probe_search_at(depth, value);
}

// Runs body under the guard the probes run under: a fault inside it (a read
// past the end of a mapped file, a stack overflow) ends body, and the call
// returns false. The tests use it to show that the guard holds.
bool tb_run_guarded(void (*body)());

// Prints "tablebase: win, DTZ 17" (or draw or loss, for the side to move)
// when the tables cover the position; prints nothing otherwise.
void tb_print_eval();
