// The search through the real program: the mates it reports against the
// exact distance of a small solver, the hashfull figure, depth requests
// beyond the deepest iteration, and console games longer than the undo
// history.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "engine_process.h"

namespace {

// Generous bound for answers that come within a few seconds: sanitizer
// builds and a loaded machine are many times slower.
constexpr int ANSWER_TIMEOUT_MS = 120000;
// For the one deep search of these tests, which takes seconds in a release
// build and minutes in a sanitizer build on a loaded machine; below ctest's
// limit of ten minutes a test.
constexpr int DEEP_ANSWER_TIMEOUT_MS = 480000;

// ---- King and queen against king, solved exactly --------------------------

// Squares 0..63 as file + 8 × rank; a position is its white king, white
// queen and black king.
struct kqk_t {
    int wk, wq, bk;
};

constexpr int index_of(const kqk_t &p) { return p.wk * 4096 + p.wq * 64 + p.bk; }

constexpr std::array<std::array<int, 2>, 8> DIRECTIONS = {
    {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}}};

bool adjacent(int a, int b) {
    const int df = a % 8 - b % 8, dr = a / 8 - b / 8;
    return df >= -1 && df <= 1 && dr >= -1 && dr <= 1;
}

// Calls f with every square a king or a queen on from reaches; a queen's
// rays stop before the squares of the other two men, a and b.
template <typename F>
void each_step(int from, bool queen, int a, int b, F f) {
    for (const auto &d : DIRECTIONS) {
        int file = from % 8 + d[0], rank = from / 8 + d[1];
        while (file >= 0 && file < 8 && rank >= 0 && rank < 8) {
            const int sq = file + 8 * rank;
            if (queen && (sq == a || sq == b)) break;
            f(sq);
            if (!queen) break;
            file += d[0];
            rank += d[1];
        }
    }
}

bool queen_attacks(int queen, int target, int blocker) {
    bool hit = false;
    each_step(queen, true, blocker, -1, [&](int sq) { hit = hit || sq == target; });
    return hit;
}

// Distance to mate in moves of every position with White to move (0: no
// mate, or not a legal position), by retrograde rounds: round n finds the
// positions White mates in n, then the Black positions whose every reply
// leads into a mate already known.
std::vector<int8_t> solve_kqk() {
    constexpr int N = 64 * 64 * 64;
    std::vector<int8_t> white(N, 0), black(N, -1);  // black: moves to being mated, -1 unknown
    const auto valid = [](const kqk_t &p) { return p.wk != p.wq && p.wk != p.bk && p.wq != p.bk && !adjacent(p.wk, p.bk); };
    // Black's king moves: false when one takes the queen (a draw).
    const auto black_replies = [](const kqk_t &p, std::vector<int> &replies) {
        replies.clear();
        bool safe = true;
        each_step(p.bk, false, -1, -1, [&](int t) {
            if (adjacent(t, p.wk)) return;
            if (t == p.wq) safe = false;
            else if (!queen_attacks(p.wq, t, p.wk)) replies.push_back(index_of({p.wk, p.wq, t}));
        });
        return safe;
    };
    std::vector<int> replies;
    for (int i = 0; i < N; ++i) {
        const kqk_t p{i / 4096, i / 64 % 64, i % 64};
        if (valid(p) && queen_attacks(p.wq, p.bk, p.wk) && black_replies(p, replies) && replies.empty()) black[i] = 0;
    }
    for (int n = 1;; ++n) {
        bool found = false;
        for (int i = 0; i < N; ++i) {
            const kqk_t p{i / 4096, i / 64 % 64, i % 64};
            if (white[i] != 0 || !valid(p) || queen_attacks(p.wq, p.bk, p.wk)) continue;
            bool mates = false;
            each_step(p.wk, false, -1, -1, [&](int t) {
                if (t != p.wq && !adjacent(t, p.bk)) mates = mates || black[index_of({t, p.wq, p.bk})] >= 0;
            });
            each_step(p.wq, true, p.wk, p.bk, [&](int t) { mates = mates || black[index_of({p.wk, t, p.bk})] >= 0; });
            if (mates) {
                white[i] = static_cast<int8_t>(n);
                found = true;
            }
        }
        for (int i = 0; i < N; ++i) {
            const kqk_t p{i / 4096, i / 64 % 64, i % 64};
            if (black[i] >= 0 || !valid(p) || !black_replies(p, replies) || replies.empty()) continue;
            int longest = 0;
            for (int r : replies) longest = white[r] == 0 || longest < 0 ? -1 : std::max(longest, int(white[r]));
            if (longest > 0) black[i] = static_cast<int8_t>(longest);  // Black holds out as long as it can
        }
        if (!found) return white;
    }
}

int square_of(const char *name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }

// Every number that follows word on the info lines of out.
std::vector<int> numbers_after(const std::vector<std::string> &lines, const std::string &word) {
    std::vector<int> found;
    for (const std::string &line : lines) {
        if (line.rfind("info ", 0) != 0) continue;
        std::istringstream in(line);
        for (std::string w; in >> w;)
            if (w == word) {
                int v = 0;
                if (in >> v) found.push_back(v);
            }
    }
    return found;
}

// The FEN of a position of the ending with White to move.
std::string fen_of(const kqk_t &p) {
    std::string fen;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const int sq = file + 8 * rank;
            const char man = sq == p.wk ? 'K' : sq == p.wq ? 'Q' : sq == p.bk ? 'k' : 0;
            if (man == 0) {
                ++empty;
                continue;
            }
            if (empty > 0) fen += char('0' + empty);
            empty = 0;
            fen += man;
        }
        if (empty > 0) fen += char('0' + empty);
        if (rank > 0) fen += '/';
    }
    return fen + " w - - 0 1";
}

TEST(SearchEndToEnd, NoReportedMateIsShorterThanTheExactOne) {
    const std::vector<int8_t> dtm = solve_kqk();
    // The solver itself: the longest mate of the ending takes ten moves, and
    // a queen mates at once on the back rank.
    int longest = 0;
    for (int8_t d : dtm) longest = std::max(longest, int(d));
    ASSERT_EQ(longest, 10);
    ASSERT_EQ(dtm[index_of({square_of("b6"), square_of("g1"), square_of("a8")})], 1);
    ASSERT_EQ(fen_of({square_of("a1"), square_of("b1"), square_of("e5")}), "8/8/8/4k3/8/8/8/KQ6 w - - 0 1");

    // A mate read back from the table at another ply once claimed mate in 8,
    // then 7, from 8/8/8/4k3/8/8/8/KQ6 where the shortest takes 9 (a search of
    // 17 plies, which grew to minutes in a sanitizer build). Shorter mates go
    // through the table the same way, and a table that forgets the ply shows
    // in each of them: the first position of each distance from 4 to 6 moves,
    // searched five plies beyond its mate in a table small enough to fill.
    for (int exact = 4; exact <= 6; ++exact) {
        const auto found = std::find(dtm.begin(), dtm.end(), exact);
        ASSERT_NE(found, dtm.end());
        const int i = int(found - dtm.begin());
        const std::string fen = fen_of({i / 4096, i / 64 % 64, i % 64});
        SCOPED_TRACE(fen);
        EngineProcess engine;
        engine.send("uci");
        engine.send("setoption name Hash value 1");
        engine.send("position fen " + fen);
        engine.send("go depth " + std::to_string(2 * exact + 5));
        std::vector<std::string> lines;
        ASSERT_TRUE(engine.wait_for("bestmove", nullptr, DEEP_ANSWER_TIMEOUT_MS, &lines));
        const std::vector<int> mates = numbers_after(lines, "mate");
        ASSERT_FALSE(mates.empty());
        for (int m : mates) EXPECT_GE(m, exact);
        // hashfull, a sample of the table, stays within 0..1000.
        const std::vector<int> hashfull = numbers_after(lines, "hashfull");
        ASSERT_FALSE(hashfull.empty());
        for (int h : hashfull) {
            EXPECT_GE(h, 0);
            EXPECT_LE(h, 1000);
        }
        EXPECT_GT(hashfull.back(), 0);
    }
}

TEST(SearchEndToEnd, DepthsBeyondTheDeepestIterationEndThere) {
    // A mate in one: every iteration is quick, up to the deepest one (63
    // plies), where the search ends however deep the request; beyond it the
    // search used to run without end.
    const std::string mate_in_one = "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1";
    for (const char *depth : {"64", "70", "80", "1000"}) {
        EngineProcess engine;
        engine.send("uci");
        engine.send("position fen " + mate_in_one);
        engine.send(std::string("go depth ") + depth);
        std::vector<std::string> lines;
        std::string best;
        ASSERT_TRUE(engine.wait_for("bestmove", &best, ANSWER_TIMEOUT_MS, &lines)) << depth;
        EXPECT_EQ(best.rfind("bestmove d1d8", 0), 0u) << best;
        const std::vector<int> depths = numbers_after(lines, "depth");
        ASSERT_FALSE(depths.empty());
        EXPECT_EQ(depths.back(), 63) << depth;
    }
    // The console's sd the same.
    EngineProcess console;
    console.send("setboard " + mate_in_one);
    console.send("sd 80");
    console.send("go");
    EXPECT_TRUE(console.wait_for("checkmate.", nullptr, ANSWER_TIMEOUT_MS));
}

TEST(SearchEndToEnd, ConsoleGoKeepsRoomInTheHistory) {
    // Two bare kings, the engine moving for both sides, more moves than the
    // undo history holds: every go is answered with a move, none claims a
    // stalemate.
    std::string input = "setboard 8/8/3k4/8/8/3K4/8/8 w - - 0 1\nsd 1\n";
    for (int i = 0; i < 1100; ++i) input += "go\n";
    const std::string out = run_engine(input);
    EXPECT_EQ(out.find("stalemate"), std::string::npos);
    std::size_t moves = 0;
    for (std::size_t at = out.find("\nmove "); at != std::string::npos; at = out.find("\nmove ", at + 1)) ++moves;
    EXPECT_EQ(moves, 1100u);
}

// The move of a bestmove line, "" when there is none.
std::string bestmove_of(const std::string &line) {
    std::istringstream in(line);
    std::string word, move;
    in >> word >> move;
    return word == "bestmove" ? move : "";
}

TEST(SearchEndToEnd, OnlyAMoveOfSearchmovesIsAnswered) {
    // A search of the start position leaves the position after e2e4 in the
    // table with a move of its own (b8c6); a restricted search stopped at
    // its first node used to answer with that move.
    struct Case {
        const char *multipv, *go;
    };
    const Case cases[] = {
        {"1", "go nodes 1 searchmoves a7a6 h7h6"},
        {"3", "go nodes 1 searchmoves a7a6 h7h6"},
        {"1", "go wtime 1 btime 1 searchmoves h7h6 a7a6"},
        {"1", "go depth 2 nodes 40 searchmoves a7a6 h7h6"},
    };
    for (const Case &c : cases) {
        EngineProcess engine;
        engine.send("uci");
        engine.send(std::string("setoption name MultiPV value ") + c.multipv);
        engine.send("position startpos");
        engine.send("go depth 8");
        ASSERT_TRUE(engine.wait_for("bestmove", nullptr, ANSWER_TIMEOUT_MS)) << c.go;
        engine.send("position startpos moves e2e4");
        engine.send(c.go);
        std::string best;
        ASSERT_TRUE(engine.wait_for("bestmove", &best, ANSWER_TIMEOUT_MS)) << c.go;
        const std::string move = bestmove_of(best);
        EXPECT_TRUE(move == "a7a6" || move == "h7h6") << c.multipv << " " << c.go << ": " << best;
    }
}

// The number after word in one line, -1 when the word is not there.
long long number_after(const std::string &line, const std::string &word) {
    std::istringstream in(line);
    for (std::string w; in >> w;)
        if (w == word) {
            long long v = -1;
            in >> v;
            return v;
        }
    return -1;
}

TEST(SearchEndToEnd, SpeedIsCountedInMicroseconds) {
    // nps agrees with the nodes and the time of its line, the time being
    // whole milliseconds of the same reading; it was the node count over
    // whole milliseconds, cut to thousands, and 0 within the first one.
    EngineProcess engine;
    engine.send("uci");
    engine.send("position fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
    engine.send("go depth 9");
    std::vector<std::string> lines;
    ASSERT_TRUE(engine.wait_for("bestmove", nullptr, ANSWER_TIMEOUT_MS, &lines));
    int checked = 0, round = 0;
    for (const std::string &line : lines) {
        const long long nodes = number_after(line, "nodes"), time = number_after(line, "time"),
                        nps = number_after(line, "nps");
        if (nodes <= 0 || time < 0 || nps < 0) continue;
        ++checked;
        round += nps % 1000 == 0;
        EXPECT_GT(nps, 0) << line;
        EXPECT_GE(nps, nodes * 1000 / (time + 1) - 1) << line;
        if (time > 0) {
            EXPECT_LE(nps, nodes * 1000 / time) << line;
        }
    }
    ASSERT_GE(checked, 5);
    EXPECT_LT(round, checked) << "every nps a whole number of thousands";
}

// The moves of the pv of an info line.
std::vector<std::string> pv_of(const std::string &line) {
    std::vector<std::string> moves;
    const std::size_t at = line.find(" pv ");
    if (at == std::string::npos) return moves;
    std::istringstream in(line.substr(at + 4));
    for (std::string m; in >> m;) moves.push_back(m);
    return moves;
}

// One search's bestmove line and the last line it showed for its first
// variation ("multipv 1" with several lines, else any line with a pv).
struct Answer {
    std::string best, ponder;
    std::vector<std::string> first_line;
};

Answer answer_to(EngineProcess &engine, const std::string &go, bool several_lines) {
    engine.send(go);
    std::vector<std::string> lines;
    Answer a;
    EXPECT_TRUE(engine.wait_for("bestmove", nullptr, ANSWER_TIMEOUT_MS, &lines)) << go;
    for (const std::string &line : lines) {
        if (line.rfind("info ", 0) == 0 && line.find(" pv ") != std::string::npos &&
            (!several_lines || line.find(" multipv 1 ") != std::string::npos))
            a.first_line = pv_of(line);
        if (line.rfind("bestmove ", 0) == 0) {
            std::istringstream in(line);
            std::string word;
            in >> word >> a.best >> word >> a.ponder;
        }
    }
    return a;
}

TEST(SearchEndToEnd, TheAnswerIsTheLastCompleteFirstLine) {
    // With several lines a search stopped after the first line of an
    // iteration answered with that line's move, but showed the lines of the
    // iteration before (10000 nodes here: d2d4 shown, g1f3 played). The
    // answer is the move of the last first line, which is shown.
    EngineProcess engine;
    engine.send("uci");
    engine.send("setoption name MultiPV value 3");
    const char *const games[] = {"position startpos moves e2e4 e7e5", "position startpos moves d2d4 g8f6 c2c4 e7e6"};
    for (const char *game : games) {
        for (const char *go : {"go nodes 10000", "go nodes 25000", "go nodes 60000", "go nodes 150000",
                               "go wtime 300 btime 300", "go wtime 1000 btime 1000 winc 10 binc 10", "go movetime 40"}) {
            engine.send(game);
            const Answer a = answer_to(engine, go, true);
            ASSERT_FALSE(a.first_line.empty()) << game << " " << go;
            EXPECT_EQ(a.best, a.first_line[0]) << game << " " << go;
            // The ponder move is the line's reply.
            if (a.first_line.size() > 1) {
                EXPECT_EQ(a.ponder, a.first_line[1]) << game << " " << go;
            }
        }
    }
}

}  // namespace
