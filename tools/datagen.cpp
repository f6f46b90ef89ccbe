// quoll_datagen: plays Quoll against itself at a fixed number of nodes a
// move and writes the quiet positions of every game, with the search's score
// and the game's result, for the evaluation tuner (format in positions.h).
//
//   quoll_datagen --games N --out FILE [--nodes 6000] [--workers 4]
//                 [--seed 1] [--random-plies 8] [--openings FILE]
//                 [--opening-limit 150] [--syzygy PATH] [--all]
//
// Each game starts from the standard position (or a random line of the
// openings file: FENs or coordinate moves) followed by random legal plies,
// kept only when a short search scores it within --opening-limit
// centipawns. A game ends by the rules of chess, by the tablebases once they
// cover the position, by both sides agreeing on a score of 1000 or more for
// eight plies (a win), on a score within 10 for twenty plies after the
// eightieth ply (a draw), or at 400 plies (a draw).
//
// A position is written when the side to move is not in check, the search's
// best move is neither a capture nor a promotion, the score is no mate, and
// the static evaluation equals the quiescence search's score (the position
// is its own quiescence leaf); --all writes every position.
//
// The games run in worker processes, game g in worker g mod W; each game depends only on the seed and g, and
// the output lists the games in order, so a seed gives the same file for any
// number of workers.
//
// SIGINT or SIGTERM stops a run cleanly: every worker finishes the game it is
// playing, and the output holds games 0 to N-1 for the first game N that no
// worker finished (the file a run of --games N would write). A second signal
// ends the run at once, as it would have without the handler.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "eval/eval.h"
#include "frontend/game_result.h"
#include "moves/evasion.h"
#include "moves/makemove.h"
#include "moves/movegen.h"
#include "openings.h"
#include "position/position.h"
#include "positions.h"
#include "search/qsearch.h"
#include "search/search.h"
#include "search/searchinfo.h"
#include "search/think.h"
#include "search/tt.h"
#include "search/worker.h"

#ifdef QUOLL_TABLEBASES
#include <tbprobe.h>
#endif

namespace {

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
};

constexpr int MAX_GAME_PLIES = 400;
constexpr int WIN_SCORE = 1000, WIN_PLIES = 8;
constexpr int DRAW_SCORE = 10, DRAW_PLIES = 20, DRAW_FROM_PLY = 80;
constexpr uint64_t OPENING_NODES = 20000;

struct counters_t {
    std::atomic<uint64_t> games, positions;
    std::atomic<bool> stop;  // set by the signal handler, read by the workers between games
};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler stores into it");

// Shared with the worker processes (an anonymous shared mapping), so that a
// signal to the parent alone reaches them too.
counters_t *shared_counters = nullptr;

void on_stop_signal(int) {
    shared_counters->stop.store(true);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

// A worker process's search: its table, its worker (whose position is the
// game), and the limits and options of silent node-limited searches.
struct searcher_t {
    transposition_table_t tt;
    std::unique_ptr<search_worker_t> worker = std::make_unique<search_worker_t>();
    search_control_t control;
    search_limits_t limits;
    search_options_t options;
    position_t &pos = worker->pos;

    bool init() {
        limits.infinite = true;
        options.silent = true;
        worker_bind(*worker, &tt, &control, &limits, &options);
        return tt.resize(16) && worker_new_game(*worker);
    }
};

uint64_t splitmix(uint64_t &state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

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
uint32_t search_nodes(searcher_t &g, uint64_t nodes, int *score) {
    g.limits.max_nodes = nodes;
    g.control.start(g.limits);
    think_iterations(*g.worker, 50);
    *score = g.worker->si.lines[0].score;
    return move_word(g.worker->si.best_move);
}

// Sets up the start of game g on the board; false when this draw of random
// plies gives no playable, balanced start (the caller draws again).
bool set_up_opening(searcher_t &g, const datagen_settings_t &s, const std::vector<Opening> &openings,
                    uint64_t &rng) {
    position_t &pos = g.pos;
    const Opening *o = openings.empty() ? nullptr : &openings[splitmix(rng) % openings.size()];
    if (!board_from_fen(pos, o && !o->fen.empty() ? o->fen.c_str() : START_FEN)) return false;
    if (o)
        for (const std::string &text : o->moves) {
            move_t m;
            if (!parse_move(pos, text.c_str(), &m) || !make_if_legal(pos, move_word(m))) return false;
        }
    for (int i = 0; i < s.random_plies; ++i) {
        const std::vector<uint32_t> legal = legal_moves(pos);
        if (legal.empty()) return false;
        move_make(pos, legal[splitmix(rng) % legal.size()]);
    }
    if (legal_moves(pos).empty() || game_result(pos) != game_result_t::none) return false;
    // Each game starts from empty tables, so that it depends on its seed alone.
    g.tt.clear();
    g.worker->si.clear();
    int score = 0;
    search_nodes(g, OPENING_NODES, &score);
    return score >= -s.opening_limit && score <= s.opening_limit;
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

// Whether the position is its own quiescence leaf: not in check and no
// capture changes the static score.
bool quiet_position(searcher_t &g) {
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
    std::vector<training_position_t> positions;
    float result = 0.5f;
    const char *ending = "";
    int plies = 0;
};

game_t play_game(searcher_t &g, const datagen_settings_t &s, const std::vector<Opening> &openings, int64_t index) {
    position_t &pos = g.pos;
    uint64_t rng = s.seed * 0x2545F4914F6CDD1DULL ^ static_cast<uint64_t>(index) * 0x9E3779B97F4A7C15ULL;
    while (!set_up_opening(g, s, openings, rng)) {
    }

    game_t game;
    int win_run = 0, loss_run = 0, draw_run = 0;
    char fen[128];
    for (int ply = 0;; ++ply) {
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
        if (s.all || (!noisy && !mate && quiet_position(g))) {
            board_to_fen(pos, fen);
            game.positions.push_back({fen, white_score, 0.5f});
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
    for (training_position_t &p : game.positions) p.result = game.result;
    return game;
}

void run_worker(const datagen_settings_t &s, const std::vector<Opening> &openings, int worker, counters_t *counters) {
    searcher_t searcher;
    if (!searcher.init()) {
        std::fprintf(stderr, "quoll_datagen: not enough memory\n");
        std::_Exit(1);
    }

    const std::string part = s.out + ".part" + std::to_string(worker);
    FILE *f = std::fopen(part.c_str(), "w");
    if (!f) {
        std::fprintf(stderr, "quoll_datagen: cannot write %s\n", part.c_str());
        std::_Exit(1);
    }
    for (int64_t g = worker; g < s.games && !counters->stop.load(); g += s.workers) {
        const game_t game = play_game(searcher, s, openings, g);
        for (const training_position_t &p : game.positions) std::fprintf(f, "%s\n", training_line(p).c_str());
        std::fprintf(f, "# game %lld %s %s, %d plies\n", static_cast<long long>(g),
                     game.result == 1.0f ? "1-0" : game.result == 0.0f ? "0-1" : "1/2-1/2", game.ending, game.plies);
        counters->games += 1;
        counters->positions += game.positions.size();
    }
    const bool written = std::ferror(f) == 0;
    if (std::fclose(f) != 0 || !written) {
        std::fprintf(stderr, "quoll_datagen: cannot write %s\n", part.c_str());
        std::_Exit(1);
    }
    std::_Exit(0);
}

// Concatenates the workers' files game by game, in the order of the games,
// up to the first game that no worker finished (a stopped run); counts the
// games and positions written.
bool merge(const datagen_settings_t &s, uint64_t *games, uint64_t *positions) {
    std::vector<std::ifstream> parts;
    for (int w = 0; w < s.workers; ++w) parts.emplace_back(s.out + ".part" + std::to_string(w));
    std::ofstream out(s.out);
    if (!out) return false;
    std::string line, game;
    *games = *positions = 0;
    uint64_t game_positions = 0;
    for (int64_t g = 0; g < s.games; ++g) {
        std::ifstream &in = parts[g % s.workers];
        game.clear();
        game_positions = 0;
        bool complete = false;
        while (!complete && std::getline(in, line)) {
            game += line;
            game += '\n';
            complete = line.rfind("# game ", 0) == 0;
            if (!complete) ++game_positions;
        }
        if (!complete) break;
        out << game;
        ++*games;
        *positions += game_positions;
    }
    out.flush();
    return static_cast<bool>(out);
}

[[noreturn]] void usage() {
    std::fprintf(stderr,
                 "usage: quoll_datagen --games N --out FILE [--nodes 6000] [--workers 4] [--seed 1]\n"
                 "                     [--random-plies 8] [--openings FILE] [--opening-limit 150]\n"
                 "                     [--syzygy PATH] [--all]\n");
    std::exit(2);
}

}  // namespace

int main(int argc, char **argv) {
    datagen_settings_t s;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage();
            return argv[++i];
        };
        if (a == "--games") s.games = std::atoll(value().c_str());
        else if (a == "--out") s.out = value();
        else if (a == "--nodes") s.nodes = std::strtoull(value().c_str(), nullptr, 10);
        else if (a == "--workers") s.workers = std::atoi(value().c_str());
        else if (a == "--seed") s.seed = std::strtoull(value().c_str(), nullptr, 10);
        else if (a == "--random-plies") s.random_plies = std::atoi(value().c_str());
        else if (a == "--openings") s.openings = value();
        else if (a == "--opening-limit") s.opening_limit = std::atoi(value().c_str());
        else if (a == "--syzygy") s.syzygy = value();
        else if (a == "--all") s.all = true;
        else usage();
    }
    if (s.games <= 0 || s.out.empty() || s.nodes == 0 || s.workers < 1 || s.workers > 256 || s.random_plies < 0)
        usage();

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

    auto *counters = static_cast<counters_t *>(
        mmap(nullptr, sizeof(counters_t), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    if (counters == MAP_FAILED) return 1;
    new (counters) counters_t{};
    shared_counters = counters;
    std::signal(SIGINT, on_stop_signal);
    std::signal(SIGTERM, on_stop_signal);

    std::fflush(nullptr);
    std::vector<pid_t> pids;
    for (int w = 0; w < s.workers; ++w) {
        const pid_t pid = fork();
        if (pid < 0) return 1;
        if (pid == 0) run_worker(s, openings, w, counters);
        pids.push_back(pid);
    }

    // Progress every ten seconds until the workers are done.
    const auto start = std::chrono::steady_clock::now();
    int running = s.workers, failed = 0;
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
            const double seconds = std::chrono::duration<double>(now - start).count();
            std::fprintf(stderr, "games %llu/%lld, positions %llu, %.0f positions/s\n",
                         static_cast<unsigned long long>(counters->games.load()), static_cast<long long>(s.games),
                         static_cast<unsigned long long>(counters->positions.load()),
                         counters->positions.load() / seconds);
        }
    }
    if (failed != 0) {
        std::fprintf(stderr, "quoll_datagen: %d worker(s) failed\n", failed);
        return 1;
    }
    uint64_t games = 0, positions = 0;
    if (!merge(s, &games, &positions)) {
        std::fprintf(stderr, "quoll_datagen: cannot write %s\n", s.out.c_str());
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!counters->stop.load() && games != static_cast<uint64_t>(s.games)) {
        std::fprintf(stderr, "quoll_datagen: the workers' files hold %llu of the %lld games; they are kept\n",
                     static_cast<unsigned long long>(games), static_cast<long long>(s.games));
        return 1;
    }
    for (int w = 0; w < s.workers; ++w) std::remove((s.out + ".part" + std::to_string(w)).c_str());
    if (counters->stop.load())
        std::fprintf(stderr, "quoll_datagen: stopped; %s holds the first %llu games (%llu were played)\n",
                     s.out.c_str(), static_cast<unsigned long long>(games),
                     static_cast<unsigned long long>(counters->games.load()));
    std::fprintf(stderr, "games %llu, positions %llu in %.0f s\n", static_cast<unsigned long long>(games),
                 static_cast<unsigned long long>(positions), seconds);
    return 0;
}
