// Searches on several threads: helpers that search the main worker's root
// beside it over the shared table, in-process and through the real program
// at Threads 4, with every kind of go and the commands served while they
// run; and the games of a four-thread engine, refereed move by move.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine_process.h"
#include "moves/evasion.h"
#include "moves/makemove.h"
#include "moves/move.h"
#include "referee.h"
#include "search/think.h"
#include "search/threads.h"
#include "search_fixture.h"

namespace {

constexpr int ANSWER_TIMEOUT_MS = 60000;  // a ThreadSanitizer build on a loaded machine is slow

// ---- In-process ---------------------------------------------------------

class HelpedSearchTest : public QuietSearchTest {
protected:
    void SetUp() override {
        QuietSearchTest::SetUp();
        ASSERT_TRUE(helpers.set_helpers(3));
        w.helpers = &helpers;
    }
    void TearDown() override { w.helpers = nullptr; }

    uint64_t helper_nodes() const {
        uint64_t n = 0;
        for (int k = 0; k < helpers.helper_count(); ++k) n += helpers.helper(k).si.nodes;
        return n;
    }

    search_threads_t helpers;
};

TEST_F(HelpedSearchTest, HelpersSearchAndTheAnswerIsTheBestFound) {
    const struct {
        const char *fen;
        int depth;
        const char *best;
    } cases[] = {
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 6, "d1d8"},            // back-rank mate
        {"r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/5Q2/PPPP1PPP/RNB1K1NR w KQkq - 4 4", 6, "f3f7"},  // scholar's mate
        {"4k3/8/8/8/8/8/4q3/R3K3 w Q - 0 1", 6, "e1e2"},                 // the king takes the queen
        // A search long enough (some 200,000 nodes) for a loaded machine to
        // have scheduled the helpers before it ends, which the mates above
        // may not be: any answer will do.
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 13, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fen);
        fresh();
        ASSERT_TRUE(board_from_fen(pos, c.fen));
        limits = search_limits_t{};
        limits.max_depth = c.depth;
        limits.infinite = true;
        bind();
        const uint32_t best = think(w).best;
        char text[8];
        move_to_text(best, text);
        if (c.best != nullptr) {
            EXPECT_EQ(std::string(text).substr(0, 4), c.best);
        } else {
            EXPECT_NE(best, 0u);
            EXPECT_GT(helper_nodes(), 0u) << "the helpers searched nothing";
        }
        EXPECT_EQ(search_nodes(w), w.si.nodes + helper_nodes());
    }
}

TEST_F(HelpedSearchTest, NodeLimitCountsEveryThread) {
    limits = search_limits_t{};
    limits.infinite = true;
    limits.max_nodes = 300000;
    bind();
    EXPECT_NE(think(w).best, 0u);
    // Each thread searching to the limit on its own would give about four times as many.
    EXPECT_GE(search_nodes(w), limits.max_nodes);
    EXPECT_LT(search_nodes(w), 2 * limits.max_nodes);
}

TEST_F(HelpedSearchTest, AfterHelpersTheSingleThreadTreeIsAsFresh) {
    // The tree of one thread depends on its own state only: a worker that
    // searched with helpers and then began a new game searches exactly as a
    // fresh one.
    // A worker's tables are too large for the stack.
    const std::unique_ptr<search_worker_t> owned = std::make_unique<search_worker_t>();
    search_worker_t &lone = *owned;
    worker_new_game(lone);
    transposition_table_t lone_tt;
    ASSERT_TRUE(lone_tt.resize(16));
    board_from_fen(lone.pos, START_FEN);
    worker_bind(lone, &lone_tt, &control, &limits, &options);
    const uint64_t expected = think_iterations(lone, 9);

    limits = search_limits_t{};
    limits.max_depth = 9;
    limits.infinite = true;
    bind();
    think(w);
    w.helpers = nullptr;
    fresh();
    worker_new_game(w);
    board_from_fen(pos, START_FEN);
    bind();
    EXPECT_EQ(think_iterations(w, 9), expected);
}

TEST(SearchThreads, CountChangesBetweenSearches) {
    search_threads_t helpers;
    for (const int count : {0, 5, 1, 7, 0, 2}) {
        ASSERT_TRUE(helpers.set_helpers(count));
        EXPECT_EQ(helpers.helper_count(), count);
        for (int k = 0; k < count; ++k) EXPECT_EQ(helpers.helper(k).id, k + 1);
    }
}

// ---- Through the program, at Threads 4 ------------------------------------

std::vector<std::string> words(const std::string &text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// The word after key in the line, empty when there is none.
std::string after(const std::string &line, const std::string &key) {
    const std::vector<std::string> w = words(line);
    for (std::size_t i = 0; i + 1 < w.size(); ++i)
        if (w[i] == key) return w[i + 1];
    return "";
}

bool legal_in(const char *fen, const std::string &text) {
    position_t p;
    move_t m;
    if (!board_from_fen(p, fen) || !parse_move(p, text.c_str(), &m)) return false;
    return make_if_legal(p, move_word(m));
}

class FourThreads : public ::testing::Test {
protected:
    void SetUp() override {
        engine.send("uci");
        ASSERT_TRUE(engine.wait_for("uciok", nullptr, ANSWER_TIMEOUT_MS));
        engine.send("setoption name Threads value 4");
        engine.send("isready");
        ASSERT_TRUE(engine.wait_for("readyok", nullptr, ANSWER_TIMEOUT_MS));
    }
    void TearDown() override {
        engine.send("quit");
        EXPECT_EQ(engine.wait_exit(ANSWER_TIMEOUT_MS), 0);
    }

    // Sends the lines, then waits for the bestmove; the info lines go to seen.
    std::string answer(const std::vector<std::string> &lines, std::vector<std::string> *seen = nullptr) {
        for (const std::string &l : lines) engine.send(l);
        std::string found;
        EXPECT_TRUE(engine.wait_for("bestmove", &found, ANSWER_TIMEOUT_MS, seen)) << "no answer";
        return after(found, "bestmove");
    }

    EngineProcess engine;
};

TEST_F(FourThreads, EveryKindOfGoAnswersALegalMove) {
    const char *middle = "r1bq1rk1/ppp2ppp/2np1n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQ1RK1 w - - 0 7";
    const struct {
        const char *fen;
        std::vector<std::string> lines;  // after the position line
        const char *expected;            // the answer when only one is right
    } cases[] = {
        {START_FEN, {"go depth 9"}, nullptr},
        {middle, {"go movetime 300"}, nullptr},
        {middle, {"go wtime 2000 btime 2000 winc 20 binc 20"}, nullptr},
        {middle, {"go wtime 2000 btime 2000 movestogo 1"}, nullptr},
        {middle, {"go infinite", "stop"}, nullptr},
        {middle, {"go ponder wtime 3000 btime 3000", "ponderhit"}, nullptr},
        {middle, {"go ponder wtime 3000 btime 3000", "stop"}, nullptr},
        {middle, {"go depth 6 searchmoves a2a3 h2h3", "stop"}, nullptr},
        {middle, {"go depth 8 searchmoves h2h3"}, "h2h3"},
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", {"go mate 1"}, "d1d8"},
        {"7k/8/6K1/8/8/8/8/R7 w - - 0 1", {"go depth 12"}, "a1a8"},
        {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", {"go depth 5"}, "0000"},  // stalemate: no move
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " / " + c.lines[0]);
        std::vector<std::string> lines = {std::string("position fen ") + c.fen};
        lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        const std::string best = answer(lines);
        if (c.expected != nullptr) EXPECT_EQ(best, c.expected);
        else EXPECT_TRUE(legal_in(c.fen, best)) << best;
    }
}

TEST_F(FourThreads, TheNodeLimitHoldsForAllThreads) {
    // No line may report more nodes than the limit and the few searched
    // between two looks at the count; each thread counting to the limit on
    // its own would show up to four times as many.
    std::vector<std::string> seen;
    EXPECT_TRUE(legal_in(START_FEN, answer({"position startpos", "go nodes 400000"}, &seen)));
    uint64_t most = 0;
    for (const std::string &l : seen)
        if (!after(l, "nodes").empty()) most = std::max<uint64_t>(most, std::stoull(after(l, "nodes")));
    EXPECT_GT(most, 0u);
    EXPECT_LT(most, 600000u);
}

TEST_F(FourThreads, SeveralLinesAndCommandsDuringTheSearch) {
    engine.send("setoption name MultiPV value 3");
    engine.send("position startpos moves e2e4");
    engine.send("go infinite");
    std::vector<std::string> seen;
    ASSERT_TRUE(engine.wait_for("info depth 6", nullptr, ANSWER_TIMEOUT_MS, &seen));
    engine.send("isready");
    ASSERT_TRUE(engine.wait_for("readyok", nullptr, ANSWER_TIMEOUT_MS, &seen));
    for (const std::string &l : seen) EXPECT_EQ(l.rfind("bestmove", 0), std::string::npos) << "answered before stop";
    const std::string best = answer({"stop"}, &seen);
    EXPECT_TRUE(legal_in("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", best)) << best;
    bool lines[4] = {};
    for (const std::string &l : seen)
        if (!after(l, "multipv").empty()) lines[std::stoi(after(l, "multipv")) & 3] = true;
    EXPECT_TRUE(lines[1] && lines[2] && lines[3]);
}

TEST_F(FourThreads, ThreadCountChangesAndBadCountsAreRefused) {
    for (const char *count : {"1", "8", "2", "4"}) {
        SCOPED_TRACE(count);
        engine.send(std::string("setoption name Threads value ") + count);
        EXPECT_TRUE(legal_in(START_FEN, answer({"position startpos", "go depth 7"})));
    }
    for (const char *bad : {"0", "-3", "four"}) {  // a count below 1 is set to 1, a word refused
        SCOPED_TRACE(bad);
        engine.send(std::string("setoption name Threads value ") + bad);
        std::string line;
        EXPECT_TRUE(engine.wait_for("info string", &line, ANSWER_TIMEOUT_MS));
        EXPECT_NE(line.find("Threads"), std::string::npos) << line;
    }
}

#ifdef QUOLL_TABLEBASES
TEST_F(FourThreads, EveryThreadProbesTheTablebases) {
    engine.send(std::string("setoption name SyzygyPath value ") + QUOLL_TEST_DATA + "/syzygy");
    // The rook can be won at once or after checks; every capture leads into
    // a three-man table, which the helpers probe as well.
    const char *fen = "8/8/8/4k3/8/2r5/3QK3/8 w - - 0 1";
    std::vector<std::string> seen;
    const std::string best = answer({std::string("position fen ") + fen, "go depth 10"}, &seen);
    EXPECT_TRUE(legal_in(fen, best)) << best;
    uint64_t hits = 0;
    std::string score;
    for (const std::string &l : seen) {
        if (!after(l, "tbhits").empty()) hits = std::max<uint64_t>(hits, std::stoull(after(l, "tbhits")));
        if (!after(l, "score").empty()) score = after(l, "score") + " " + after(l, after(l, "score"));
    }
    EXPECT_GT(hits, 0u);
    EXPECT_TRUE(score.rfind("mate ", 0) == 0 || (score.rfind("cp ", 0) == 0 && std::stoi(score.substr(3)) > 1000))
        << score;
}
#endif

TEST_F(FourThreads, QuitDuringTheSearchEndsTheProgram) {
    engine.send("position startpos");
    engine.send("go infinite");
    ASSERT_TRUE(engine.wait_for("info depth 5", nullptr, ANSWER_TIMEOUT_MS));
    // TearDown sends quit and expects the program to end with status 0.
}

// Four threads against one at a fast clock: every move legal, every game
// ended by the rules, no clock overrun beyond the referee's allowance.
TEST(ThreadGames, FourThreadsPlayLegallyInTime) {
    GameRules rules;
    rules.base_ms = 3000;
    rules.increment_ms = 30;
    rules.overrun_ms = 1000;  // sanitizer builds on a loaded machine answer late
    rules.move_limit = 160;
    EngineProcess four, one;
    std::string error;
    ASSERT_TRUE(engine_start(four, {"setoption name Threads value 4"}, rules.startup_timeout_ms, &error)) << error;
    ASSERT_TRUE(engine_start(one, {}, rules.startup_timeout_ms, &error)) << error;
    const std::vector<std::string> openings[] = {{"e2e4", "c7c5"}, {"d2d4", "g8f6", "c2c4"}};
    for (int g = 0; g < 2; ++g) {
        EngineProcess &white = g == 0 ? four : one, &black = g == 0 ? one : four;
        const GameRecord r = play_game(white, black, openings[g], rules);
        std::cout << "game " << g + 1 << ": " << result_text(r.winner) << " " << ending_name(r.ending) << " after "
                  << r.moves.size() << " plies\n";
        EXPECT_TRUE(ending_by_rule(r.ending)) << r.fault;
    }
    for (EngineProcess *e : {&four, &one}) {
        e->send("quit");
        EXPECT_EQ(e->wait_exit(rules.startup_timeout_ms), 0);
    }
}

}  // namespace
