#pragma once
// Syzygy endgame tablebases, probed through the Fathom library: the four
// options, the table files checked before Fathom sees them (see
// tablebase_file.h), exact results at the root (restricting it to the moves
// that keep the best result), win/draw/loss answers inside the search, and
// the console's view of a position. In a build without Fathom the same functions
// exist and do nothing, so that callers need no conditional code.
#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "moves/move.h"
#include "position/position.h"
#include "search/limits.h"
#include "support/message.h"

class transposition_table_t;
struct search_worker_t;

// The score of a tablebase win at the root: far above any evaluation, short
// of every mate score. A win found ply plies from the root scores
// TB_WIN_SCORE - ply, a loss the negative of that.
constexpr int TB_WIN_SCORE = 10000 - 1000;

// The values of the options SyzygyProbeDepth, SyzygyProbeLimit and
// Syzygy50MoveRule; the ones written here are their defaults.
struct tb_settings_t {
    int32_t probe_depth = 1;   // SyzygyProbeDepth, plies
    int32_t probe_limit = 7;   // SyzygyProbeLimit, men
    bool rule50 = true;        // Syzygy50MoveRule
};
constexpr int32_t TB_PROBE_DEPTH_MIN = 1, TB_PROBE_DEPTH_MAX = 100;
constexpr int32_t TB_PROBE_LIMIT_MIN = 0, TB_PROBE_LIMIT_MAX = 7;

// The tablebases as the options set them up. Fathom itself keeps the
// tables it has loaded for the whole program, so the engine has one of
// these. The search threads read it while they search; only the fault of a
// damaged file changes it then (tables_off).
struct tablebases_t : tb_settings_t {
    tablebases_t() = default;
    tablebases_t(const tablebases_t &) = delete;
    tablebases_t &operator=(const tablebases_t &) = delete;
    ~tablebases_t();  // removes the folder of links and the copies, if any were made

    std::string path;      // SyzygyPath; empty for none

    unsigned largest = 0;  // men of the largest table loaded, 0 for none
    int tables_found = 0;  // win/draw/loss tables of the path
    // The most men a position may have for a probe inside the search: the
    // smaller of the largest table loaded and SyzygyProbeLimit, 0 while no
    // tables are loaded or once a file failed during a probe.
    std::atomic<int> search_men{0};
    std::atomic<bool> failure_unreported{false};  // a file failed; no message has said so yet

    // The table files handed to Fathom. Small ones are sealed copies in
    // memory (memory_fd), which nothing on disk can change; for the others
    // the file as checked is remembered, so that a search that finds it
    // changed turns the tables off before Fathom reads it.
    struct handed_file_t {
        std::string path;     // where it was found
        int memory_fd = -1;   // its copy in memory, or -1
        uint64_t device = 0, inode = 0, size = 0, change_ns = 0;
    };
    std::vector<std::pair<std::string, handed_file_t>> handed;  // by file name

    // The folder of links to the good files and their copies, when some of
    // the path's files are left out or copied into memory.
    std::string link_folder;
};

// The tablebase ranking of a search's root, made once by its main worker
// before the helpers start and read by all.
struct tb_root_t {
    struct ranked_move_t {
        uint8_t from, to, promotion_type;
        int rank;
    };
    bool ok = false;   // the tables cover the root and answered
    uint64_t key = 0;  // of the root ranked
    int count = 0;
    ranked_move_t moves[MAX_MOVES];
};

// Whether this build probes tables (it has the four options).
bool tb_supported();

// The options' setters. A path is loaded at once, and what it holds is
// reported in the form of the protocol; the numbers are taken as given
// (the option table brings them into range). A change that alters what
// probes answer empties the table.
void tb_set_path(tablebases_t &tb, transposition_table_t &tt, protocol_t protocol, const char *path);
void tb_set_probe_depth(tablebases_t &tb, int32_t plies);
void tb_set_probe_limit(tablebases_t &tb, transposition_table_t &tt, int32_t men);
void tb_set_rule50(tablebases_t &tb, transposition_table_t &tt, bool on);

// The console command tb <path> / tb off; args is the text after "tb".
void tb_console_command(tablebases_t &tb, transposition_table_t &tt, const char *args);

// Called by the main worker when a search starts: the root's ranking when
// the tables cover the root position (no castling rights, few enough men),
// the moves ranked by their distance to zeroing (with the fifty-move
// counter when Syzygy50MoveRule is on); the probe counts as hits of w.
void tb_rank_root(search_worker_t &w, tb_root_t &root);

// At each root search: when the root is ranked, moves those root moves of
// list[0..count) with the best rank to the front of the list; returns how
// many those are and sets *score (when score is not null) to the root's
// tablebase score. Otherwise returns count and leaves *score alone. A best
// move of the worker that the tables reject is replaced by the first kept move.
int tb_filter_root(search_worker_t &w, move_t *list, int count, int *score);

// The score to report for a root search score v: the tablebase score of the
// root when the tables ranked it and the search has found no mate, else v.
int tb_shown_score(const search_worker_t &w, int v);

// For the lines of a MultiPV search, each of which keeps the tablebase result
// of its own move: the rank the tables gave a root move of the running search
// (higher is better, equal ranks hold the same result; 0 for every move when
// the tables have not ranked the root), and the score a line of move with the
// search score v shows (the tablebase score of its rank unless the search
// has found a mate; v when the root is not ranked).
int tb_root_rank(const search_worker_t &w, uint32_t move);
int tb_line_score(const search_worker_t &w, uint32_t move, int v);

// Whether info lines carry tbhits: tables are loaded.
bool tb_loaded(const tablebases_t *tb);

// Once a table file has failed during a probe: turns the tables off and
// returns the message that says so, once; null when none failed.
const char *tb_take_failure(tablebases_t *tb);

// The in-search probe for the worker's position at remaining depth (quarter
// plies), with few enough men and no castling rights (tb_probe_search of
// worker.h tests the rest first). Returns true with the node's exact value
// in *value, false when the tables have no answer.
bool tb_probe_search_at(search_worker_t &w, int depth, int *value);

// Runs body under the guard the probes run under: a fault inside it (a read
// past the end of a mapped file, a stack overflow) ends body, and the call
// returns false. The tests use it to show that the guard holds.
bool tb_run_guarded(void (*body)());

// Prints "tablebase: win, DTZ 17" (or draw or loss, for the side to move)
// when the tables cover the position; prints nothing otherwise.
void tb_print_eval(tablebases_t &tb, const position_t &pos);
