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
const char *tb_hits_text() { return ""; }
bool tb_probe_search_at(int, int *) { return false; }
void tb_print_eval() {}

#else

#include <dirent.h>
#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include <tbprobe.h>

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

// Fathom maps the table files and trusts their contents: a file cut short at
// a length its size test accepts makes a probe read past the end of the
// mapping, which raises SIGBUS or SIGSEGV. While a probe runs, such a fault
// leads back to the probe's caller, and the tables are switched off.
sigjmp_buf probe_escape;
volatile sig_atomic_t probing = 0;
struct sigaction previous_bus, previous_segv;
bool guard_installed = false;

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
    struct sigaction action {};
    action.sa_sigaction = on_fault;
    // No blocking during the handler: the jump out of it must leave both
    // signals deliverable without saving the signal mask at every probe.
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &previous_bus);
    sigaction(SIGSEGV, &action, &previous_segv);
    guard_installed = true;
}

void tables_damaged() {
    largest = 0;
    update_search_men();
    std::printf("info string Syzygy: a table file is shorter than its contents; tablebases are off\n");
}

unsigned probe_wdl(const tb_position_t &p) {
    if (sigsetjmp(probe_escape, 0) != 0) {
        tables_damaged();
        return TB_RESULT_FAILED;
    }
    probing = 1;
    const unsigned r = tb_probe_wdl(p.white, p.black, p.kings, p.queens, p.rooks, p.bishops, p.knights, p.pawns, 0, 0,
                                    p.ep, p.white_to_move);
    probing = 0;
    return r;
}

unsigned probe_root(const tb_position_t &p, unsigned fifty, unsigned *results) {
    if (sigsetjmp(probe_escape, 0) != 0) {
        tables_damaged();
        return TB_RESULT_FAILED;
    }
    probing = 1;
    const unsigned r = tb_probe_root(p.white, p.black, p.kings, p.queens, p.rooks, p.bishops, p.knights, p.pawns, fifty,
                                     0, p.ep, p.white_to_move, results);
    probing = 0;
    return r;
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
bool rank_of(const move_t &m, int *rank) {
    const uint8_t type = static_cast<uint8_t>(piece_type(m.promotion));
    for (int i = 0; i < ranked_count; ++i)
        if (ranked[i].from == m.from && ranked[i].to == m.to && ranked[i].promotion_type == type) {
            *rank = ranked[i].rank;
            return true;
        }
    return false;
}

// ---- Loading ----

// A Syzygy table name: K, the other pieces of the stronger side, v, K and the
// pieces of the other side (KRPvKR), seven men at most, then the suffix.
bool is_table_name(const std::string &name, const char *suffix) {
    const std::size_t n = std::strlen(suffix);
    if (name.size() <= n || name.compare(name.size() - n, n, suffix) != 0) return false;
    const std::string material = name.substr(0, name.size() - n);
    const std::size_t v = material.find('v');
    if (v == std::string::npos || material.size() > 8 || material[0] != 'K' || v + 1 >= material.size() ||
        material[v + 1] != 'K')
        return false;
    for (std::size_t i = 0; i < material.size(); ++i)
        if (i != v && std::strchr("KQRBNP", material[i]) == nullptr) return false;
    return material.find('K', 1) == v + 1 && material.find('v', v + 1) == std::string::npos;
}

// Long names are shortened in messages so that an info line stays readable.
std::string shown(const std::string &name) {
    return name.size() <= 120 ? name : name.substr(0, 60) + "..." + name.substr(name.size() - 40);
}

// Counts the usable tables of one folder and reports files Fathom would
// skip or misread; false when the folder itself cannot be used.
bool scan_folder(const std::string &folder, int *wdl_tables, int *dtz_tables) {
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
        const bool wdl = is_table_name(name, ".rtbw"), dtz = !wdl && is_table_name(name, ".rtbz");
        if (!wdl && !dtz) continue;
        const std::string file = folder + "/" + name;
        const int fd = open(file.c_str(), O_RDONLY);
        if (fd < 0) {
            report_message("Syzygy: %s cannot be read: %s", shown(file).c_str(), std::strerror(errno));
            continue;
        }
        const bool sized = fstat(fd, &st) == 0 && st.st_size % 64 == 16;  // every complete table file has this size
        close(fd);
        if (!sized) {
            report_message("Syzygy: %s has a wrong size (truncated?) and is left out", shown(file).c_str());
            continue;
        }
        ++*(wdl ? wdl_tables : dtz_tables);
    }
    closedir(dir);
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
    largest = 0;
    tables_found = 0;
    ranking_done = false;
    root_ranked = false;
    update_search_men();
    if (path.empty()) return;
    // Folders are separated by colons; only the usable ones are handed on.
    std::string usable;
    int wdl_tables = 0, dtz_tables = 0;
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        const std::string folder = path.substr(start, end - start);
        start = end + 1;
        if (folder.empty() || !scan_folder(folder, &wdl_tables, &dtz_tables)) continue;
        if (!usable.empty()) usable += ':';
        usable += folder;
    }
    install_guard();
    // Fathom cannot release its tables safely once they have been probed
    // (tb_free, or tb_init with no path, crashes then), but a new tb_init
    // replaces them well. So tables that are switched off stay mapped, unused,
    // until the next path with tables replaces them.
    if (usable.empty() || wdl_tables == 0) {
        // nothing to load
    } else if (!tb_init(usable.c_str())) {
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
        report_message("Syzygy: %d tables found (%d with DTZ files), up to %u men", tables_found, dtz_tables, largest);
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
        probe_limit = std::clamp(read_int(value), 0, PROBE_LIMIT_MAX);
        update_search_men();
        ranking_done = false;
    } else if (strcasecmp(name, "Syzygy50MoveRule") == 0) {
        const std::string v = trimmed(value);
        if (strcasecmp(v.c_str(), "true") == 0) use_rule50 = true;
        else if (strcasecmp(v.c_str(), "false") == 0) use_rule50 = false;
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
        if (!rank_of(list[i], &ranks[i])) return count;  // the tables and the generator disagree: trust neither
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
