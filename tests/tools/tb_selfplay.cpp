// A match from won and drawn four-man endings (K+R v K+P, K+Q v K+R,
// K+P v K+P): the engine with the Syzygy tables against itself without them,
// each position played twice with the colours swapped. The referee keeps
// the game with the engine's own move generator and ends it by the rules.
// It prints one line a game and a summary; it is a tool, not a test.
//
//   build/tests/tb_selfplay [nodes per move] [tables folder]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "../engine_process.h"
#include "moves/evasion.h"
#include "moves/makemove.h"
#include "moves/move.h"
#include "moves/movegen.h"
#include "position/attack.h"
#include "position/board.h"

namespace {

// Start positions with their result by the tables: 'W' White wins, 'D' draw,
// 'B' Black wins.
struct start_t {
    const char *fen;
    char result;
};
const start_t starts[] = {
    // K+R v K+P
    {"8/5p2/8/5k2/8/1R6/8/5K2 w - - 0 1", 'W'},
    {"8/8/R2kp3/8/8/8/1K6/8 b - - 0 1", 'W'},
    {"8/5p1R/8/3k4/8/1K6/8/8 b - - 0 1", 'W'},
    {"8/6R1/8/8/8/8/3K3p/7k w - - 0 1", 'D'},
    {"2K5/8/8/2p5/8/8/R2k4/8 b - - 0 1", 'D'},
    {"7K/3p4/8/8/8/5k2/2R5/8 b - - 0 1", 'D'},
    // K+Q v K+R
    {"5r1k/8/8/8/2K5/8/8/4Q3 w - - 0 1", 'W'},
    {"8/8/4k3/4r3/8/2Q2K2/8/8 w - - 0 1", 'W'},
    {"K7/8/8/8/8/k7/2r5/5Q2 b - - 0 1", 'W'},
    {"8/2KQ4/8/8/2k5/8/8/r7 b - - 0 1", 'D'},
    {"8/3k4/8/8/1r2Q3/4K3/8/8 b - - 0 1", 'D'},
    {"1Q6/1K6/2r5/2k5/8/8/8/8 b - - 0 1", 'D'},
    // K+P v K+P
    {"8/8/8/K1p3P1/8/1k6/8/8 w - - 0 1", 'W'},
    {"7k/5p2/8/8/P7/8/8/7K w - - 0 1", 'W'},
    {"8/6k1/7p/K7/5P2/8/8/8 w - - 0 1", 'B'},
    {"8/4pk2/8/2P5/8/3K4/8/8 w - - 0 1", 'D'},
    {"5k2/8/8/4p3/3P4/3K4/8/8 w - - 0 1", 'D'},
    {"8/7p/6k1/K7/1P6/8/8/8 b - - 0 1", 'D'},
};

constexpr int MOVE_LIMIT = 400;  // plies; the fifty-move rule ends every game long before
constexpr int ANSWER_MS = 60000;

bool has_legal_move() {
    move_t list[MAX_MOVES];
    const int n = move_gen(list);
    for (int i = 0; i < n; ++i)
        if (move_make(move_word(list[i]))) {
            move_undo();
            return true;
        }
    return false;
}

// Bare kings, or one minor piece beside them: no mate is possible.
bool insufficient_material() {
    return board->pawn_count == 0 && board->piece_mat[WHITE] + board->piece_mat[BLACK] <= pval[BISHOP];
}

// Plays one game; returns White's points times two (2 win, 1 draw, 0 loss)
// and describes the ending in how. engines[0] plays White.
int play(EngineProcess *engines[2], const std::string &fen, std::string *how, int *plies, int nodes) {
    board_from_fen(fen.c_str());
    std::vector<uint64_t> keys{board->hash_key};
    std::string position = "position fen " + fen + " moves";
    for (int e = 0; e < 2; ++e) engines[e]->send("ucinewgame");
    for (*plies = 0;; ++*plies) {
        if (!has_legal_move()) {
            *how = in_check() ? "checkmate" : "stalemate";
            return !in_check() ? 1 : board->side == WHITE ? 0 : 2;
        }
        if (board->fifty >= 100) return *how = "fifty-move rule", 1;
        if (std::count(keys.begin(), keys.end(), board->hash_key) >= 3) return *how = "repetition", 1;
        if (insufficient_material()) return *how = "insufficient material", 1;
        if (*plies >= MOVE_LIMIT) return *how = "move limit", 1;
        EngineProcess &engine = *engines[board->side];
        engine.send(position);
        engine.send("go nodes " + std::to_string(nodes));
        std::string answer, word, move;
        if (!engine.wait_for("bestmove", &answer, ANSWER_MS)) return *how = "no answer", -1;
        std::istringstream(answer) >> word >> move;
        move_t m;
        if (!parse_move(move.c_str(), &m) || !make_if_legal(move_word(m))) return *how = "illegal move " + move, -1;
        if (board->fifty == 0) keys.clear();
        keys.push_back(board->hash_key);
        position += " " + move;
    }
}

}  // namespace

int main(int argc, char **argv) {
    const int nodes = argc > 1 ? std::atoi(argv[1]) : 20000;
    const std::string tables = argc > 2 ? argv[2] : std::string(QUOLL_TEST_DATA) + "/syzygy";
    EngineProcess with_tables, without_tables;
    for (EngineProcess *e : {&with_tables, &without_tables}) {
        e->send("uci");
        if (!e->wait_for("uciok", nullptr, ANSWER_MS)) return std::fprintf(stderr, "no uciok\n"), 1;
        e->send("setoption name OwnBook value false");
    }
    with_tables.send("setoption name SyzygyPath value " + tables);
    std::string loaded;
    if (!with_tables.wait_for("info string Syzygy", &loaded, ANSWER_MS)) return std::fprintf(stderr, "no tables\n"), 1;
    std::printf("%s\n%d nodes a move\n\n", loaded.c_str(), nodes);

    int games = 0, faults = 0, kept = 0, better = 0, worse = 0;
    int points2 = 0;  // points of the engine with tables, doubled
    for (const start_t &s : starts) {
        for (int tables_side = WHITE; tables_side <= BLACK; ++tables_side) {
            EngineProcess *engines[2] = {&with_tables, &without_tables};
            if (tables_side == BLACK) std::swap(engines[0], engines[1]);
            std::string how;
            int plies = 0;
            const int white2 = play(engines, s.fen, &how, &plies, nodes);
            ++games;
            const char *score = white2 == 2 ? "1-0" : white2 == 1 ? "1/2" : white2 == 0 ? "0-1" : "*";
            std::printf("%-40s tables %s, %c by the tables: %s by %s after %d plies\n", s.fen,
                        tables_side == WHITE ? "White" : "Black", s.result, score, how.c_str(), plies);
            if (white2 < 0) {
                ++faults;
                continue;
            }
            const int got = tables_side == WHITE ? white2 : 2 - white2;
            const int due_white = s.result == 'W' ? 2 : s.result == 'D' ? 1 : 0;
            const int due = tables_side == WHITE ? due_white : 2 - due_white;
            points2 += got;
            if (got == due) ++kept;
            else if (got > due) ++better;
            else ++worse;
        }
    }
    std::printf("\n%d games: the engine with tables scored %.1f of %d; it reached the tables' result in %d, "
                "did better in %d, worse in %d; %d games broke off\n",
                games, points2 / 2.0, games, kept, better, worse, faults);
    return faults == 0 && worse == 0 ? 0 : 1;
}
