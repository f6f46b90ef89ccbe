// Quoll behind a real adapter: Debian's polyglot turns the UCI engine into
// an xboard one, and the test plays a short game as an xboard GUI would,
// with pondering on, the clocks sent before every move, and the engine's
// predicted replies played on some moves (ponder hits) and refused on
// others (ponder misses). Every move the engine names must come in time
// and be legal. Skipped where polyglot is not installed.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine_process.h"
#include "move_test_support.h"
#include "moves/evasion.h"
#include "moves/makemove.h"
#include "moves/move.h"
#include "position_fixture.h"

namespace {

namespace fs = std::filesystem;

std::string find_polyglot() {
    std::vector<std::string> dirs = {"/usr/games", "/usr/bin", "/usr/local/bin"};
    if (const char *path = std::getenv("PATH")) {
        std::string all = path;
        for (std::size_t start = 0, end; start <= all.size(); start = end + 1) {
            end = all.find(':', start);
            if (end == std::string::npos) end = all.size();
            dirs.push_back(all.substr(start, end - start));
        }
    }
    for (const std::string &dir : dirs) {
        const std::string candidate = dir + "/polyglot";
        if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

// The move the engine named, played on the test's own board; false when illegal.
bool play_text(position_t &pos, const std::string &text) {
    move_t m;
    return parse_move(pos, text.c_str(), &m) && make_if_legal(pos, move_word(m));
}

std::string move_text(uint32_t move) {
    char text[8];
    const int n = move_to_text(move, text);
    std::string s(text, static_cast<std::size_t>(n - 1));
    for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The reply the engine last offered for pondering, from the adapter's log.
std::string last_ponder_move(const std::string &log) {
    std::ifstream in(log);
    std::string line, ponder;
    while (std::getline(in, line)) {
        const auto at = line.find("Engine->Adapter: bestmove ");
        if (at == std::string::npos) continue;
        const auto p = line.find(" ponder ", at);
        ponder = p == std::string::npos ? "" : line.substr(p + 8, line.find(' ', p + 8) - p - 8);
    }
    return ponder;
}

// Each test talks to the adapter as an xboard GUI, in a folder of its own
// that holds the adapter's log.
class Polyglot : public PositionTest {
protected:
    void SetUp() override {
        PositionTest::SetUp();
        polyglot = find_polyglot();
        if (polyglot.empty()) GTEST_SKIP() << "polyglot is not installed";
        std::string pattern = (fs::temp_directory_path() / "quoll-polyglot-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        log = dir + "/polyglot.log";
    }
    void TearDown() override {
        std::error_code ignored;
        if (!dir.empty()) fs::remove_all(dir, ignored);
    }
    // The adapter with Quoll behind it, logging, after the xboard greeting.
    std::unique_ptr<EngineProcess> start_gui() const {
        auto gui = std::make_unique<EngineProcess>(
            std::vector<std::string>{"-noini", "-ec", QUOLL_BINARY, "-ed", dir, "-log", "true", "-lf", log}, dir,
            polyglot);
        gui->send("xboard");
        gui->send("protover 2");
        return gui;
    }
    std::string polyglot, dir, log;
};

TEST_F(Polyglot, ShortGameWithPonderingUnderTheAdapter) {

    {
        const std::unique_ptr<EngineProcess> adapter = start_gui();
        EngineProcess &gui = *adapter;
        ASSERT_TRUE(gui.wait_for("feature done=1", nullptr, 20000)) << "the adapter did not start the engine";
        gui.send("new");
        gui.send("hard");  // pondering on
        gui.send("level 40 0:12 0");
        ASSERT_TRUE(board_from_fen(pos, START_FEN));

        int engine_cs = 1200, gui_cs = 1200;  // the clocks in centiseconds
        for (int round = 0; round < 12; ++round) {
            SCOPED_TRACE(round);
            // The GUI's move: the engine's predicted reply on every third
            // round, else another legal move, so the adapter must stop a
            // ponder search and start the real one.
            const std::vector<uint32_t> legal = move_test::legal_moves(pos);
            ASSERT_FALSE(legal.empty()) << "the game ended early";
            const std::string predicted = round > 0 ? last_ponder_move(log) : "";
            std::string ours;
            if (round == 0) {
                ours = "e2e4";
            } else if (round % 3 == 0 && !predicted.empty()) {
                ours = predicted;
            } else {
                for (std::size_t i = 0; i < legal.size() && (ours.empty() || ours == predicted); ++i)
                    ours = move_text(legal[(static_cast<std::size_t>(round) * 7 + i) % legal.size()]);
            }
            ASSERT_TRUE(play_text(pos, ours)) << ours;
            gui.send("time " + std::to_string(engine_cs));
            gui.send("otim " + std::to_string(gui_cs));
            const auto start = std::chrono::steady_clock::now();
            gui.send("usermove " + ours);

            std::string line;
            bool answered = false;
            while (!answered) {
                ASSERT_TRUE(gui.read_line(line, engine_cs * 10 + 5000)) << "no move after " << ours;
                if (line.rfind("move ", 0) == 0) answered = true;
                ASSERT_EQ(line.find("Illegal"), std::string::npos) << line;
                ASSERT_EQ(line.rfind("resign", 0), std::string::npos) << line;
            }
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            engine_cs -= static_cast<int>(ms.count() / 10);
            EXPECT_GT(engine_cs, 0) << "the engine lost on time";
            const std::string theirs = line.substr(5);
            ASSERT_TRUE(play_text(pos, theirs)) << "illegal engine move " << theirs;
            if (move_test::legal_moves(pos).empty()) break;  // the engine mated or stalemated us
        }
        gui.send("quit");
        EXPECT_EQ(gui.wait_exit(20000), 0);
    }
    // The game went through both ways out of a ponder search.
    std::ifstream in(log);
    int hits = 0, misses = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.find("Adapter->Engine: ponderhit") != std::string::npos) ++hits;
        if (line.find("Adapter->Engine: stop") != std::string::npos) ++misses;
    }
    EXPECT_GT(hits, 0);
    EXPECT_GT(misses, 0);
}

// A GUI switches UCI_ShowWDL on through the adapter (xboard's option
// command), and the engine's lines, wdl and all, still reach it as
// thinking output: for every depth the engine reported, the adapter shows
// the same depth, score and nodes.
TEST_F(Polyglot, WinDrawLossLinesReachTheGui) {

    std::vector<std::string> thinking;
    {
        const std::unique_ptr<EngineProcess> adapter = start_gui();
        EngineProcess &gui = *adapter;
        ASSERT_TRUE(gui.wait_for("feature done=1", nullptr, 20000)) << "the adapter did not start the engine";
        gui.send("option UCI_ShowWDL=1");
        gui.send("post");
        gui.send("new");
        gui.send("st 1");
        gui.send("go");
        std::string line;
        for (;;) {
            ASSERT_TRUE(gui.read_line(line, 20000)) << "no move";
            if (line.rfind("move ", 0) == 0) break;
            if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) thinking.push_back(line);
        }
        gui.send("quit");
        EXPECT_EQ(gui.wait_exit(20000), 0);
    }

    // The engine's side of the adapter's log: every score line carried wdl.
    std::ifstream in(log);
    std::vector<std::string> expected;  // "depth score nodes" of each engine line
    bool switched_on = false;
    for (std::string line; std::getline(in, line);) {
        if (line.find("Adapter->Engine: setoption name UCI_ShowWDL value true") != std::string::npos) switched_on = true;
        const auto at = line.find("Engine->Adapter: info depth ");
        if (at == std::string::npos || line.find(" score cp ") == std::string::npos) continue;
        std::istringstream words(line.substr(at + 17));
        std::string word, depth, score, nodes, wdl[3];
        while (words >> word) {
            if (word == "depth") words >> depth;
            else if (word == "cp") words >> score;
            else if (word == "nodes") words >> nodes;
            else if (word == "wdl") words >> wdl[0] >> wdl[1] >> wdl[2];
        }
        ASSERT_FALSE(wdl[2].empty()) << "a score line without wdl: " << line;
        EXPECT_EQ(std::stoi(wdl[0]) + std::stoi(wdl[1]) + std::stoi(wdl[2]), 1000) << line;
        expected.push_back(depth + " " + (score[0] == '-' ? score : "+" + score) + " " + nodes);
    }
    EXPECT_TRUE(switched_on) << "the adapter did not pass the option on";
    ASSERT_FALSE(expected.empty()) << "no score lines from the engine";
    // The GUI's thinking lines: depth, score, time, nodes, moves.
    std::vector<std::string> shown;
    for (const std::string &line : thinking) {
        std::istringstream words(line);
        std::string depth, score, time, nodes;
        words >> depth >> score >> time >> nodes;
        shown.push_back(depth + " " + score + " " + nodes);
    }
    for (const std::string &e : expected)
        EXPECT_NE(std::find(shown.begin(), shown.end(), e), shown.end()) << "the GUI was not shown " << e;
}

}  // namespace
