// Syzygy tablebases through the real program: the options, exact results at
// the root and in the console, a won ending played out, and bad table paths.
// Built only when the engine is built with Fathom.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine_process.h"
#include "moves/evasion.h"
#include "moves/makemove.h"
#include "moves/move.h"
#include "moves/movegen.h"
#include "position/attack.h"
#include "tablebase/tablebase.h"
#include "tablebase/tablebase_file.h"

namespace {

namespace fs = std::filesystem;

const std::string TABLES = std::string(QUOLL_TEST_DATA) + "/syzygy";
constexpr int ANSWER_MS = 120000;
constexpr int TB_WIN = 9000;  // the score of a tablebase win at the root

const std::string KQK = "8/8/8/4k3/8/8/8/KQ6 w - - 0 1";
const std::set<std::string> KQK_WINNING = {"a1a2", "a1b2", "b1c1", "b1d1", "b1e1", "b1f1", "b1g1",
                                           "b1h1", "b1a2", "b1b2", "b1c2", "b1b3", "b1d3", "b1b4",
                                           "b1b5", "b1b6", "b1g6", "b1b7", "b1h7", "b1b8"};
// K+N v K+R with Black to move and 50 half-moves gone: only Nd4 keeps the
// knight out of reach and draws; every other move loses.
const std::string KNVKR = "8/2k5/4K3/8/8/5n2/6R1/8 b - - 50 70";

// The cp score of an info line; a mate counts as 99999 (or its negative).
int score_of(const std::string &info) {
    const std::size_t cp = info.find(" score cp ");
    if (cp != std::string::npos) return std::stoi(info.substr(cp + 10));
    return info.find(" score mate -") != std::string::npos ? -99999 : 99999;
}

// A scratch folder of the test's own, removed at the end.
class ScratchFolder {
public:
    ScratchFolder() {
        char name[] = "/tmp/quoll-tb-XXXXXX";
        path_ = mkdtemp(name) ? name : "";
    }
    ~ScratchFolder() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    const std::string &path() const { return path_; }

    void copy_table(const std::string &file) const { fs::copy_file(TABLES + "/" + file, path_ + "/" + file); }
    // A copy of a table file cut to bytes.
    void cut_table(const std::string &file, std::uintmax_t bytes) const {
        copy_table(file);
        fs::resize_file(path_ + "/" + file, bytes);
    }
    void write(const std::string &file, const std::string &text) const { std::ofstream(path_ + "/" + file) << text; }
    // A copy of a table file as edit leaves its bytes, under the name as_name
    // (the file's own by default).
    void edit_table(const std::string &file, const std::function<void(std::string &)> &edit,
                    const std::string &as_name = "") const {
        std::ifstream in(TABLES + "/" + file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        edit(bytes);
        std::ofstream(path_ + "/" + (as_name.empty() ? file : as_name), std::ios::binary) << bytes;
    }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(path_)) names.push_back(entry.path().filename().string());
        return names;
    }

private:
    std::string path_;
};

// The engine in UCI mode.
class UciEngine {
public:
    UciEngine() {
        engine_.send("uci");
        EXPECT_TRUE(engine_.wait_for("uciok", nullptr, ANSWER_MS, &startup_));
    }
    // Waits for the engine to end, so that it removes what it made (a folder of links to tables).
    ~UciEngine() {
        engine_.send("quit");
        engine_.wait_exit(ANSWER_MS);
    }

    const std::vector<std::string> &startup() const { return startup_; }

    // Sends a setoption line and returns the info strings it brought.
    std::vector<std::string> set(const std::string &name, const std::string &value) {
        engine_.send("setoption name " + name + " value " + value);
        return until_ready();
    }

    std::vector<std::string> until_ready() {
        engine_.send("isready");
        std::vector<std::string> seen;
        EXPECT_TRUE(engine_.wait_for("readyok", nullptr, ANSWER_MS, &seen)) << "the engine did not answer isready";
        seen.pop_back();
        return seen;
    }

    struct Answer {
        std::string move;               // of the bestmove line
        std::string last_info;          // the last info depth line
        int score = 0;                  // its score
        std::vector<std::string> info;  // every info depth line
    };

    Answer search(const std::string &position, const std::string &go = "go depth 6") {
        engine_.send(position.rfind("position", 0) == 0 ? position : "position fen " + position);
        engine_.send(go);
        std::vector<std::string> seen;
        std::string bestmove;
        Answer a;
        if (!engine_.wait_for("bestmove", &bestmove, ANSWER_MS, &seen)) {
            ADD_FAILURE() << "no bestmove after " << position;
            return a;
        }
        std::istringstream(bestmove) >> a.move >> a.move;
        for (const std::string &line : seen)
            if (line.rfind("info depth", 0) == 0) {
                a.last_info = line;
                a.info.push_back(line);
            }
        a.score = score_of(a.last_info);
        return a;
    }

private:
    EngineProcess engine_;
    std::vector<std::string> startup_;
};

bool contains(const std::vector<std::string> &lines, const std::string &text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string &l) { return l.find(text) != std::string::npos; });
}

std::string joined(const std::vector<std::string> &lines) {
    std::string all;
    for (const std::string &l : lines) all += l + "\n";
    return all;
}

TEST(Tablebase, OptionsAreOfferedAndAPathReportsItsTables) {
    UciEngine engine;
    for (const char *option : {"option name SyzygyPath type string default <empty>",
                               "option name SyzygyProbeDepth type spin default 1 min 1 max 100",
                               "option name Syzygy50MoveRule type check default true",
                               "option name SyzygyProbeLimit type spin default 7 min 0 max 7"})
        EXPECT_TRUE(contains(engine.startup(), option)) << option;
    // Fifteen tables with their DTZ files, the largest of four men.
    const std::vector<std::string> loaded = engine.set("SyzygyPath", TABLES);
    EXPECT_TRUE(contains(loaded, "info string Syzygy: 15 tables found, 15 of them with a DTZ file, up to 4 men"))
        << joined(loaded);
    // A folder named twice holds its tables once.
    const std::vector<std::string> twice = engine.set("SyzygyPath", TABLES + ":" + TABLES);
    EXPECT_TRUE(contains(twice, "info string Syzygy: 15 tables found, 15 of")) << joined(twice);
    // Option names do not depend on case; <empty> switches the tables off without a word.
    EXPECT_TRUE(engine.set("syzygypath", "<empty>").empty());
}

TEST(Tablebase, UnusablePathsAreReportedAndPlayGoesOn) {
    ScratchFolder empty, unrelated, file_holder;
    unrelated.write("notes.txt", "not a table\n");
    unrelated.write("KQvK.txt", "not a table either\n");
    file_holder.write("file", "x");
    struct Case {
        std::string path, message;
    };
    const std::string long_path = "/" + std::string(4096, 'a');
    const Case cases[] = {
        {empty.path(), "info string Syzygy: 0 tables found in " + empty.path()},
        {unrelated.path(), "info string Syzygy: 0 tables found in " + unrelated.path()},
        {file_holder.path() + "/file", "is not a folder"},
        {"/no/such/folder", "/no/such/folder: No such file or directory"},
        {long_path, "File name too long"},
        {"/no/such/folder:" + empty.path(), "info string Syzygy: 0 tables found in /no/such/folder:"},
    };
    UciEngine engine;
    for (const Case &c : cases) {
        const std::vector<std::string> said = engine.set("SyzygyPath", c.path);
        EXPECT_TRUE(contains(said, c.message)) << c.path.substr(0, 80) << " said:\n" << joined(said);
        EXPECT_TRUE(contains(said, "0 tables found")) << c.path.substr(0, 80);
        // No tables: the search runs as without them, and no tbhits are shown.
        const UciEngine::Answer a = engine.search(KQK, "go depth 3");
        EXPECT_FALSE(a.move.empty());
        EXPECT_EQ(a.last_info.find("tbhits"), std::string::npos) << a.last_info;
    }
}

TEST(Tablebase, RootKeepsTheWinningMoves) {
    UciEngine engine;
    engine.set("SyzygyPath", TABLES);
    for (const char *go : {"go depth 1", "go depth 2", "go depth 5", "go depth 9", "go movetime 300"}) {
        const UciEngine::Answer a = engine.search(KQK, go);
        EXPECT_TRUE(KQK_WINNING.count(a.move)) << go << ": " << a.move;
        EXPECT_EQ(a.score, TB_WIN) << go << ": " << a.last_info;
        EXPECT_NE(a.last_info.find(" tbhits "), std::string::npos) << a.last_info;
    }
}

// With UCI_ShowWDL a won tablebase position is certain on every line.
TEST(Tablebase, AWonPositionShowsCertainWinningChances) {
    UciEngine engine;
    engine.set("SyzygyPath", TABLES);
    engine.set("UCI_ShowWDL", "true");
    const UciEngine::Answer a = engine.search(KQK, "go depth 6");
    ASSERT_FALSE(a.info.empty());
    for (const std::string &line : a.info) {
        if (line.find(" score ") != std::string::npos) {
            EXPECT_NE(line.find(" wdl 1000 0 0 "), std::string::npos) << line;
        }
    }
}

// The last info line of each MultiPV line, by number from 1.
std::vector<std::string> last_lines(const UciEngine::Answer &a, int lines) {
    std::vector<std::string> last(static_cast<std::size_t>(lines) + 1);
    for (const std::string &line : a.info) {
        const std::size_t at = line.find(" multipv ");
        const int k = at == std::string::npos ? 1 : std::stoi(line.substr(at + 9));
        if (k >= 1 && k <= lines) last[static_cast<std::size_t>(k)] = line;
    }
    return last;
}

std::string pv_start(const std::string &info) {
    const std::size_t at = info.find(" pv ");
    return at == std::string::npos ? "" : info.substr(at + 4, 4);
}

TEST(Tablebase, EveryMultiPvLineKeepsTheResultOfItsMove) {
    struct Case {
        std::string fen;
        int multipv;
        const char *go;
        std::set<std::string> best;  // the moves that keep the best result
        std::vector<int> scores;     // each line's score, the first as with one line
    };
    const std::set<std::string> draws = {"f3d4"};
    const Case cases[] = {
        {KNVKR, 1, "go depth 8", draws, {0}},
        {KNVKR, 2, "go depth 8", draws, {0, -TB_WIN}},
        {KNVKR, 3, "go depth 3", draws, {0, -TB_WIN, -TB_WIN}},
        {KNVKR, 3, "go depth 9", draws, {0, -TB_WIN, -TB_WIN}},
        {KQK, 2, "go depth 8", KQK_WINNING, {TB_WIN, TB_WIN}},
        {KQK, 4, "go depth 5", KQK_WINNING, {TB_WIN, TB_WIN, TB_WIN, TB_WIN}},
    };
    UciEngine engine;
    engine.set("SyzygyPath", TABLES);
    for (const Case &c : cases) {
        engine.set("MultiPV", std::to_string(c.multipv));
        const UciEngine::Answer a = engine.search(c.fen, c.go);
        const std::string name = c.fen + " MultiPV " + std::to_string(c.multipv) + " " + c.go;
        EXPECT_TRUE(c.best.count(a.move)) << name << ": " << a.move;
        const std::vector<std::string> last = last_lines(a, c.multipv);
        EXPECT_EQ(pv_start(last[1]), a.move) << name << ": " << last[1];
        for (int k = 1; k <= c.multipv; ++k) {
            const std::string &line = last[static_cast<std::size_t>(k)];
            EXPECT_EQ(score_of(line), c.scores[static_cast<std::size_t>(k - 1)]) << name << " line " << k << ": " << line;
            // A line that loses shows a move the tables call lost, and the reverse.
            EXPECT_EQ(c.best.count(pv_start(line)) == 1, k == 1 || c.scores[static_cast<std::size_t>(k - 1)] == c.scores[0])
                << name << " line " << k << ": " << line;
        }
    }
}

TEST(Tablebase, AWeakerLevelNeverPlaysALosingMoveOverADrawingOne) {
    // The weakest level searches three lines and picks among them at random.
    UciEngine engine;
    engine.set("SyzygyPath", TABLES);
    engine.set("UCI_LimitStrength", "true");
    engine.set("UCI_Elo", "1000");
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(engine.search(KNVKR, "go depth 6").move, "f3d4") << "search " << i;
        const std::string move = engine.search(KQK, "go depth 4").move;
        EXPECT_TRUE(KQK_WINNING.count(move)) << "search " << i << ": " << move;
    }
}

TEST(Tablebase, FiftyMoveCounterAndRepetitionsForceProgress) {
    // DTZ 17 from the position: with 83 half-moves gone only the four shortest
    // ways (Kb2, Qf1, Qb6, Qg6) still win; with 90 gone the rule saves Black.
    const std::set<std::string> shortest = {"a1b2", "b1f1", "b1b6", "b1g6"};
    UciEngine engine;
    engine.set("SyzygyPath", TABLES);
    UciEngine::Answer a = engine.search("8/8/8/4k3/8/8/8/KQ6 w - - 83 1");
    EXPECT_TRUE(shortest.count(a.move)) << a.move;
    EXPECT_EQ(a.score, TB_WIN) << a.last_info;
    // Once the position has come back, only the shortest ways are kept too,
    // so the game cannot go round in circles.
    for (const char *go : {"go depth 1", "go depth 6"}) {
        a = engine.search("position fen " + KQK + " moves b1c2 e5e6 c2b1 e6e5", go);
        EXPECT_TRUE(shortest.count(a.move)) << go << ": " << a.move;
    }
    a = engine.search("8/8/8/4k3/8/8/8/KQ6 w - - 90 1");
    EXPECT_EQ(a.score, 0) << a.last_info;
    engine.set("Syzygy50MoveRule", "false");
    a = engine.search("8/8/8/4k3/8/8/8/KQ6 w - - 90 1");
    EXPECT_EQ(a.score, TB_WIN) << a.last_info;
    EXPECT_TRUE(shortest.count(a.move)) << "with the rule off the shortest way is kept: " << a.move;
    // A probe limit of 0 switches every probe off.
    engine.set("Syzygy50MoveRule", "true");
    engine.set("SyzygyProbeLimit", "0");
    a = engine.search(KQK, "go depth 3");
    EXPECT_NE(a.score, TB_WIN) << a.last_info;
    EXPECT_NE(a.last_info.find(" tbhits 0 "), std::string::npos) << a.last_info;
}

TEST(Tablebase, ResultsAreExact) {
    struct Case {
        const char *fen;
        const char *result;  // for the side to move
        int score;           // the root score the search reports
    };
    const Case cases[] = {
        {"8/8/8/4k3/8/8/8/KQ6 w - - 0 1", "tablebase: win, DTZ 17", TB_WIN},
        {"8/8/8/4k3/8/8/8/KB6 w - - 0 1", "tablebase: draw, DTZ 0", 0},
        {"8/8/8/4k3/8/8/8/KN6 b - - 0 1", "tablebase: draw, DTZ 0", 0},
        // K+P v K on both sides of the key-square rule: with White to move the
        // king reaches a key square of the e4 pawn (d6, e6, f6); with Black to
        // move the opposition keeps it out.
        {"4k3/8/8/4K3/4P3/8/8/8 w - - 0 1", "tablebase: win", TB_WIN},
        {"4k3/8/8/4K3/4P3/8/8/8 b - - 0 1", "tablebase: draw", 0},
        // The king on the sixth rank in front of its pawn wins whoever moves.
        {"4k3/8/4K3/4P3/8/8/8/8 b - - 0 1", "tablebase: loss", -TB_WIN},
        {"4k3/8/4K3/4P3/8/8/8/8 w - - 0 1", "tablebase: win", TB_WIN},
        // A rook pawn with the defender in the corner is a draw.
        {"k7/8/K7/P7/8/8/8/8 w - - 0 1", "tablebase: draw", 0},
        // K+R v K+P: the move decides whether the rook wins the pawn in time.
        {"8/8/8/8/8/2k5/1p6/1R2K3 w - - 0 1", "tablebase: win", TB_WIN},
        {"8/8/8/8/8/2k5/1p6/1R2K3 b - - 0 1", "tablebase: draw", 0},
    };
    std::string console_input = "tb " + TABLES + "\n";
    for (const Case &c : cases) console_input += std::string("setboard ") + c.fen + "\neval\n";
    const std::string out = run_engine(console_input);
    std::istringstream lines(out);
    std::vector<std::string> results;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("tablebase: ", 0) == 0) results.push_back(line);
    ASSERT_EQ(results.size(), std::size(cases)) << out;

    UciEngine engine;
    engine.set("SyzygyPath", TABLES);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(results[i].rfind(cases[i].result, 0), 0u) << cases[i].fen << ": " << results[i];
        const UciEngine::Answer a = engine.search(cases[i].fen);
        EXPECT_EQ(a.score, cases[i].score) << cases[i].fen << ": " << a.last_info;
    }
}


TEST(Tablebase, WinsKQvKAgainstItselfWithinTheFiftyMoveRule) {
    UciEngine engine;
    engine.set("SyzygyPath", TABLES);
    const auto game = std::make_unique<position_t>();
    position_t &pos = *game;
    ASSERT_TRUE(board_from_fen(pos, KQK.c_str()));
    std::string position = "position fen " + KQK + " moves";
    int plies = 0;
    while (first_legal_move(pos) != 0) {
        ASSERT_LT(pos.fifty, 100) << "the fifty-move rule ended the game: " << position;
        const UciEngine::Answer a = engine.search(position, "go depth 7");
        move_t m;
        ASSERT_TRUE(parse_move(pos, a.move.c_str(), &m) && make_if_legal(pos, move_word(m)))
            << a.move << " after " << position;
        position += " " + a.move;
        ++plies;
    }
    EXPECT_TRUE(in_check(pos)) << "stalemate after " << position;
    EXPECT_EQ(pos.side, BLACK) << position;
    std::printf("KQvK won in %d plies\n", plies);
}

TEST(Tablebase, SearchProbesAfterCapturesAndPawnMoves) {
    // Five men, more than the tables hold, so only the search probes: taking
    // the knight leads to a K+R v K+P position that the tables call won.
    UciEngine engine;
    engine.set("SyzygyPath", TABLES);
    const UciEngine::Answer a = engine.search("8/8/8/8/1k6/8/2n1p3/3RK3 w - - 0 1", "go depth 6");
    const std::size_t at = a.last_info.find(" tbhits ");
    ASSERT_NE(at, std::string::npos) << a.last_info;
    EXPECT_GT(std::stoll(a.last_info.substr(at + 8)), 0) << a.last_info;
}

// An info line without the figures that depend on the clock.
std::string without_timing(const std::string &info) {
    std::istringstream words(info);
    std::string out, word;
    while (words >> word) {
        if (word == "time" || word == "nps") {
            words >> word;
            continue;
        }
        out += word + " ";
    }
    return out;
}

// A console search of fen to depth 8 after the lines of setup: its
// iteration lines. Each line is sent once the one before has been served.
std::string console_search(EngineProcess &engine, const std::string &setup, const std::string &fen) {
    if (!setup.empty()) engine.send(setup);
    engine.send("setboard " + fen);
    engine.send("sd 8");
    engine.send("go");
    std::vector<std::string> seen;
    EXPECT_TRUE(engine.wait_for("move ", nullptr, ANSWER_MS, &seen)) << "no move after " << setup;
    std::string iterations;
    for (const std::string &line : seen)
        if (line.size() > 2 && line[0] == ' ' && line[1] >= '1' && line[1] <= '9') iterations += line + "\n";
    return iterations;
}

TEST(Tablebase, ChangingTheTablesForgetsTheirScores) {
    // K+Q v K+R, the queen pinned: once the tables have scored it, a search
    // without them, with others or with probes off must not meet their
    // scores in the transposition table, and answers as a fresh engine does.
    const std::string kqkr = "8/8/8/8/8/2k5/8/KQ5r w - - 0 1";
    const std::string go = "go depth 9";
    ScratchFolder other;
    other.copy_table("KPvK.rtbw");
    other.copy_table("KPvK.rtbz");
    struct Case {
        std::string name, value;
        std::string fresh_path;  // the path a fresh engine is given
    };
    const Case cases[] = {
        {"SyzygyPath", "<empty>", "<empty>"},
        {"SyzygyPath", other.path(), other.path()},
        {"SyzygyProbeLimit", "0", TABLES},
    };
    for (const Case &c : cases) {
        UciEngine engine;
        engine.set("SyzygyPath", TABLES);
        EXPECT_FALSE(engine.search("8/8/8/8/1k6/8/2n1p3/3RK3 w - - 0 1", go).move.empty());
        EXPECT_EQ(engine.search(kqkr, go).score, TB_WIN);
        engine.set(c.name, c.value);
        const UciEngine::Answer after = engine.search(kqkr, go);

        UciEngine fresh;
        fresh.set("SyzygyPath", c.fresh_path);
        if (c.name != "SyzygyPath") fresh.set(c.name, c.value);
        const UciEngine::Answer expected = fresh.search(kqkr, go);
        EXPECT_LT(expected.score, 2000) << expected.last_info;
        EXPECT_EQ(without_timing(after.last_info), without_timing(expected.last_info)) << c.name << " " << c.value;
        EXPECT_EQ(after.move, expected.move) << c.name << " " << c.value;
    }
    // The console's tb command likewise.
    for (const std::string &second : {std::string("off"), other.path()}) {
        EngineProcess changed, fresh;
        console_search(changed, "tb " + TABLES, kqkr);
        const std::string after = console_search(changed, "tb " + second, kqkr);
        const std::string expected = console_search(fresh, second == "off" ? "" : "tb " + second, kqkr);
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(after, expected) << "tb " << second;
    }
}

TEST(Tablebase, DamagedFilesAreLeftOutAtLoad) {
    // Each file damaged in a copy of K+Q v K, K+R v K and K+Q v K+R; cut
    // files that pass Fathom's own size test made it read past their end,
    // and a symbol tree that refers to itself made it recurse until the
    // stack ran out.
    using Edit = std::function<void(std::string &)>;
    const auto cut_to = [](std::size_t n) -> Edit { return [n](std::string &b) { b.resize(n); }; };
    struct Case {
        std::string file;
        Edit damage;
        std::string count;  // the count message that follows
    };
    const std::string all_dtz = "3 tables found, 3 of them with a DTZ file";
    const Case cases[] = {
        {"KQvKR.rtbw", cut_to(272), "2 tables found, 2 of them with a DTZ file"},
        {"KQvKR.rtbw", cut_to(6800), "2 tables found, 2 of them with a DTZ file"},
        {"KQvKR.rtbz", cut_to(102992), "3 tables found, 2 of them with a DTZ file"},
        {"KQvKR.rtbz", [](std::string &b) { b.append(64, '\0'); }, "3 tables found, 2 of them with a DTZ file"},
        {"KQvK.rtbw", [](std::string &b) { std::fill(b.begin() + 38, b.begin() + 89, '\0'); },
         "2 tables found, 2 of them with a DTZ file"},
        {"KQvK.rtbw", [](std::string &b) { b[13] = 7; }, "2 tables found, 2 of them with a DTZ file"},  // block size
        {"KRvK.rtbz", cut_to(0), "3 tables found, 2 of them with a DTZ file"},
        {"KRvK.rtbz", cut_to(3), "3 tables found, 2 of them with a DTZ file"},
    };
    for (const Case &c : cases) {
        ScratchFolder folder;
        for (const char *file : {"KQvK.rtbw", "KQvK.rtbz", "KRvK.rtbw", "KRvK.rtbz", "KQvKR.rtbw", "KQvKR.rtbz"})
            if (file != c.file) folder.copy_table(file);
        folder.edit_table(c.file, c.damage);
        UciEngine engine;
        const std::vector<std::string> said = engine.set("SyzygyPath", folder.path());
        EXPECT_TRUE(contains(said, "info string Syzygy: " + folder.path() + "/" + c.file + " is damaged and left out"))
            << c.file << ":\n" << joined(said);
        EXPECT_TRUE(contains(said, c.count)) << c.file << ":\n" << joined(said);
        for (const char *fen : {"7r/8/8/3k4/8/8/8/K5Q1 w - - 0 1", "6r1/8/3k4/8/8/8/1Q6/K7 b - - 0 1",
                                "8/8/8/3k4/8/8/6r1/KQ6 b - - 0 1", "8/8/8/4k3/8/8/8/KQ6 b - - 0 1",
                                "8/8/8/4k3/8/8/8/KR6 b - - 0 1"}) {
            const UciEngine::Answer a = engine.search(fen, "go depth 5");
            EXPECT_FALSE(a.move.empty()) << c.file << ": " << fen;
        }
        // The good tables load again afterwards.
        EXPECT_TRUE(contains(engine.set("SyzygyPath", TABLES), "15 tables found"));
        EXPECT_EQ(engine.search(KQK).score, TB_WIN);
    }
}

TEST(Tablebase, TheGoodTablesBesideADamagedOneServeAndLeaveNothingBehind) {
    // Fathom opens the files of its folders by name, so beside a damaged
    // file it is given a folder of links to the good ones, in TMPDIR; that
    // folder goes when the tables are replaced and when the engine ends.
    ScratchFolder tables, tmp;
    for (const char *file : {"KQvK.rtbw", "KQvK.rtbz", "KRvK.rtbw", "KRvK.rtbz"}) tables.copy_table(file);
    tables.cut_table("KQvKR.rtbw", 272);
    const char *old_tmpdir = std::getenv("TMPDIR");
    const std::string kept = old_tmpdir != nullptr ? old_tmpdir : "";
    setenv("TMPDIR", tmp.path().c_str(), 1);
    EngineProcess engine;
    if (old_tmpdir != nullptr) setenv("TMPDIR", kept.c_str(), 1);
    else unsetenv("TMPDIR");
    const auto ask = [&engine](const std::string &line, const std::string &until) {
        engine.send(line);
        std::vector<std::string> seen;
        EXPECT_TRUE(engine.wait_for(until, nullptr, ANSWER_MS, &seen)) << line;
        return seen;
    };
    ask("uci", "uciok");
    ask("setoption name SyzygyPath value " + tables.path() + ":" + TABLES, "info string Syzygy: 15 tables found");
    // The good K+Q v K+R table of the second folder takes the damaged one's place.
    engine.send("position fen 7r/8/8/3k4/8/8/8/K5Q1 w - - 0 1");
    std::string info;
    for (const std::string &line : ask("go depth 4", "bestmove"))
        if (line.rfind("info depth 4 ", 0) == 0) info = line;
    EXPECT_EQ(score_of(info), TB_WIN) << info;
    ASSERT_EQ(tmp.files().size(), 1u);
    // Each new path's folder replaces the old one (the tables copied into
    // memory are linked from one too), and an empty path leaves none.
    ask("setoption name SyzygyPath value " + tables.path(), "info string Syzygy: 2 tables found");
    EXPECT_EQ(tmp.files().size(), 1u);
    ask("setoption name SyzygyPath value " + TABLES, "info string Syzygy: 15 tables found");
    EXPECT_EQ(tmp.files().size(), 1u);
    ask("setoption name SyzygyPath value <empty>\nisready", "readyok");
    EXPECT_TRUE(tmp.files().empty());
    ask("setoption name SyzygyPath value " + tables.path(), "info string Syzygy: 2 tables found");
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(ANSWER_MS), 0);
    EXPECT_TRUE(tmp.files().empty());
}

TEST(Tablebase, FilesThatHoldAnotherTableThanTheirNameAreLeftOut) {
    // The prober trusted the name: K+P v K as K+Q v K's DTZ file overflowed
    // its stack at the first root probe, K+R v K as K+Q v K's WDL file broke
    // its assertion at the root and in the search.
    struct Case {
        std::string good;                 // the file that stays good
        std::string source, as_name;      // a good file copied in under a name not its own
        std::string message, count;
    };
    const Case cases[] = {
        {"KQvK.rtbw", "KPvK.rtbz", "KQvK.rtbz", "(its pieces are KPvK)", "1 table found, 0 of them with a DTZ file"},
        {"KQvK.rtbz", "KRvK.rtbw", "KQvK.rtbw", "(its pieces are KRvK)", "0 tables found"},
        {"KQvK.rtbz", "KQvKR.rtbw", "KQvK.rtbw", "(its pieces are not KQvK)", "0 tables found"},
        {"KQvK.rtbw", "KQvK.rtbw", "KQvK.rtbz", "(a win/draw/loss file)", "1 table found, 0 of them"},
        {"KQvK.rtbz", "KQvK.rtbz", "KQvK.rtbw", "(a DTZ file)", "0 tables found"},
    };
    for (const Case &c : cases) {
        ScratchFolder folder;
        folder.copy_table(c.good);
        folder.edit_table(c.source, [](std::string &) {}, c.as_name);
        UciEngine engine;
        const std::vector<std::string> said = engine.set("SyzygyPath", folder.path());
        const std::string name = c.source + " as " + c.as_name;
        EXPECT_TRUE(contains(said, "info string Syzygy: " + folder.path() + "/" + c.as_name + " does not match its name " +
                                       c.message + " and is left out"))
            << name << ":\n" << joined(said);
        EXPECT_TRUE(contains(said, c.count)) << name << ":\n" << joined(said);
        // Root probes, and in-search probes after Qxh1.
        for (const char *fen : {"8/8/8/4k3/8/8/8/KQ6 w - - 0 1", "8/8/8/4k3/8/8/8/KQ6 b - - 0 1",
                                "8/8/8/4k3/8/8/8/KQ5n w - - 0 1"}) {
            const UciEngine::Answer a = engine.search(fen, "go depth 5");
            EXPECT_FALSE(a.move.empty()) << name << ": " << fen;
        }
    }
}

TEST(Tablebase, TableFilesChangedOnDiskAfterTheirCheckLeaveTheEngineServing) {
    // Fathom reads whatever its files hold when it probes: K+Q v K's file cut
    // to 10 bytes after a search had read it made the next search loop for
    // ever, deaf to stop and quit; cut to nothing before its first probe, it
    // ended the program (status 1); K+R v K written over it, the library's
    // assertion aborted it. Small tables are served from copies in memory,
    // which keep answering; a file read from disk (no memory for copies
    // here) is found changed when the next search starts, and the tables go
    // off with a message. Either way the search answers, and only protocol
    // lines reach standard output.
    struct Change {
        const char *what;
        bool after_a_search;
        std::function<void(const std::string &file)> apply;
    };
    const Change changes[] = {
        {"cut to 10 bytes after a search", true, [](const std::string &file) { fs::resize_file(file, 10); }},
        {"cut to nothing", false, [](const std::string &file) { fs::resize_file(file, 0); }},
        {"K+R v K written over it", false,
         [](const std::string &file) {
             std::ifstream in(TABLES + "/KRvK.rtbw", std::ios::binary);
             std::ofstream(file, std::ios::binary | std::ios::trunc) << in.rdbuf();  // the same file, new bytes
         }},
    };
    const std::vector<std::string> protocol = {"id ", "option ", "uciok", "readyok", "info ", "bestmove "};
    for (const bool in_memory : {true, false}) {
        for (const Change &change : changes) {
            const std::string name = std::string(change.what) + (in_memory ? ", copied into memory" : ", read from disk");
            ScratchFolder folder;
            folder.copy_table("KQvK.rtbw");
            folder.copy_table("KQvK.rtbz");
            if (!in_memory) setenv("QUOLL_SYZYGY_MEMORY_MB", "0", 1);
            EngineProcess engine;
            unsetenv("QUOLL_SYZYGY_MEMORY_MB");
            std::vector<std::string> seen;
            const auto ask = [&](const std::string &line, const std::string &until) {
                engine.send(line);
                return engine.wait_for(until, nullptr, 20000, &seen);
            };
            ASSERT_TRUE(ask("uci", "uciok")) << name;
            ASSERT_TRUE(ask("setoption name SyzygyPath value " + folder.path(), "info string Syzygy: 1 table found"))
                << name;
            ASSERT_TRUE(ask("isready", "readyok")) << name;
            engine.send("position fen 8/8/8/4k3/8/8/8/1Q2K3 w - - 0 1");
            if (change.after_a_search) {
                ASSERT_TRUE(ask("go depth 6", "bestmove")) << name;
            }
            change.apply(folder.path() + "/KQvK.rtbw");
            const std::size_t before = seen.size();
            if (!ask("go depth 8", "bestmove")) {
                ADD_FAILURE() << name << ": no answer";
                continue;
            }
            std::string last_info;
            for (std::size_t i = before; i < seen.size(); ++i)
                if (seen[i].rfind("info depth 8 ", 0) == 0) last_info = seen[i];
            const bool switched_off = contains(seen, "info string Syzygy: " + folder.path() +
                                                         "/KQvK.rtbw has changed since it was checked; tablebases are off");
            EXPECT_EQ(switched_off, !in_memory) << name << ":\n" << joined(seen);
            if (in_memory) {
                EXPECT_EQ(score_of(last_info), TB_WIN) << name << ": " << last_info;
            }
            ASSERT_TRUE(ask("isready", "readyok")) << name;
            engine.send("quit");
            EXPECT_EQ(engine.wait_exit(20000), 0) << name;
            std::string line;
            while (engine.read_line(line, 1000)) seen.push_back(line);
            for (const std::string &l : seen)
                EXPECT_TRUE(std::any_of(protocol.begin(), protocol.end(),
                                        [&l](const std::string &p) { return l.rfind(p, 0) == 0; }) ||
                            l + "\n" == STARTUP_LINE)
                    << name << ": not a protocol line: " << l;
        }
    }
}

TEST(Tablebase, NoTableFilePassesTheCheckUnderAnotherName) {
    // Every file of the tests' tables passes under its own name and under no
    // other, of either kind.
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(TABLES)) {
        const std::string name = entry.path().filename().string();
        if (tb_is_table_name(name, ".rtbw") || tb_is_table_name(name, ".rtbz")) names.push_back(name);
    }
    ASSERT_EQ(names.size(), 30u);
    for (const std::string &file : names)
        for (const std::string &as_name : names) {
            const tb_file_check_t check = tb_check_table_file(TABLES + "/" + file, as_name);
            if (file == as_name) {
                EXPECT_EQ(check.verdict, tb_file_verdict_t::good) << file << ": " << check.reason;
            } else {
                EXPECT_NE(check.verdict, tb_file_verdict_t::good) << file << " as " << as_name;
            }
        }
}

// Recurses without end, as a malformed table made the prober do: each call
// reads its caller's frame after it returns, so no call can become a jump.
volatile char never = 0;
int bottomless(volatile char *caller) {
    volatile char frame[256];
    frame[0] = static_cast<char>(caller[0] + 1);
    if (frame[0] == never && caller[1] == 1) return 0;
    return bottomless(frame) + caller[0];
}

TEST(Tablebase, TheProbeGuardSurvivesAStackOverflowAndBadReads) {
    // A probe that overflows the stack or reads past a file's mapping ends
    // with a failed probe, not with the process.
    EXPECT_FALSE(tb_run_guarded([] {
        volatile char start[2] = {1, 0};
        bottomless(start);
    }));
    EXPECT_FALSE(tb_run_guarded([] {
        void *page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(page, MAP_FAILED);
        static_cast<volatile char *>(page)[0] = 1;
    }));
    EXPECT_FALSE(tb_run_guarded([] {
        // A mapping beyond the end of a file: SIGBUS.
        FILE *file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        void *page = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fileno(file), 0);
        ASSERT_NE(page, MAP_FAILED);
        never = static_cast<volatile char *>(page)[0];
    }));
    // And again after the faults: the guard is still in place.
    EXPECT_FALSE(tb_run_guarded([] {
        volatile char start[2] = {1, 0};
        bottomless(start);
    }));
    static int runs = 0;
    EXPECT_TRUE(tb_run_guarded([] { ++runs; }));
    EXPECT_EQ(runs, 1);
}

TEST(Tablebase, AnEmptyPathKeepsTheBenchSignature) {
    // Tables loaded and then turned off leave the bench as a fresh engine
    // walks it. The whole bench takes long in a sanitizer build that checks
    // the position at every move, so the wait is longer than run_engine's.
    const auto bench_nodes = [](const std::string &setup) {
        EngineProcess engine;
        engine.write_all(setup + "bench\n");
        engine.close_input();
        const std::string out = engine.read_all(500000);
        const size_t end = out.rfind(" nodes ");
        const size_t start = out.rfind('\n', end);
        EXPECT_NE(end, std::string::npos) << out;
        return end == std::string::npos ? std::string() : out.substr(start + 1, end - start - 1);
    };
    const std::string plain = bench_nodes("");
    EXPECT_FALSE(plain.empty());
    EXPECT_EQ(bench_nodes("tb " + TABLES + "\ntb off\n"), plain);
}

}  // namespace
