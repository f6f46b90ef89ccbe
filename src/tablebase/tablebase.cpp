#include "tablebase/tablebase.h"

#include <cstdio>

#include "search/report.h"
#include "search/search.h"
#include "support/message.h"
#include "search/searchinfo.h"
#include "search/worker.h"

bool tb_loaded(const tablebases_t *tb) { return tb != nullptr && tb->largest > 0; }

int tb_shown_score(const search_worker_t &w, int v) {
    return w.tb_root_ranked && v <= MATE_BOUND && v >= -MATE_BOUND ? w.tb_root_score : v;
}

#ifndef QUOLL_TABLEBASES

// Built without Fathom: no tables, no options, no answers.
tablebases_t::~tablebases_t() = default;
bool tb_supported() { return false; }
void tb_set_path(tablebases_t &, transposition_table_t &, protocol_t, const char *) {}
void tb_set_probe_depth(tablebases_t &, int32_t) {}
void tb_set_probe_limit(tablebases_t &, transposition_table_t &, int32_t) {}
void tb_set_rule50(tablebases_t &, transposition_table_t &, bool) {}
void tb_console_command(tablebases_t &, transposition_table_t &, const char *) {
    std::printf("this build has no tablebase support\n");
}
void tb_rank_root(search_worker_t &, tb_root_t &root) { root = tb_root_t{}; }
int tb_filter_root(search_worker_t &w, move_t *, int count, int *) {
    w.tb_root_ranked = false;
    return count;
}
int tb_root_rank(const search_worker_t &, uint32_t) { return 0; }
int tb_line_score(const search_worker_t &, uint32_t, int v) { return v; }
const char *tb_take_failure(tablebases_t *) { return nullptr; }
bool tb_probe_search_at(search_worker_t &, int, int *) { return false; }
void tb_print_eval(tablebases_t &, const position_t &) {}
bool tb_run_guarded(void (*body)()) {
    body();
    return true;
}

#else

#include <dirent.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <tbprobe.h>

#include "tablebase/tablebase_file.h"
#include "search/tt.h"
#include "support/text.h"

namespace {

void update_search_men(tablebases_t &tb) {
    tb.search_men.store(tb.largest == 0 ? 0 : std::min(static_cast<int>(tb.largest), tb.probe_limit));
}

int men_on_board(const position_t &pos) {
    return 2 + pos.pawn_count + pos.piece_count[WHITE] + pos.piece_count[BLACK];
}

// The position as Fathom takes it: one 64-bit set per colour and per piece
// type, bit rank * 8 + file, made from the pawn bitboards and piece lists.
struct tb_position_t {
    uint64_t white, black, kings, queens, rooks, bishops, knights, pawns;
    unsigned ep;
    bool white_to_move;
};

tb_position_t tb_position(const position_t &pos) {
    tb_position_t p{};
    p.white = pos.pawn_bb[WHITE];
    p.black = pos.pawn_bb[BLACK];
    p.pawns = p.white | p.black;
    uint64_t *const of_type[7] = {nullptr, nullptr, &p.knights, &p.bishops, &p.rooks, &p.queens, &p.kings};
    for (int colour = WHITE; colour <= BLACK; ++colour) {
        uint64_t &own = colour == WHITE ? p.white : p.black;
        for (int type = KNIGHT; type <= KING; ++type)
            for (int sq : pos.pieces_of(make_code(colour, type))) {
                const uint64_t bit = uint64_t{1} << rsz[sq];
                own |= bit;
                *of_type[type] |= bit;
            }
    }
    p.ep = pos.ep != 0 ? static_cast<unsigned>(rsz[pos.ep]) : 0;
    p.white_to_move = pos.side == WHITE;
    return p;
}

// Fathom maps the table files and trusts their contents. They are checked
// when they are loaded, but a file may still be cut or changed afterwards: a
// probe then reads past the end of its mapping (SIGBUS or SIGSEGV), or
// recurses until the stack runs out (SIGSEGV). While a probe runs, such a
// fault leads back to the probe's caller, and the tables are switched off.
// The handler runs on a stack of its own, since an overflow leaves no room
// on the program's. The signal handlers belong to the whole program; the
// jump back, the mark of a running probe and the handler's stack belong to
// each thread that probes (a fault is delivered to the thread that caused it).
thread_local sigjmp_buf probe_escape;
thread_local volatile sig_atomic_t probing = 0;
struct sigaction previous_bus, previous_segv;
std::once_flag guard_installed;

// The handler's stack of one thread, made at its first probe and given up
// when the thread ends.
struct fault_stack_t {
    void *memory = nullptr;
    ~fault_stack_t() {
        if (memory == nullptr) return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        std::free(memory);
    }
};
thread_local fault_stack_t fault_stack;
constexpr std::size_t FAULT_STACK_BYTES = 64 * 1024;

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
    std::call_once(guard_installed, [] {
        struct sigaction action {};
        action.sa_sigaction = on_fault;
        // No blocking during the handler: the jump out of it must leave both
        // signals deliverable without saving the signal mask at every probe.
        action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        sigaction(SIGBUS, &action, &previous_bus);
        sigaction(SIGSEGV, &action, &previous_segv);
    });
    if (fault_stack.memory != nullptr) return;
    // A stack set up before (by a sanitizer runtime, say) stays: its owner may release it.
    stack_t current {};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) return;
    fault_stack.memory = std::malloc(FAULT_STACK_BYTES);
    if (fault_stack.memory == nullptr) return;
    stack_t own {};
    own.ss_sp = fault_stack.memory;
    own.ss_size = FAULT_STACK_BYTES;
    sigaltstack(&own, nullptr);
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

// A file failed during a probe: no thread probes any more, and the message
// comes from the main worker (tb_report_failure) or, outside a search, at once.
void tables_failed(tablebases_t &tb) {
    tb.search_men.store(0);
    tb.failure_unreported.store(true);
}

unsigned probe_wdl(tablebases_t &tb, const tb_position_t &p) {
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
    tables_failed(tb);
    return TB_RESULT_FAILED;
}

unsigned probe_root(tablebases_t &tb, const tb_position_t &p, unsigned fifty, unsigned *results) {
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
    tables_failed(tb);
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

int score_of_rank(const tablebases_t &tb, int rank) {
    const int bound = tb.rule50 ? RANK_FIFTY_BOUND : 1;
    return rank >= bound ? TB_WIN_SCORE : rank <= -bound ? -TB_WIN_SCORE : 0;
}

// Whether a position has occurred twice since the last capture or pawn move
// of the game, the root included.
bool repeated_since_zeroing(const position_t &pos) {
    uint64_t keys[HIST_SIZE + 1];
    int n = 0;
    keys[n++] = pos.hash_key;
    for (int i = pos.hist_count - 1; i >= 0; --i) {
        const hist_t &h = pos.hs[i];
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

static_assert(TB_MAX_MOVES <= MAX_MOVES, "the ranking holds every move the tables give");

// The rank of a move of the engine's list; false when the tables gave none.
bool rank_of(const tb_root_t &root, uint32_t move, int *rank) {
    const int from = move_from(move), to = move_to(move);
    const uint8_t type = static_cast<uint8_t>(piece_type(move_promotion(move)));
    for (int i = 0; i < root.count; ++i)
        if (root.moves[i].from == from && root.moves[i].to == to && root.moves[i].promotion_type == type) {
            *rank = root.moves[i].rank;
            return true;
        }
    return false;
}

// The worker's root is the one its search ranked.
const tb_root_t *ranked_root(const search_worker_t &w) {
    return w.tb_root_ranked && w.tb_root != nullptr && w.tb_root->key == w.pos.hash_key ? w.tb_root : nullptr;
}

// ---- Loading ----

// Long names are shortened in messages so that an info line stays readable.
std::string shown(const std::string &name) {
    return name.size() <= 120 ? name : name.substr(0, 60) + "..." + name.substr(name.size() - 40);
}

// The table files of a path that passed their check, by name: of a name
// found in several folders, the first good copy in the order of the path.
using handed_file_t = tablebases_t::handed_file_t;
using table_files_t = std::map<std::string, handed_file_t>;

// The file at path as it is now: which file it is, its length and the time
// of its last change (which no program can set back).
handed_file_t file_as_now(const std::string &path) {
    handed_file_t f;
    f.path = path;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return f;
    f.device = static_cast<uint64_t>(st.st_dev);
    f.inode = static_cast<uint64_t>(st.st_ino);
    f.size = static_cast<uint64_t>(st.st_size);
    f.change_ns = static_cast<uint64_t>(st.st_ctim.tv_sec) * 1000000000u + static_cast<uint64_t>(st.st_ctim.tv_nsec);
    return f;
}

bool same_file(const handed_file_t &a, const handed_file_t &b) {
    return a.device == b.device && a.inode == b.inode && a.size == b.size && a.change_ns == b.change_ns;
}

// Checks the table files of one folder, adds the good ones to files and
// reports the others; false when the folder itself cannot be used.
bool scan_folder(protocol_t protocol, const std::string &folder, table_files_t &files, bool *left_out) {
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0) {
        report_message(protocol, "Syzygy: %s: %s", shown(folder).c_str(), std::strerror(errno));
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        report_message(protocol, "Syzygy: %s is not a folder", shown(folder).c_str());
        return false;
    }
    DIR *dir = opendir(folder.c_str());
    if (dir == nullptr) {
        report_message(protocol, "Syzygy: %s cannot be read: %s", shown(folder).c_str(), std::strerror(errno));
        return false;
    }
    while (const dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (!tb_is_table_name(name, ".rtbw") && !tb_is_table_name(name, ".rtbz")) continue;
        const std::string file = folder + "/" + name;
        const tb_file_check_t check = tb_check_table_file(file, name);
        if (check.verdict == tb_file_verdict_t::unreadable) {
            report_message(protocol, "Syzygy: %s cannot be read (%s) and is left out", shown(file).c_str(),
                           check.reason.c_str());
        } else if (check.verdict == tb_file_verdict_t::damaged) {
            report_message(protocol, "Syzygy: %s is damaged and left out: %s", shown(file).c_str(),
                           check.reason.c_str());
        } else if (check.verdict == tb_file_verdict_t::misnamed) {
            report_message(protocol, "Syzygy: %s does not match its name (%s) and is left out", shown(file).c_str(),
                           check.reason.c_str());
        } else {
            if (files.count(name) == 0) files.emplace(name, file_as_now(file));  // a copy in an earlier folder stays
            continue;
        }
        *left_out = true;
    }
    closedir(dir);
    return true;
}

// Fathom maps the files it is given and trusts every byte of them, so a file
// cut or overwritten after its check would make it read garbage: loop
// forever, fail an assertion or end the program. The smallest tables, up to
// COPY_MB megabytes in all (QUOLL_SYZYGY_MEMORY_MB sets another amount), are
// therefore read into sealed copies in memory, checked once more there, and
// Fathom reads those. The larger files are compared with what was checked
// whenever a search starts.
constexpr uint64_t COPY_MB = 64;
constexpr std::size_t MAX_COPIES = 256;  // each copy keeps a descriptor open

uint64_t copy_budget() {
    const char *text = std::getenv("QUOLL_SYZYGY_MEMORY_MB");
    if (text == nullptr || *text < '0' || *text > '9') return COPY_MB << 20;
    char *end = nullptr;
    const unsigned long long mb = std::strtoull(text, &end, 10);
    return *end != '\0' || mb > (uint64_t{1} << 40) ? COPY_MB << 20 : static_cast<uint64_t>(mb) << 20;
}

// Copies the smallest of files into memory within the budget; a copy that
// fails its check (the file changed since it was checked) is left out.
// Returns whether one was.
bool copy_into_memory(protocol_t protocol, table_files_t &files) {
    // Fathom opens a copy through its descriptor's name under /proc/self/fd.
    if (access("/proc/self/fd", X_OK) != 0) return false;
    std::vector<std::pair<uint64_t, std::string>> by_size;
    for (const auto &[name, file] : files) by_size.emplace_back(file.size, name);
    std::sort(by_size.begin(), by_size.end());
    const uint64_t budget = copy_budget();
    uint64_t used = 0;
    std::size_t copies = 0;
    bool left_out = false;
    for (const auto &[size, name] : by_size) {
        if (copies == MAX_COPIES || size > budget - used) break;
        handed_file_t &file = files[name];
        const int fd = tb_sealed_copy(file.path);
        if (fd < 0) continue;  // the file itself serves
        if (tb_check_table_fd(fd, name).verdict != tb_file_verdict_t::good) {
            close(fd);
            report_message(protocol, "Syzygy: %s changed while it was read and is left out", shown(file.path).c_str());
            files.erase(name);
            left_out = true;
            continue;
        }
        file.memory_fd = fd;
        used += size;
        ++copies;
    }
    return left_out;
}

// Fathom opens the files of its folders by name. When a file of the path is
// left out or copied into memory, it is given a folder of its own instead,
// holding links to the good files and the copies alone; the folder and the
// copies go when the tables are replaced and when the engine ends.
void remove_link_folder(tablebases_t &tb) {
    if (tb.link_folder.empty()) return;
    for (const auto &entry : tb.handed) unlink((tb.link_folder + "/" + entry.first).c_str());
    rmdir(tb.link_folder.c_str());
    tb.link_folder.clear();
}

void release_files(tablebases_t &tb) {
    remove_link_folder(tb);
    for (const auto &entry : tb.handed)
        if (entry.second.memory_fd >= 0) close(entry.second.memory_fd);
    tb.handed.clear();
}

// Makes the folder of links to the handed files; false, with a message, when it cannot be made.
bool make_link_folder(tablebases_t &tb, protocol_t protocol) {
    const char *tmp = std::getenv("TMPDIR");
    const std::string base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    std::string folder = base + "/quoll-syzygy-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) {
        report_message(protocol, "Syzygy: no folder for the good tables can be made in %s: %s", shown(base).c_str(),
                       std::strerror(errno));
        return false;
    }
    tb.link_folder = folder;
    for (const auto &[name, file] : tb.handed) {
        char *resolved = file.memory_fd >= 0 ? nullptr : realpath(file.path.c_str(), nullptr);
        const std::string target =
            file.memory_fd >= 0 ? "/proc/self/fd/" + std::to_string(file.memory_fd) : resolved != nullptr ? resolved : "";
        std::free(resolved);
        if (target.empty() || symlink(target.c_str(), (tb.link_folder + "/" + name).c_str()) != 0) {
            report_message(protocol, "Syzygy: %s cannot be linked in %s: %s", shown(file.path).c_str(),
                           tb.link_folder.c_str(), std::strerror(errno));
            remove_link_folder(tb);
            return false;
        }
    }
    return true;
}

// Whether every file that Fathom reads from disk is still the one checked;
// the first that is not turns the tables off, with the message to say so.
bool files_unchanged(tablebases_t &tb, std::string &message) {
    for (const auto &[name, file] : tb.handed) {
        if (file.memory_fd >= 0 || same_file(file_as_now(file.path), file)) continue;
        tb.largest = 0;
        update_search_men(tb);
        message = "Syzygy: " + shown(file.path) + " has changed since it was checked; tablebases are off";
        return false;
    }
    return true;
}

std::string trimmed(const char *text) {
    std::string s = skip_space(text);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.pop_back();
    return s;
}

void load_tables(tablebases_t &tb, transposition_table_t &tt, protocol_t protocol, const char *value) {
    std::string path = trimmed(value);
    if (path == "<empty>") path.clear();
    tb.path = path;
    // The table holds scores the old tables gave; without them, or with
    // others, the engine answers as a fresh one.
    tt.clear();
    tb.largest = 0;
    tb.tables_found = 0;
    tb.failure_unreported.store(false);
    update_search_men(tb);
    release_files(tb);  // nothing probes the old tables any more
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
        if (scan_folder(protocol, folder, files, &left_out)) usable.push_back(folder);
    }
    left_out |= copy_into_memory(protocol, files);
    // A DTZ file serves only beside the win/draw/loss file of its table.
    int wdl_tables = 0, dtz_tables = 0;
    for (const auto &entry : files) {
        const std::string &name = entry.first;
        if (name.compare(name.size() - 5, 5, ".rtbw") != 0) continue;
        ++wdl_tables;
        dtz_tables += files.count(name.substr(0, name.size() - 5) + ".rtbz") != 0;
    }
    bool copied = false;
    for (auto &entry : files) {
        copied |= entry.second.memory_fd >= 0;
        tb.handed.push_back(std::move(entry));
    }
    bool linked = left_out || copied;
    if (wdl_tables > 0 && linked && !make_link_folder(tb, protocol) && !left_out) {
        // The copies cannot be handed on without the folder: Fathom reads the files.
        for (auto &entry : tb.handed) {
            if (entry.second.memory_fd >= 0) close(entry.second.memory_fd);
            entry.second.memory_fd = -1;
        }
        linked = false;
    }
    std::string handed;
    if (wdl_tables > 0 && (!linked || !tb.link_folder.empty())) {
        handed = linked ? tb.link_folder : usable[0];
        for (std::size_t i = 1; !linked && i < usable.size(); ++i) handed += ":" + usable[i];
    }
    install_guard();
    // Fathom cannot release its tables safely once they have been probed
    // (tb_free, or tb_init with no path, crashes then), but a new tb_init
    // replaces them well. So tables that are switched off stay mapped, unused,
    // until the next path with tables replaces them.
    if (handed.empty()) {
        release_files(tb);  // nothing to load
    } else if (!tb_init(handed.c_str())) {
        release_files(tb);
        report_message(protocol, "Syzygy: the tables of %s could not be loaded", shown(path).c_str());
        return;
    } else {
        tb.largest = TB_LARGEST;
    }
    tb.tables_found = tb.largest > 0 ? wdl_tables : 0;
    update_search_men(tb);
    if (tb.tables_found == 0)
        report_message(protocol, "Syzygy: 0 tables found in %s", shown(path).c_str());
    else
        report_message(protocol, "Syzygy: %d table%s found, %d of them with a DTZ file, up to %u men", tb.tables_found,
                       tb.tables_found == 1 ? "" : "s", dtz_tables, tb.largest);
}

}  // namespace

tablebases_t::~tablebases_t() { release_files(*this); }

bool tb_supported() { return true; }

void tb_set_path(tablebases_t &tb, transposition_table_t &tt, protocol_t protocol, const char *path) {
    load_tables(tb, tt, protocol, path);
}

void tb_set_probe_depth(tablebases_t &tb, int32_t plies) { tb.probe_depth = plies; }

void tb_set_probe_limit(tablebases_t &tb, transposition_table_t &tt, int32_t men) {
    if (men != tb.probe_limit) tt.clear();  // the table holds what the other limit probed
    tb.probe_limit = men;
    update_search_men(tb);
}

void tb_set_rule50(tablebases_t &tb, transposition_table_t &tt, bool on) {
    if (on != tb.rule50) tt.clear();  // the rule turns some results into draws
    tb.rule50 = on;
}

void tb_console_command(tablebases_t &tb, transposition_table_t &tt, const char *args) {
    const std::string arg = trimmed(args);
    if (arg.empty()) {
        if (tb.largest == 0) report_message(protocol_t::console, "Syzygy: no tables loaded");
        else report_message(protocol_t::console, "Syzygy: %d tables loaded from %s", tb.tables_found,
                            shown(tb.path).c_str());
    } else {
        load_tables(tb, tt, protocol_t::console, arg == "off" ? "" : arg.c_str());
        if (arg == "off") report_message(protocol_t::console, "Syzygy: tablebases off");
    }
}

const char *tb_take_failure(tablebases_t *tb) {
    if (tb == nullptr || !tb->failure_unreported.exchange(false)) return nullptr;
    tb->largest = 0;
    update_search_men(*tb);
    return "Syzygy: a table file could not be read; tablebases are off";
}

void tb_rank_root(search_worker_t &w, tb_root_t &root) {
    root.ok = false;
    root.count = 0;
    const position_t &pos = w.pos;
    root.key = pos.hash_key;
    tablebases_t *tb = w.options->tablebases;
    if (std::string changed; tb != nullptr && tb->largest > 0 && !files_unchanged(*tb, changed)) {
        w.tb_men = 0;
        report_info(w, changed.c_str());
    }
    if (tb == nullptr || w.tb_men == 0 || pos.castle != 0 || men_on_board(pos) > w.tb_men) return;
    unsigned results[TB_MAX_MOVES];
    const int fifty = pos.fifty;
    const bool repeated = repeated_since_zeroing(pos);
    const unsigned result = probe_root(*tb, tb_position(pos), static_cast<unsigned>(fifty), results);
    if (const char *failure = tb_take_failure(tb)) report_info(w, failure);
    if (!is_move_result(result)) return;
    for (int i = 0; i < TB_MAX_MOVES && results[i] != TB_RESULT_FAILED; ++i) {
        const unsigned r = results[i];
        const unsigned wdl = TB_GET_WDL(r);
        const int dtz = static_cast<int>(TB_GET_DTZ(r));
        const int v = wdl > TB_DRAW ? dtz : wdl < TB_DRAW ? -dtz : 0;
        const unsigned promotes = TB_GET_PROMOTES(r);
        root.moves[root.count++] = tb_root_t::ranked_move_t{static_cast<uint8_t>(rsu[TB_GET_FROM(r)]),
                                                            static_cast<uint8_t>(rsu[TB_GET_TO(r)]),
                                                            promotes < 5 ? promotion_type_of[promotes] : uint8_t{0xFF},
                                                            root_rank(v, fifty, repeated)};
    }
    w.si.tb_hits += static_cast<uint64_t>(root.count);
    root.ok = true;
}

int tb_filter_root(search_worker_t &w, move_t *list, int count, int *score) {
    w.tb_root_ranked = false;
    const tb_root_t *root = w.tb_root;
    if (root == nullptr || !root->ok || root->key != w.pos.hash_key || count == 0) return count;

    int ranks[MAX_MOVES];
    int best = -RANK_CERTAIN - 1;
    for (int i = 0; i < count; ++i) {
        if (!rank_of(*root, move_word(list[i]), &ranks[i])) return count;  // the tables and the generator disagree: trust neither
        best = std::max(best, ranks[i]);
    }
    int kept = 0;
    for (int i = 0; i < count; ++i)
        if (ranks[i] == best) list[kept++] = list[i];

    // The hash move must not bring back a move the tables reject.
    const uint32_t best_move = move_word(w.si.best_move);
    bool best_kept = false;
    for (int i = 0; i < kept; ++i) best_kept |= move_word(list[i]) == best_move;
    if (!best_kept) {
        w.si.best_move = list[0];
        w.si.best_move.score = 0;
    }
    w.tb_root_ranked = true;
    w.tb_root_score = score_of_rank(*w.options->tablebases, best);
    if (score != nullptr) *score = w.tb_root_score;
    return kept;
}

int tb_root_rank(const search_worker_t &w, uint32_t move) {
    int rank = 0;
    const tb_root_t *root = ranked_root(w);
    if (root == nullptr || !rank_of(*root, move, &rank)) return 0;
    return rank;
}

int tb_line_score(const search_worker_t &w, uint32_t move, int v) {
    int rank = 0;
    const tb_root_t *root = ranked_root(w);
    if (root == nullptr || !rank_of(*root, move, &rank) || v > MATE_BOUND || v < -MATE_BOUND) return v;
    return score_of_rank(*w.options->tablebases, rank);
}

bool tb_probe_search_at(search_worker_t &w, int depth, int *value) {
    const position_t &pos = w.pos;
    tablebases_t &tb = *w.options->tablebases;
    if (depth < tb.probe_depth * ONE_PLY || pos.castle != 0 || men_on_board(pos) > w.tb_men) return false;
    // Once a file has failed in another thread's probe, this one probes no more either.
    w.tb_men = tb.search_men.load(std::memory_order_relaxed);
    if (w.tb_men == 0) return false;
    const unsigned r = probe_wdl(tb, tb_position(pos));
    if (r == TB_RESULT_FAILED) return false;
    ++w.si.tb_hits;
    const int win = TB_WIN_SCORE - pos.ply;
    switch (r) {
        case TB_WIN: *value = win; break;
        case TB_CURSED_WIN: *value = tb.rule50 ? 0 : win; break;
        case TB_BLESSED_LOSS: *value = tb.rule50 ? 0 : -win; break;
        case TB_LOSS: *value = -win; break;
        default: *value = 0; break;
    }
    return true;
}

bool tb_run_guarded(void (*body)()) {
    return guarded([](void *context) { (*static_cast<void (**)()>(context))(); }, &body);
}

void tb_print_eval(tablebases_t &tb, const position_t &pos) {
    if (tb.largest == 0) return;
    if (std::string changed; !files_unchanged(tb, changed)) {
        report_message(protocol_t::console, "%s", changed.c_str());
        return;
    }
    if (pos.castle != 0 || men_on_board(pos) > static_cast<int>(tb.largest)) return;
    const unsigned r = probe_root(tb, tb_position(pos), tb.rule50 ? static_cast<unsigned>(pos.fifty) : 0, nullptr);
    if (const char *failure = tb_take_failure(&tb)) report_message(protocol_t::console, "%s", failure);
    if (r == TB_RESULT_FAILED) return;
    const char *result = "draw";
    if (r == TB_RESULT_CHECKMATE) {
        result = "loss";
    } else if (r != TB_RESULT_STALEMATE) {
        switch (TB_GET_WDL(r)) {
            case TB_WIN: result = "win"; break;
            case TB_CURSED_WIN: result = tb.rule50 ? "draw" : "win"; break;
            case TB_BLESSED_LOSS: result = tb.rule50 ? "draw" : "loss"; break;
            case TB_LOSS: result = "loss"; break;
            default: break;
        }
    }
    std::printf("tablebase: %s, DTZ %u\n", result, is_move_result(r) ? TB_GET_DTZ(r) : 0u);
}

#endif
