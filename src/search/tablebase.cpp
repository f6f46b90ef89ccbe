#include "search/tablebase.h"

#include <cstdio>

#include "search/report.h"
#include "search/search.h"
#include "search/searchinfo.h"

int tb_search_men = 0;

#ifndef QUOLL_TABLEBASES

// Built without Fathom: no tables, no options, no answers.
void tb_print_uci_options() {}
bool tb_set_option(const char *, const char *) { return false; }
void tb_console_command(const char *) { std::printf("this build has no tablebase support\n"); }
void tb_new_search() {}
int tb_filter_root(move_t *, int count, int *) { return count; }
int tb_shown_score(int v) { return v; }
int tb_root_rank(uint32_t) { return 0; }
int tb_line_score(uint32_t, int v) { return v; }
const char *tb_hits_text() { return ""; }
bool tb_probe_search_at(int, int *) { return false; }
void tb_print_eval() {}
bool tb_run_guarded(void (*body)()) {
    body();
    return true;
}

#else

#include <dirent.h>
#include <setjmp.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <tbprobe.h>

#include "search/tablebase_file.h"
#include "search/tt.h"
#include "support/text.h"

namespace {

// The option values.
std::string table_path;   // SyzygyPath; empty for none
int probe_depth = 1;      // SyzygyProbeDepth, plies
int probe_limit = 7;      // SyzygyProbeLimit, men
bool use_rule50 = true;   // Syzygy50MoveRule

constexpr int PROBE_DEPTH_MAX = 100;
constexpr int PROBE_LIMIT_MAX = 7;

unsigned largest = 0;     // men of the largest table loaded, 0 for none
int tables_found = 0;     // win/draw/loss tables of the path
uint64_t hits = 0;        // probes answered in the current search

void update_search_men() {
    tb_search_men = largest == 0 ? 0 : std::min(static_cast<int>(largest), probe_limit);
}

int men_on_board() {
    return 2 + board_.pawn_count + board_.piece_count[WHITE] + board_.piece_count[BLACK];
}

// The position as Fathom takes it: one 64-bit set per colour and per piece
// type, bit rank * 8 + file, made from the pawn bitboards and piece lists.
struct tb_position_t {
    uint64_t white, black, kings, queens, rooks, bishops, knights, pawns;
    unsigned ep;
    bool white_to_move;
};

tb_position_t tb_position() {
    tb_position_t p{};
    p.white = board_.pawn_bb[WHITE];
    p.black = board_.pawn_bb[BLACK];
    p.pawns = p.white | p.black;
    uint64_t *const of_type[7] = {nullptr, nullptr, &p.knights, &p.bishops, &p.rooks, &p.queens, &p.kings};
    for (int colour = WHITE; colour <= BLACK; ++colour) {
        uint64_t &own = colour == WHITE ? p.white : p.black;
        for (int type = KNIGHT; type <= KING; ++type)
            for (int sq : pieces_of(make_code(colour, type))) {
                const uint64_t bit = uint64_t{1} << rsz[sq];
                own |= bit;
                *of_type[type] |= bit;
            }
    }
    p.ep = board_.ep != 0 ? static_cast<unsigned>(rsz[board_.ep]) : 0;
    p.white_to_move = board_.side == WHITE;
    return p;
}

// Fathom maps the table files and trusts their contents. They are checked
// when they are loaded, but a file may still be cut or changed afterwards: a
// probe then reads past the end of its mapping (SIGBUS or SIGSEGV), or
// recurses until the stack runs out (SIGSEGV). While a probe runs, such a
// fault leads back to the probe's caller, and the tables are switched off.
// The handler runs on a stack of its own, since an overflow leaves no room
// on the program's.
sigjmp_buf probe_escape;
volatile sig_atomic_t probing = 0;
struct sigaction previous_bus, previous_segv;
bool guard_installed = false;
alignas(16) unsigned char fault_stack[64 * 1024];

void on_fault(int signal_number, siginfo_t *, void *) {
    if (probing) {
        probing = 0;
        siglongjmp(probe_escape, 1);
    }
    // Not a probe's fault: the previous handler takes it when the faulting
    // instruction runs again.
    sigaction(signal_number, signal_number == SIGBUS ? &previous_bus : &previous_segv, nullptr);
}

void install_guard() {
    if (guard_installed) return;
    // A stack set up before (by a sanitizer runtime, say) stays: its owner may release it.
    stack_t current {};
    if (sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) != 0) {
        stack_t own {};
        own.ss_sp = fault_stack;
        own.ss_size = sizeof fault_stack;
        sigaltstack(&own, nullptr);
    }
    struct sigaction action {};
    action.sa_sigaction = on_fault;
    // No blocking during the handler: the jump out of it must leave both
    // signals deliverable without saving the signal mask at every probe.
    action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &previous_bus);
    sigaction(SIGSEGV, &action, &previous_segv);
    guard_installed = true;
}

// Runs body(context) with the guard on; false when a fault ended it.
bool guarded(void (*body)(void *), void *context) {
    install_guard();
    if (sigsetjmp(probe_escape, 0) != 0) return false;
    probing = 1;
    body(context);
    probing = 0;
    return true;
}

void tables_damaged() {
    largest = 0;
    update_search_men();
    report_message("Syzygy: a table file could not be read; tablebases are off");
}

unsigned probe_wdl(const tb_position_t &p) {
    struct call_t {
        const tb_position_t &p;
        unsigned result;
    } call{p, TB_RESULT_FAILED};
    const auto body = [](void *context) {
        call_t &c = *static_cast<call_t *>(context);
        c.result = tb_probe_wdl(c.p.white, c.p.black, c.p.kings, c.p.queens, c.p.rooks, c.p.bishops, c.p.knights,
                                c.p.pawns, 0, 0, c.p.ep, c.p.white_to_move);
    };
    if (guarded(body, &call)) return call.result;
    tables_damaged();
    return TB_RESULT_FAILED;
}

unsigned probe_root(const tb_position_t &p, unsigned fifty, unsigned *results) {
    struct call_t {
        const tb_position_t &p;
        unsigned fifty;
        unsigned *results;
        unsigned result;
    } call{p, fifty, results, TB_RESULT_FAILED};
    const auto body = [](void *context) {
        call_t &c = *static_cast<call_t *>(context);
        c.result = tb_probe_root(c.p.white, c.p.black, c.p.kings, c.p.queens, c.p.rooks, c.p.bishops, c.p.knights,
                                 c.p.pawns, c.fifty, 0, c.p.ep, c.p.white_to_move, c.results);
    };
    if (guarded(body, &call)) return call.result;
    tables_damaged();
    return TB_RESULT_FAILED;
}

// A result of the root probe is a real move only when it is neither of the
// two answers for a position without moves.
bool is_move_result(unsigned r) {
    return r != TB_RESULT_FAILED && r != TB_RESULT_CHECKMATE && r != TB_RESULT_STALEMATE;
}

// ---- Root ranking ----

// Rank of a root move whose distance to zeroing is v plies (positive: the
// mover wins, negative: loses, 0: draw). Wins the fifty-move counter cannot
// spoil rank equally, so the search chooses among them; nearer the limit, or
// once a position has come back (the search's choice went round in a
// circle), the shorter way ranks higher, so the engine makes progress.
// Losses rank equally unless a fifty-move draw is within reach, then the
// longer way ranks higher.
constexpr int RANK_CERTAIN = 1000;
constexpr int RANK_FIFTY_BOUND = RANK_CERTAIN - 100;  // beyond it the fifty-move rule turns the result into a draw

int root_rank(int v, int fifty, bool repeated) {
    if (v > 0) return v + fifty <= 99 && !repeated ? RANK_CERTAIN : RANK_CERTAIN - (v + fifty);
    if (v < 0) return -v * 2 + fifty < 100 ? -RANK_CERTAIN : -RANK_CERTAIN + (-v + fifty);
    return 0;
}

int score_of_rank(int rank) {
    const int bound = use_rule50 ? RANK_FIFTY_BOUND : 1;
    return rank >= bound ? TB_WIN_SCORE : rank <= -bound ? -TB_WIN_SCORE : 0;
}

struct ranked_move_t {
    uint8_t from, to, promotion_type;
    int rank;
};

ranked_move_t ranked[TB_MAX_MOVES];
int ranked_count = 0;
bool ranking_done = false;  // the root of this search has been probed
bool ranking_ok = false;    // and the probe answered
uint64_t ranked_key = 0;
bool root_ranked = false;   // the running search's root moves are restricted by the tables
int root_score = 0;

// Whether a position has occurred twice since the last capture or pawn move
// of the game, the root included.
bool repeated_since_zeroing() {
    static uint64_t keys[HIST_SIZE + 1];
    int n = 0;
    keys[n++] = board_.hash_key;
    for (int i = board_.hist_count - 1; i >= 0; --i) {
        const hist_t &h = hs[i];
        if (h.captured != 0 || piece_type(h.moved) == PAWN) break;
        keys[n++] = h.hash_key;
    }
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (keys[i] == keys[j]) return true;
    return false;
}

// Fathom's promotion codes 0..4 (none, queen, rook, bishop, knight) as piece types.
constexpr uint8_t promotion_type_of[5] = {0, QUEEN, ROOK, BISHOP, KNIGHT};

void rank_root_moves() {
    ranking_done = true;
    ranking_ok = false;
    ranked_key = board_.hash_key;
    ranked_count = 0;
    static unsigned results[TB_MAX_MOVES];
    const int fifty = board_.fifty;
    const bool repeated = repeated_since_zeroing();
    if (!is_move_result(probe_root(tb_position(), static_cast<unsigned>(fifty), results))) return;
    for (int i = 0; i < TB_MAX_MOVES && results[i] != TB_RESULT_FAILED; ++i) {
        const unsigned r = results[i];
        const unsigned wdl = TB_GET_WDL(r);
        const int dtz = static_cast<int>(TB_GET_DTZ(r));
        const int v = wdl > TB_DRAW ? dtz : wdl < TB_DRAW ? -dtz : 0;
        const unsigned promotes = TB_GET_PROMOTES(r);
        ranked[ranked_count++] = ranked_move_t{static_cast<uint8_t>(rsu[TB_GET_FROM(r)]),
                                               static_cast<uint8_t>(rsu[TB_GET_TO(r)]),
                                               promotes < 5 ? promotion_type_of[promotes] : uint8_t{0xFF},
                                               root_rank(v, fifty, repeated)};
    }
    hits += static_cast<uint64_t>(ranked_count);
    ranking_ok = true;
}

// The rank of a move of the engine's list; false when the tables gave none.
bool rank_of(uint32_t move, int *rank) {
    const int from = move_from(move), to = move_to(move);
    const uint8_t type = static_cast<uint8_t>(piece_type(move_promotion(move)));
    for (int i = 0; i < ranked_count; ++i)
        if (ranked[i].from == from && ranked[i].to == to && ranked[i].promotion_type == type) {
            *rank = ranked[i].rank;
            return true;
        }
    return false;
}

// ---- Loading ----

// Long names are shortened in messages so that an info line stays readable.
std::string shown(const std::string &name) {
    return name.size() <= 120 ? name : name.substr(0, 60) + "..." + name.substr(name.size() - 40);
}

// The table files of a path that passed their check, by name: of a name
// found in several folders, the first good copy in the order of the path.
using table_files_t = std::map<std::string, std::string>;

// Checks the table files of one folder, adds the good ones to files and
// reports the others; false when the folder itself cannot be used.
bool scan_folder(const std::string &folder, table_files_t &files, bool *left_out) {
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0) {
        report_message("Syzygy: %s: %s", shown(folder).c_str(), std::strerror(errno));
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        report_message("Syzygy: %s is not a folder", shown(folder).c_str());
        return false;
    }
    DIR *dir = opendir(folder.c_str());
    if (dir == nullptr) {
        report_message("Syzygy: %s cannot be read: %s", shown(folder).c_str(), std::strerror(errno));
        return false;
    }
    while (const dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (!tb_is_table_name(name, ".rtbw") && !tb_is_table_name(name, ".rtbz")) continue;
        const std::string file = folder + "/" + name;
        const tb_file_check_t check = tb_check_table_file(file, name);
        if (check.verdict == tb_file_verdict_t::unreadable) {
            report_message("Syzygy: %s cannot be read (%s) and is left out", shown(file).c_str(),
                        check.reason.c_str());
        } else if (check.verdict == tb_file_verdict_t::damaged) {
            report_message("Syzygy: %s is damaged and left out: %s", shown(file).c_str(), check.reason.c_str());
        } else if (check.verdict == tb_file_verdict_t::misnamed) {
            report_message("Syzygy: %s does not match its name (%s) and is left out", shown(file).c_str(),
                        check.reason.c_str());
        } else {
            files.emplace(name, file);  // a copy in an earlier folder stays
            continue;
        }
        *left_out = true;
    }
    closedir(dir);
    return true;
}

// Fathom opens the files of its folders by name. When a file of the path is
// left out, it is given a folder of its own instead, holding links to the
// good files alone; the folder is removed when the tables are replaced and
// when the engine ends.
std::string link_folder;
std::vector<std::string> links;

void remove_link_folder() {
    if (link_folder.empty()) return;
    for (const std::string &name : links) unlink((link_folder + "/" + name).c_str());
    rmdir(link_folder.c_str());
    link_folder.clear();
    links.clear();
}

// Makes the folder of links to files; false, with a message, when it cannot be made.
bool make_link_folder(const table_files_t &files) {
    static bool removed_at_exit = false;
    if (!removed_at_exit) removed_at_exit = std::atexit(remove_link_folder) == 0;
    const char *tmp = std::getenv("TMPDIR");
    const std::string base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    std::string folder = base + "/quoll-syzygy-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) {
        report_message("Syzygy: no folder for the good tables can be made in %s: %s", shown(base).c_str(),
                    std::strerror(errno));
        return false;
    }
    link_folder = folder;
    for (const auto &[name, file] : files) {
        char *target = realpath(file.c_str(), nullptr);
        const bool linked = target != nullptr && symlink(target, (link_folder + "/" + name).c_str()) == 0;
        std::free(target);
        if (!linked) {
            report_message("Syzygy: %s cannot be linked in %s: %s", shown(file).c_str(), link_folder.c_str(),
                        std::strerror(errno));
            remove_link_folder();
            return false;
        }
        links.push_back(name);
    }
    return true;
}

std::string trimmed(const char *text) {
    std::string s = skip_space(text);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.pop_back();
    return s;
}

void load_tables(const char *value) {
    std::string path = trimmed(value);
    if (path == "<empty>") path.clear();
    table_path = path;
    // The table holds scores the old tables gave; without them, or with
    // others, the engine answers as a fresh one.
    tt_clear();
    largest = 0;
    tables_found = 0;
    ranking_done = false;
    root_ranked = false;
    update_search_men();
    remove_link_folder();  // nothing probes the old tables any more
    if (path.empty()) return;
    // Folders are separated by colons; only the usable ones are handed on,
    // each once.
    std::vector<std::string> usable;
    table_files_t files;
    bool left_out = false;
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        const std::string folder = path.substr(start, end - start);
        start = end + 1;
        if (folder.empty() || std::find(usable.begin(), usable.end(), folder) != usable.end()) continue;
        if (scan_folder(folder, files, &left_out)) usable.push_back(folder);
    }
    // A DTZ file serves only beside the win/draw/loss file of its table.
    int wdl_tables = 0, dtz_tables = 0;
    for (const auto &entry : files) {
        const std::string &name = entry.first;
        if (name.compare(name.size() - 5, 5, ".rtbw") != 0) continue;
        ++wdl_tables;
        dtz_tables += files.count(name.substr(0, name.size() - 5) + ".rtbz") != 0;
    }
    std::string handed;
    if (wdl_tables > 0 && (!left_out || make_link_folder(files))) {
        handed = left_out ? link_folder : usable[0];
        for (std::size_t i = 1; !left_out && i < usable.size(); ++i) handed += ":" + usable[i];
    }
    install_guard();
    // Fathom cannot release its tables safely once they have been probed
    // (tb_free, or tb_init with no path, crashes then), but a new tb_init
    // replaces them well. So tables that are switched off stay mapped, unused,
    // until the next path with tables replaces them.
    if (handed.empty()) {
        // nothing to load
    } else if (!tb_init(handed.c_str())) {
        report_message("Syzygy: the tables of %s could not be loaded", shown(path).c_str());
        return;
    } else {
        largest = TB_LARGEST;
    }
    tables_found = largest > 0 ? wdl_tables : 0;
    update_search_men();
    if (tables_found == 0)
        report_message("Syzygy: 0 tables found in %s", shown(path).c_str());
    else
        report_message("Syzygy: %d table%s found, %d of them with a DTZ file, up to %u men", tables_found,
                    tables_found == 1 ? "" : "s", dtz_tables, largest);
}

}  // namespace

void tb_print_uci_options() {
    std::printf("option name SyzygyPath type string default <empty>\n");
    std::printf("option name SyzygyProbeDepth type spin default 1 min 1 max %d\n", PROBE_DEPTH_MAX);
    std::printf("option name Syzygy50MoveRule type check default true\n");
    std::printf("option name SyzygyProbeLimit type spin default 7 min 0 max %d\n", PROBE_LIMIT_MAX);
}

bool tb_set_option(const char *name, const char *value) {
    if (strcasecmp(name, "SyzygyPath") == 0) {
        load_tables(value);
    } else if (strcasecmp(name, "SyzygyProbeDepth") == 0) {
        probe_depth = std::clamp(read_int(value), 1, PROBE_DEPTH_MAX);
    } else if (strcasecmp(name, "SyzygyProbeLimit") == 0) {
        const int limit = std::clamp(read_int(value), 0, PROBE_LIMIT_MAX);
        if (limit != probe_limit) tt_clear();  // the table holds what the other limit probed
        probe_limit = limit;
        update_search_men();
        ranking_done = false;
    } else if (strcasecmp(name, "Syzygy50MoveRule") == 0) {
        const std::string v = trimmed(value);
        const bool before = use_rule50;
        if (strcasecmp(v.c_str(), "true") == 0) use_rule50 = true;
        else if (strcasecmp(v.c_str(), "false") == 0) use_rule50 = false;
        if (use_rule50 != before) tt_clear();  // the rule turns some results into draws
        ranking_done = false;
    } else {
        return false;
    }
    return true;
}

void tb_console_command(const char *args) {
    const std::string arg = trimmed(args);
    if (arg.empty()) {
        if (largest == 0) report_message("Syzygy: no tables loaded");
        else report_message("Syzygy: %d tables loaded from %s", tables_found, shown(table_path).c_str());
    } else {
        load_tables(arg == "off" ? "" : arg.c_str());
    }
}

void tb_new_search() {
    hits = 0;
    ranking_done = false;
    root_ranked = false;
}

int tb_filter_root(move_t *list, int count, int *score) {
    root_ranked = false;
    if (tb_search_men == 0 || board_.castle != 0 || men_on_board() > tb_search_men || count == 0) return count;
    if (!ranking_done || ranked_key != board_.hash_key) rank_root_moves();
    if (!ranking_ok) return count;

    int ranks[MAX_MOVES];
    int best = -RANK_CERTAIN - 1;
    for (int i = 0; i < count; ++i) {
        if (!rank_of(move_word(list[i]), &ranks[i])) return count;  // the tables and the generator disagree: trust neither
        best = std::max(best, ranks[i]);
    }
    int kept = 0;
    for (int i = 0; i < count; ++i)
        if (ranks[i] == best) list[kept++] = list[i];

    // The hash move must not bring back a move the tables reject.
    const uint32_t best_move = move_word(si->best_move);
    bool best_kept = false;
    for (int i = 0; i < kept; ++i) best_kept |= move_word(list[i]) == best_move;
    if (!best_kept) {
        si->best_move = list[0];
        si->best_move.score = 0;
    }
    root_ranked = true;
    root_score = score_of_rank(best);
    if (score != nullptr) *score = root_score;
    return kept;
}

int tb_shown_score(int v) {
    return root_ranked && v <= MATE_BOUND && v >= -MATE_BOUND ? root_score : v;
}

int tb_root_rank(uint32_t move) {
    int rank = 0;
    if (!root_ranked || ranked_key != board_.hash_key || !rank_of(move, &rank)) return 0;
    return rank;
}

int tb_line_score(uint32_t move, int v) {
    int rank = 0;
    if (!root_ranked || ranked_key != board_.hash_key || !rank_of(move, &rank) || v > MATE_BOUND || v < -MATE_BOUND)
        return v;
    return score_of_rank(rank);
}

const char *tb_hits_text() {
    static char text[32];
    if (largest == 0) return "";
    std::snprintf(text, sizeof text, " tbhits %llu", static_cast<unsigned long long>(hits));
    return text;
}

bool tb_probe_search_at(int depth, int *value) {
    if (depth < probe_depth * ONE_PLY || board_.castle != 0 || men_on_board() > tb_search_men) return false;
    const unsigned r = probe_wdl(tb_position());
    if (r == TB_RESULT_FAILED) return false;
    ++hits;
    const int win = TB_WIN_SCORE - board_.ply;
    switch (r) {
        case TB_WIN: *value = win; break;
        case TB_CURSED_WIN: *value = use_rule50 ? 0 : win; break;
        case TB_BLESSED_LOSS: *value = use_rule50 ? 0 : -win; break;
        case TB_LOSS: *value = -win; break;
        default: *value = 0; break;
    }
    return true;
}

bool tb_run_guarded(void (*body)()) {
    return guarded([](void *context) { (*static_cast<void (**)()>(context))(); }, &body);
}

void tb_print_eval() {
    if (largest == 0 || board_.castle != 0 || men_on_board() > static_cast<int>(largest)) return;
    const unsigned r = probe_root(tb_position(), use_rule50 ? static_cast<unsigned>(board_.fifty) : 0, nullptr);
    if (r == TB_RESULT_FAILED) return;
    const char *result = "draw";
    if (r == TB_RESULT_CHECKMATE) {
        result = "loss";
    } else if (r != TB_RESULT_STALEMATE) {
        switch (TB_GET_WDL(r)) {
            case TB_WIN: result = "win"; break;
            case TB_CURSED_WIN: result = use_rule50 ? "draw" : "win"; break;
            case TB_BLESSED_LOSS: result = use_rule50 ? "draw" : "loss"; break;
            case TB_LOSS: result = "loss"; break;
            default: break;
        }
    }
    std::printf("tablebase: %s, DTZ %u\n", result, is_move_result(r) ? TB_GET_DTZ(r) : 0u);
}

#endif
