// quoll_datagen: plays Quoll against itself at a fixed number of nodes a
// move and writes the positions of every game, with the search's score and
// the game's result: as the network's 32-byte records (data/packed_position.h,
// the default) or, with --format text, as text lines (data/positions.h).
//
//   quoll_datagen --games N --out FILE [--nodes 6000] [--workers 4]
//                 [--seed 1] [--random-plies 8] [--openings FILE]
//                 [--opening-limit 150] [--syzygy PATH] [--all]
//                 [--format binary|text]
//
// Each game starts from the standard position (or a random line of the
// openings file: FENs or coordinate moves) followed by random legal plies,
// kept only when the tablebases do not cover it and a short search scores it
// within --opening-limit centipawns. A game ends by the rules of chess, by the
// tablebases once they cover the position, by both sides agreeing on a score
// of 1000 or more for eight plies (a win), on a score within 10 for twenty
// plies after the eightieth ply (a draw), or at 400 plies (a draw).
//
// A position is written when the side to move is not in check, the search's
// best move is neither a capture nor a promotion, the score is no mate, and
// the static evaluation equals the quiescence search's score (the position
// is its own quiescence leaf); --all writes every position, and the records
// carry the flags (in check, capture or promotion best) that let the trainer
// filter. The first record of a game is marked as such; a game none of whose
// positions passes writes its first, so that every game has a record.
//
// A run appends to an existing file: it counts the games already there (the
// records marked as a game's first, or the "# game" lines) and plays the
// next N, so runs of --games 3 and then --games 3 write the file of one run
// of --games 6, and runs with other seeds add to the same data set.
//
// The games run in worker processes, the i-th of the run in worker i mod W;
// each game depends only on the seed and its number, and the output lists
// the games in order, so a seed gives the same file for any number of
// workers.
//
// SIGINT or SIGTERM stops a run cleanly: every worker finishes the game it is
// playing, and the output holds the games up to the first one that no worker
// finished (the file a shorter run would write). A repeated signal makes the
// workers drop their games in play at the next move; the games finished are
// still merged. Only the parent counts the signals (the workers ignore them):
// Ctrl-C, which signals the whole group, counts once; `timeout -s INT`, which
// signals the process and then its group, counts twice.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "args.h"
#include "data/packed_position.h"
#include "data/positions.h"
#include "frontend/game_result.h"
#include "moves/evasion.h"
#include "moves/makemove.h"
#include "moves/movegen.h"
#include "openings.h"
#include "position/position.h"
#include "search/qsearch.h"
#include "search/search.h"
#include "search/searchinfo.h"
#include "search/silent_searcher.h"
#include "search/think.h"
#include "search/tt.h"
#include "search/worker.h"
#include "support/splitmix.h"

#ifdef QUOLL_TABLEBASES
#include <tbprobe.h>
#endif

namespace {

enum class data_format_t { binary, text };

struct datagen_settings_t {
    int64_t games = 0;
    std::string out;
    uint64_t nodes = 6000;
    int workers = 4;
    uint64_t seed = 1;
    int random_plies = 8;
    int opening_limit = 150;
    std::string openings;
    std::string syzygy;
    bool all = false;
    data_format_t format = data_format_t::binary;
};

constexpr int MAX_GAME_PLIES = 400;
constexpr int WIN_SCORE = 1000, WIN_PLIES = 8;
constexpr int DRAW_SCORE = 10, DRAW_PLIES = 20, DRAW_FROM_PLY = 80;
constexpr uint64_t OPENING_NODES = 20000;
constexpr int MAX_WORKERS = 256;

struct counters_t {
    std::atomic<uint64_t> games, positions;
    // SIGINT and SIGTERM the parent received: one stops the workers after
    // their games in play, two at their next move.
    std::atomic<int> stop_signals;
};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler adds to it");

// Shared with the worker processes (an anonymous shared mapping), so that a
// signal to the parent alone reaches them too.
counters_t *shared_counters = nullptr;

// Stays installed for the whole run: a repeated signal must not end the
// parent before it merges the games played.
void on_stop_signal(int) { shared_counters->stop_signals.fetch_add(1); }

std::vector<uint32_t> legal_moves(position_t &pos) {
    move_t list[MAX_MOVES];
    const int count = move_gen(pos, list);
    std::vector<uint32_t> legal;
    for (int i = 0; i < count; ++i)
        if (make_if_legal(pos, move_word(list[i]))) {
            move_undo(pos);
            legal.push_back(move_word(list[i]));
        }
    return legal;
}

// A search of the current position within nodes; the best move (0 for none)
// and its score for the side to move.
uint32_t search_nodes(silent_searcher_t &g, uint64_t nodes, int *score) {
    g.limits.max_nodes = nodes;
    g.control.start(g.limits);
    think_iterations(*g.worker, 50);
    *score = g.worker->si.lines[0].score;
    return move_word(g.worker->si.best_move);
}

// The tablebases' result for white (1, 0.5, 0) or -1 when they do not cover the position.
float tablebase_result(const position_t &board_) {
#ifdef QUOLL_TABLEBASES
    const int men = __builtin_popcountll(board_.occupied_bb());
    if (TB_LARGEST == 0 || men > static_cast<int>(TB_LARGEST) || board_.castle != 0) return -1;
    const unsigned wdl =
        tb_probe_wdl(board_.colour_bb[WHITE], board_.colour_bb[BLACK], board_.type_bb[KING], board_.type_bb[QUEEN],
                     board_.type_bb[ROOK], board_.type_bb[BISHOP], board_.type_bb[KNIGHT], board_.type_bb[PAWN], 0,
                     0, board_.ep != 0 ? static_cast<unsigned>(rsz[board_.ep]) : 0, board_.side == WHITE);
    if (wdl == TB_RESULT_FAILED) return -1;
    const float mover = wdl == TB_WIN ? 1.0f : wdl == TB_LOSS ? 0.0f : 0.5f;
    return board_.side == WHITE ? mover : 1.0f - mover;
#else
    (void)board_;
    return -1;
#endif
}

// Sets up the start of a game on the board; false when this draw of random
// plies gives no playable, balanced start (the caller draws again). A start
// the tablebases cover is refused: its game would have no searched position.
bool set_up_opening(silent_searcher_t &g, const datagen_settings_t &s, const std::vector<Opening> &openings,
                    uint64_t &rng) {
    position_t &pos = g.pos;
    const Opening *o = openings.empty() ? nullptr : &openings[splitmix64(rng) % openings.size()];
    if (!board_from_fen(pos, o && !o->fen.empty() ? o->fen.c_str() : START_FEN)) return false;
    if (o)
        for (const std::string &text : o->moves) {
            move_t m;
            if (!parse_move(pos, text.c_str(), &m) || !make_if_legal(pos, move_word(m))) return false;
        }
    for (int i = 0; i < s.random_plies; ++i) {
        const std::vector<uint32_t> legal = legal_moves(pos);
        if (legal.empty()) return false;
        move_make(pos, legal[splitmix64(rng) % legal.size()]);
    }
    if (legal_moves(pos).empty() || game_result(pos) != game_result_t::none || tablebase_result(pos) >= 0)
        return false;
    // Each game starts from empty tables, so that it depends on its seed alone.
    g.tt.clear();
    g.worker->si.clear();
    int score = 0;
    search_nodes(g, OPENING_NODES, &score);
    return score >= -s.opening_limit && score <= s.opening_limit;
}

// Whether the position is its own quiescence leaf: not in check and no
// capture changes the static score.
bool quiet_position(silent_searcher_t &g) {
    search_worker_t &w = *g.worker;
    if (in_check_noting(w)) return false;
    const uint64_t saved_nodes = w.max_nodes;
    w.max_nodes = 0;
    g.control.stop.store(false);  // the last search ended on its node limit
    const int q = qsearch(w, -INF_SCORE, INF_SCORE);
    w.max_nodes = saved_nodes;
    return q == static_eval(w);
}

struct game_t {
    std::vector<training_position_t> lines;    // --format text
    std::vector<packed_position_t> records;    // the binary format
    float result = 0.5f;
    const char *ending = "";
    int plies = 0;
    bool dropped = false;  // stopped by a repeated signal before its end

    size_t positions() const { return lines.size() + records.size(); }
};

game_t play_game(silent_searcher_t &g, const datagen_settings_t &s, const std::vector<Opening> &openings, int64_t index,
                 const counters_t &counters) {
    position_t &pos = g.pos;
    uint64_t rng = s.seed * 0x2545F4914F6CDD1DULL ^ static_cast<uint64_t>(index) * 0x9E3779B97F4A7C15ULL;
    while (!set_up_opening(g, s, openings, rng)) {
    }

    game_t game;
    packed_position_t first{};
    int win_run = 0, loss_run = 0, draw_run = 0;
    char fen[128];
    for (int ply = 0;; ++ply) {
        if (counters.stop_signals.load() >= 2) {
            game.dropped = true;
            return game;
        }
        const game_result_t rule = game_result(pos);
        if (rule != game_result_t::none) {
            game.result = rule == game_result_t::white_mates ? 1.0f : rule == game_result_t::black_mates ? 0.0f : 0.5f;
            game.ending = rule == game_result_t::white_mates || rule == game_result_t::black_mates ? "checkmate"
                          : rule == game_result_t::stalemate                                         ? "stalemate"
                          : rule == game_result_t::repetition                                        ? "repetition"
                          : rule == game_result_t::fifty_moves                                       ? "fifty moves"
                                                                                                     : "insufficient material";
            break;
        }
        const float tb = tablebase_result(pos);
        if (tb >= 0) {
            game.result = tb;
            game.ending = "tablebases";
            break;
        }
        if (ply >= MAX_GAME_PLIES) {
            game.ending = "move limit";
            break;
        }
        int score = 0;
        const uint32_t best = search_nodes(g, s.nodes, &score);
        if (best == 0) break;  // cannot happen: the rules above end a game without moves
        const int white_score = pos.side == WHITE ? score : -score;
        const bool noisy = (move_flags(best) & (MOVE_CAPTURE | MOVE_EP | MOVE_PROMOTION)) != 0;
        const bool mate = score > MATE_BOUND || score < -MATE_BOUND;
        const bool written = s.all || (!noisy && !mate && quiet_position(g));
        if (s.format == data_format_t::text) {
            if (written) {
                board_to_fen(pos, fen);
                game.lines.push_back({fen, white_score, 0.5f});
            }
        } else if (written || ply == 0) {
            const packed_position_t record = pack_position(pos, score, 0.5f, noisy ? PACKED_NOISY_BEST : 0);
            if (written) game.records.push_back(record);
            if (ply == 0) first = record;
        }
        // Adjudication: both sides see the same large score, or a dead draw.
        win_run = white_score >= WIN_SCORE ? win_run + 1 : 0;
        loss_run = white_score <= -WIN_SCORE ? loss_run + 1 : 0;
        draw_run = ply >= DRAW_FROM_PLY && white_score >= -DRAW_SCORE && white_score <= DRAW_SCORE ? draw_run + 1 : 0;
        if (win_run >= WIN_PLIES || loss_run >= WIN_PLIES) {
            game.result = win_run >= WIN_PLIES ? 1.0f : 0.0f;
            game.ending = "adjudicated win";
            break;
        }
        if (draw_run >= DRAW_PLIES) {
            game.ending = "adjudicated draw";
            break;
        }
        move_make(pos, best);
        game.plies = ply + 1;
    }
    for (training_position_t &p : game.lines) p.result = game.result;
    // Ply 0 is always searched: set_up_opening refuses starts that end at once.
    if (s.format == data_format_t::binary && game.records.empty()) game.records.push_back(first);
    for (packed_position_t &p : game.records) set_packed_result(p, game.result);
    if (!game.records.empty()) game.records[0].flags |= PACKED_GAME_START;
    return game;
}

// A worker's file holds its games in the order played, each a header and the
// bytes that go into the output as they are; the merge takes whole games only.
struct part_game_header_t {
    uint64_t positions;
    uint64_t bytes;
};

std::string part_path(const datagen_settings_t &s, int worker) { return s.out + ".part" + std::to_string(worker); }

std::string game_bytes(const datagen_settings_t &s, const game_t &game, int64_t index) {
    if (s.format == data_format_t::binary)
        return std::string(reinterpret_cast<const char *>(game.records.data()),
                           game.records.size() * sizeof(packed_position_t));
    std::string text;
    for (const training_position_t &p : game.lines) text += training_line(p) + '\n';
    char note[96];
    std::snprintf(note, sizeof note, "# game %lld %s %s, %d plies\n", static_cast<long long>(index),
                  game.result == 1.0f ? "1-0" : game.result == 0.0f ? "0-1" : "1/2-1/2", game.ending, game.plies);
    return text + note;
}

[[noreturn]] void run_worker(const datagen_settings_t &s, const std::vector<Opening> &openings, int64_t first_game,
                             int worker, counters_t *counters) {
    silent_searcher_t searcher;
    if (!searcher.init(16)) {
        std::fprintf(stderr, "quoll_datagen: not enough memory\n");
        std::_Exit(1);
    }

    const std::string part = part_path(s, worker);
    FILE *f = std::fopen(part.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "quoll_datagen: cannot write %s\n", part.c_str());
        std::_Exit(1);
    }
    for (int64_t i = worker; i < s.games && counters->stop_signals.load() == 0; i += s.workers) {
        const game_t game = play_game(searcher, s, openings, first_game + i, *counters);
        if (game.dropped) break;
        const std::string bytes = game_bytes(s, game, first_game + i);
        const part_game_header_t header{game.positions(), bytes.size()};
        std::fwrite(&header, sizeof header, 1, f);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fflush(f);  // whole games on disk, whenever the run ends
        counters->games += 1;
        counters->positions += game.positions();
    }
    const bool written = std::ferror(f) == 0;
    if (std::fclose(f) != 0 || !written) {
        std::fprintf(stderr, "quoll_datagen: cannot write %s\n", part.c_str());
        std::_Exit(1);
    }
    std::_Exit(0);
}

bool write_all(int fd, const char *data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Appends the workers' games to out_fd in the order of the games, up to the
// first game that no worker finished (a stopped run); counts the games and
// positions written.
bool merge(const datagen_settings_t &s, int out_fd, uint64_t *games, uint64_t *positions) {
    std::vector<FILE *> parts;
    for (int w = 0; w < s.workers; ++w) parts.push_back(std::fopen(part_path(s, w).c_str(), "rb"));
    *games = *positions = 0;
    std::string bytes;
    bool ok = true;
    for (int64_t i = 0; i < s.games && ok; ++i) {
        FILE *in = parts[i % s.workers];
        part_game_header_t header;
        if (!in || std::fread(&header, sizeof header, 1, in) != 1) break;
        bytes.resize(header.bytes);
        if (std::fread(bytes.data(), 1, bytes.size(), in) != bytes.size()) break;
        ok = write_all(out_fd, bytes.data(), bytes.size());
        if (!ok) break;
        ++*games;
        *positions += header.positions;
    }
    for (FILE *f : parts)
        if (f) std::fclose(f);
    return ok;
}

// The games an existing output holds, -1 (with the reason said) when it is
// not a data set of whole games in the format asked for.
int64_t games_in_file(const datagen_settings_t &s, int64_t size) {
    FILE *f = std::fopen(s.out.c_str(), "rb");
    if (!f) {
        std::fprintf(stderr, "quoll_datagen: cannot read %s\n", s.out.c_str());
        return -1;
    }
    int64_t games = 0;
    bool whole = true;
    if (s.format == data_format_t::binary) {
        whole = size % static_cast<int64_t>(sizeof(packed_position_t)) == 0;
        std::vector<packed_position_t> records(1 << 15);
        bool first = true;
        unpacked_position_t u;
        size_t n = 0;
        while (whole && (n = read_packed(f, records.data(), records.size())) > 0) {
            // The first record must be a game's first, and every record one a writer makes.
            if (first && !(records[0].flags & PACKED_GAME_START)) whole = false;
            first = false;
            for (size_t i = 0; i < n && whole; ++i) {
                games += (records[i].flags & PACKED_GAME_START) != 0;
                whole = unpack_position(records[i], &u);
            }
        }
    } else {
        // A text set ends with the note of its last game.
        char line[256];
        bool at_line_start = true, last_note = true;
        while (std::fgets(line, sizeof line, f)) {
            if (at_line_start) {
                last_note = std::strncmp(line, "# game ", 7) == 0;
                games += last_note;
            }
            at_line_start = std::strchr(line, '\n') != nullptr;
        }
        whole = last_note && at_line_start;
    }
    const bool read_error = std::ferror(f) != 0;
    std::fclose(f);
    if (read_error || !whole) {
        std::fprintf(stderr, "quoll_datagen: %s is not a %s data set of whole games; not appending to it\n",
                     s.out.c_str(), s.format == data_format_t::binary ? "binary" : "text");
        return -1;
    }
    return games;
}

// The output file, open and locked for the whole run: a second run on the
// same file would count the same games and share the part files.
struct output_t {
    int fd = -1;
    bool existed = false;  // before this run
    int64_t start_size = 0;
    int64_t games = 0;  // held before this run

    // Opens, locks and counts; false (with the reason said) when the run
    // cannot add to the file.
    bool open_for(const datagen_settings_t &s) {
        struct stat before;
        existed = stat(s.out.c_str(), &before) == 0;
        fd = open(s.out.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0) {
            std::fprintf(stderr, "quoll_datagen: cannot write %s\n", s.out.c_str());
            return false;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            std::fprintf(stderr, "quoll_datagen: another run is writing %s\n", s.out.c_str());
            existed = true;  // not this run's to remove
            return false;
        }
        for (int w = 0; w < MAX_WORKERS; ++w)
            if (access(part_path(s, w).c_str(), F_OK) == 0) {
                std::fprintf(stderr, "quoll_datagen: %s is left from a run that failed; not touching it\n",
                             part_path(s, w).c_str());
                return false;
            }
        struct stat now;
        if (fstat(fd, &now) != 0) return false;
        start_size = now.st_size;
        games = start_size == 0 ? 0 : games_in_file(s, start_size);
        return games >= 0;
    }

    // The file as it was before the run; false when it cannot be cut back.
    bool restore() { return ftruncate(fd, start_size) == 0; }

    // A run that fails leaves no file of its own making behind, when empty.
    int give_up(const datagen_settings_t &s) {
        struct stat now;
        if (fd >= 0 && !existed && fstat(fd, &now) == 0 && now.st_size == 0) std::remove(s.out.c_str());
        return 1;
    }
};

[[noreturn]] void usage() {
    std::fprintf(stderr,
                 "usage: quoll_datagen --games N --out FILE [--nodes 6000] [--workers 4] [--seed 1]\n"
                 "                     [--random-plies 8] [--openings FILE] [--opening-limit 150]\n"
                 "                     [--syzygy PATH] [--all] [--format binary|text]\n");
    std::exit(2);
}

}  // namespace

int main(int argc, char **argv) {
    datagen_settings_t s;
    args_t args("quoll_datagen");
    args.number("--games", &s.games, int64_t{1}, INT64_MAX);
    args.text("--out", &s.out);
    args.number("--nodes", &s.nodes, uint64_t{1}, UINT64_MAX);
    args.number("--workers", &s.workers, 1, MAX_WORKERS);
    args.number("--seed", &s.seed, uint64_t{0}, UINT64_MAX);
    args.number("--random-plies", &s.random_plies, 0, INT_MAX);
    args.text("--openings", &s.openings);
    args.number("--opening-limit", &s.opening_limit, 0, INT_MAX);
    args.text("--syzygy", &s.syzygy);
    args.flag("--all", &s.all);
    args.custom("--format", "binary or text", [&s](const std::string &v) {
        if (v != "binary" && v != "text") return false;
        s.format = v == "binary" ? data_format_t::binary : data_format_t::text;
        return true;
    });
    if (!args.parse(argc, argv)) {
        std::fprintf(stderr, "%s\n", args.error().c_str());
        usage();
    }
    if (s.games <= 0 || s.out.empty()) usage();

    std::vector<Opening> openings;
    if (!s.openings.empty()) {
        std::string error;
        if (!read_openings(s.openings, &openings, &error)) {
            std::fprintf(stderr, "quoll_datagen: %s\n", error.c_str());
            return 1;
        }
    }
    if (!s.syzygy.empty()) {
#ifdef QUOLL_TABLEBASES
        if (!tb_init(s.syzygy.c_str()) || TB_LARGEST == 0)
            std::fprintf(stderr, "quoll_datagen: no tablebases in %s, playing without\n", s.syzygy.c_str());
#else
        std::fprintf(stderr, "quoll_datagen: built without tablebases, playing without\n");
#endif
    }

    output_t out;
    if (!out.open_for(s)) return out.give_up(s);
    const int64_t first_game = out.games;
    if (first_game > 0)
        std::fprintf(stderr, "quoll_datagen: %s holds %lld games; playing games %lld to %lld\n", s.out.c_str(),
                     static_cast<long long>(first_game), static_cast<long long>(first_game),
                     static_cast<long long>(first_game + s.games - 1));

    auto *counters = static_cast<counters_t *>(
        mmap(nullptr, sizeof(counters_t), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    if (counters == MAP_FAILED) return out.give_up(s);
    new (counters) counters_t{};
    shared_counters = counters;
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    // The signals wait while the workers are forked, so that a worker never
    // runs the parent's handler: each ignores them before they are let through.
    sigset_t stop_set, old_set;
    sigemptyset(&stop_set);
    sigaddset(&stop_set, SIGINT);
    sigaddset(&stop_set, SIGTERM);
    sigprocmask(SIG_BLOCK, &stop_set, &old_set);
    const pid_t parent = getpid();
    std::fflush(nullptr);
    std::vector<pid_t> pids;
    for (int w = 0; w < s.workers; ++w) {
        const pid_t pid = fork();
        if (pid < 0) {
            counters->stop_signals.store(2);  // the workers forked drop their games; nothing is merged
            break;
        }
        if (pid == 0) {
            std::signal(SIGINT, SIG_IGN);
            std::signal(SIGTERM, SIG_IGN);
            prctl(PR_SET_PDEATHSIG, SIGKILL);  // no orphans playing on when the parent is killed
            if (getppid() != parent) std::_Exit(1);
            sigprocmask(SIG_SETMASK, &old_set, nullptr);
            run_worker(s, openings, first_game, w, counters);
        }
        pids.push_back(pid);
    }
    sigprocmask(SIG_SETMASK, &old_set, nullptr);
    if (pids.size() != static_cast<size_t>(s.workers))
        std::fprintf(stderr, "quoll_datagen: cannot start the workers\n");

    // Progress every ten seconds until the workers are done.
    const auto start = std::chrono::steady_clock::now();
    const auto rate = [&](uint64_t positions) {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return seconds > 0 ? positions / seconds : 0.0;
    };
    int running = static_cast<int>(pids.size()), failed = s.workers - running;
    int status = 0;
    auto last = start;
    while (running > 0) {
        const pid_t done = waitpid(-1, &status, WNOHANG);
        if (done > 0) {
            --running;
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
            continue;
        }
        usleep(100000);
        const auto now = std::chrono::steady_clock::now();
        if (now - last >= std::chrono::seconds(10)) {
            last = now;
            std::fprintf(stderr, "games %llu/%lld, positions %llu, %.0f positions/s\n",
                         static_cast<unsigned long long>(counters->games.load()), static_cast<long long>(s.games),
                         static_cast<unsigned long long>(counters->positions.load()),
                         rate(counters->positions.load()));
        }
    }
    if (failed != 0) {
        std::fprintf(stderr, "quoll_datagen: %d worker(s) failed; their files are kept\n", failed);
        return out.give_up(s);
    }
    uint64_t games = 0, positions = 0;
    if (!merge(s, out.fd, &games, &positions)) {
        // The file goes back to the games it held, and the workers' files stay.
        const bool restored = out.restore();
        std::fprintf(stderr, "quoll_datagen: cannot write %s%s; the workers' files are kept\n", s.out.c_str(),
                     restored ? "" : " (and it could not be cut back to its games before the run)");
        return out.give_up(s);
    }
    const bool stopped = counters->stop_signals.load() != 0;
    if (!stopped && games != static_cast<uint64_t>(s.games)) {
        const bool restored = out.restore();
        std::fprintf(stderr, "quoll_datagen: the workers' files hold %llu of the %lld games; they are kept%s\n",
                     static_cast<unsigned long long>(games), static_cast<long long>(s.games),
                     restored ? "" : ", and the output could not be cut back to its games before the run");
        return out.give_up(s);
    }
    if (fsync(out.fd) != 0 || close(out.fd) != 0) {
        std::fprintf(stderr, "quoll_datagen: cannot write %s; the workers' files are kept\n", s.out.c_str());
        return 1;
    }
    for (int w = 0; w < s.workers; ++w) std::remove(part_path(s, w).c_str());
    if (stopped)
        std::fprintf(stderr, "quoll_datagen: stopped; %s holds the first %llu games, %llu of them from this run (%llu were played)\n",
                     s.out.c_str(), static_cast<unsigned long long>(first_game + games),
                     static_cast<unsigned long long>(games), static_cast<unsigned long long>(counters->games.load()));
    std::fprintf(stderr, "games %llu, positions %llu in %.0f s, %.0f positions/s\n",
                 static_cast<unsigned long long>(games), static_cast<unsigned long long>(positions),
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), rate(positions));
    return 0;
}
