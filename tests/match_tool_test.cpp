// The referee's endings, the built-in openings, and quoll_match end to end:
// games that end by the rules, a summary that adds up, and a side that
// plays an illegal move losing loudly.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine_pipe.h"
#include "openings.h"
#include "position/board.h"
#include "referee.h"

namespace {

std::vector<std::string> split(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

// Runs quoll_match with the arguments; its standard output and error together.
std::string run_match(const std::string &arguments, int *status) {
    EnginePipe shell("/bin/sh", {"-c", std::string(QUOLL_MATCH_BINARY) + " " + arguments + " 2>&1"});
    shell.close_input();
    std::string out = shell.read_all(300000);
    *status = shell.wait_exit(10000);
    return out;
}

class TempFile {
public:
    explicit TempFile(const std::string &text) {
        char name[] = "/tmp/quoll_match_test_XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        path = name;
        std::ofstream(path) << text;
    }
    ~TempFile() { std::remove(path.c_str()); }
    std::string path;
};

TEST(Referee, EndsGamesByTheRules) {
    struct Case {
        const char *moves;
        bool ended;
        Ending ending;
    };
    const Case cases[] = {
        {"f2f3 e7e5 g2g4 d8h4", true, Ending::checkmate},
        {"f2f3 e7e5 g2g4", false, Ending::checkmate},
        // The shortest known stalemate from the start position.
        {"e2e3 a7a5 d1h5 a8a6 h5a5 h7h5 h2h4 a6h6 a5c7 f7f6 c7d7 e8f7 d7b7 d8d3 b7b8 d3h7 b8c8 f7g6 c8e6", true,
         Ending::stalemate},
        // The start position for the third time.
        {"g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8", true, Ending::repetition},
        {"g1f3 g8f6 f3g1 f6g8", false, Ending::repetition},
        // A pawn move between the visits makes them different positions.
        {"g1f3 g8f6 f3g1 f6g8 e2e3 e7e6 g1f3 g8f6 f3g1 f6g8", false, Ending::repetition},
    };
    for (const Case &c : cases) {
        Referee game;
        ASSERT_TRUE(game.start(split(c.moves))) << c.moves;
        Ending how = Ending::no_answer;
        EXPECT_EQ(game.ended(&how, 100), c.ended) << c.moves;
        if (c.ended) {
            EXPECT_EQ(how, c.ending) << c.moves;
        }
    }
    Referee game;
    ASSERT_TRUE(game.start({"e2e4", "e7e5", "g1f3", "b8c6"}));
    Ending how = Ending::no_answer;
    EXPECT_FALSE(game.ended(&how, 5));
    ASSERT_TRUE(game.play("f1b5"));
    EXPECT_TRUE(game.ended(&how, 5));
    EXPECT_EQ(how, Ending::move_limit);

    std::string why;
    EXPECT_FALSE(game.start({"e2e4", "e7e5", "e1e3"}, &why));
    EXPECT_NE(why.find("e1e3"), std::string::npos) << why;
    ASSERT_TRUE(game.start({"e2e4"}));
    EXPECT_FALSE(game.play("e2e4")) << "the pawn has gone";
    EXPECT_FALSE(game.play("junk"));
    EXPECT_EQ(game.position_line(), "position startpos moves e2e4");
}

TEST(MatchOpenings, BuiltInSetIsLegalShortAndVaried) {
    const std::vector<Opening> &openings = builtin_openings();
    EXPECT_GE(openings.size(), 40u);
    std::set<Opening> seen;
    std::set<std::string> first_moves;
    for (const Opening &o : openings) {
        std::string text;
        for (const std::string &m : o) text += m + " ";
        Referee game;
        std::string why;
        EXPECT_TRUE(game.start(o, &why)) << why;
        Ending how;
        EXPECT_FALSE(game.ended(&how, 1000)) << text;
        EXPECT_GE(o.size(), 4u) << text;
        EXPECT_LE(o.size(), 8u) << text;
        EXPECT_TRUE(seen.insert(o).second) << "twice: " << text;
        first_moves.insert(o[0]);
    }
    EXPECT_GE(first_moves.size(), 5u) << "openings from several first moves";
    ASSERT_TRUE(board_from_fen(START_FEN));
}

TEST(MatchOpenings, ReadsAFileOfMoveLists) {
    TempFile file("# a comment\n\ne2e4 e7e5\n  d2d4   d7d5 c2c4\n");
    std::vector<Opening> openings;
    std::string error;
    ASSERT_TRUE(read_openings(file.path, &openings, &error)) << error;
    EXPECT_EQ(openings, (std::vector<Opening>{{"e2e4", "e7e5"}, {"d2d4", "d7d5", "c2c4"}}));
    TempFile empty("# nothing\n");
    EXPECT_FALSE(read_openings(empty.path, &openings, &error));
    EXPECT_FALSE(read_openings("/nonexistent/openings.txt", &openings, &error));
    EXPECT_NE(error.find("/nonexistent/openings.txt"), std::string::npos);
}

// The parts of a line between ", " separators.
std::vector<std::string> parts(const std::string &line) {
    std::vector<std::string> out;
    std::size_t start = 0, comma;
    while ((comma = line.find(", ", start)) != std::string::npos) {
        out.push_back(line.substr(start, comma - start));
        start = comma + 2;
    }
    out.push_back(line.substr(start));
    return out;
}

// The number after "name " in the line, or -1.
int number_after(const std::string &line, const std::string &name) {
    const std::size_t at = line.find(name + " ");
    if (at == std::string::npos) return -1;
    return std::atoi(line.c_str() + at + name.size() + 1);
}

// Two games between default engines at a very fast clock: each is replayed
// here move by move and must be legal and end as reported, by a rule. The
// allowance is wide because the sanitizer build's engine needs several
// milliseconds for even the shortest search, and runs out of a clock this
// short; how well the engine keeps time is not the point here.
TEST(MatchTool, PlaysLegalGamesAndSummarises) {
    int status = -1;
    const std::string out = run_match("--games 2 --tc 200+10 -j 2 --overrun 10000 --moves", &status);
    EXPECT_EQ(status, 0) << out;
    std::istringstream lines(out);
    std::string line, summary;
    std::set<int> games;
    std::set<std::string> colours_of_a;
    while (std::getline(lines, line)) {
        if (line.rfind("summary: ", 0) == 0) summary = line;
        if (line.rfind("game ", 0) != 0) continue;
        // game 1: white A, black B, 1-0 checkmate, 87 plies, least time left: ..., moves e2e4 ...
        const std::vector<std::string> p = parts(line);
        ASSERT_EQ(p.size(), 7u) << line;
        games.insert(std::atoi(line.c_str() + 5));
        const std::string white = p[0].substr(p[0].find("white ") + 6);
        EXPECT_EQ(p[1], white == "A" ? "black B" : "black A") << line;
        colours_of_a.insert(white == "A" ? "white" : "black");
        const std::string result = p[2].substr(0, p[2].find(' '));
        const std::string ending = p[2].substr(p[2].find(' ') + 1);
        ASSERT_EQ(p[6].rfind("moves ", 0), 0u) << line;
        const std::vector<std::string> moves = split(p[6].substr(6));
        EXPECT_EQ(std::to_string(moves.size()) + " plies", p[3]) << line;
        Referee game;
        std::string why;
        ASSERT_TRUE(game.start(moves, &why)) << why;
        Ending how;
        ASSERT_TRUE(game.ended(&how, 400)) << line;
        EXPECT_EQ(ending_name(how), ending) << line;
        EXPECT_EQ(result, how == Ending::checkmate ? (board->side == WHITE ? "0-1" : "1-0") : "1/2-1/2") << line;
    }
    EXPECT_EQ(games, (std::set<int>{1, 2})) << out;
    EXPECT_EQ(colours_of_a.size(), 2u) << "A plays each colour once\n" << out;
    ASSERT_EQ(summary.rfind("summary: A vs B, games 2, wins ", 0), 0u) << out;
    EXPECT_EQ(number_after(summary, "wins") + number_after(summary, "draws") + number_after(summary, "losses"), 2)
        << summary;
    EXPECT_NE(summary.find(", Elo "), std::string::npos) << summary;
    EXPECT_NE(summary.find("losses on time 0, faults 0"), std::string::npos) << summary;
    ASSERT_TRUE(board_from_fen(START_FEN));
}

// A side that answers with an illegal move loses that game, and the tool
// says so loudly and fails.
TEST(MatchTool, IllegalMoveLosesLoudly) {
    TempFile engine(
        "while read -r line; do case $line in\n"
        "  uci) echo uciok ;; isready) echo readyok ;; go*) echo bestmove e2e5 ;; quit) exit 0 ;;\n"
        "esac; done\n");
    int status = -1;
    const std::string out = run_match("--games 2 --tc 1000+10 --b-cmd 'sh " + engine.path + "'", &status);
    EXPECT_EQ(status, 2) << out;
    EXPECT_NE(out.find("FAULT: black played illegal \"bestmove e2e5\" after position startpos moves"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("FAULT: white played illegal \"bestmove e2e5\""), std::string::npos) << out;
    EXPECT_NE(out.find("summary: A vs B, games 2, wins 2, draws 0, losses 0, score 100.0 %"), std::string::npos)
        << out;
    EXPECT_NE(out.find("faults 2"), std::string::npos) << out;

    const std::string missing = run_match("--games 2 --b-cmd /nonexistent/engine", &status);
    EXPECT_EQ(status, 2) << missing;
    EXPECT_NE(missing.find("FAULT: B did not start"), std::string::npos) << missing;
}

TEST(MatchTool, RefusesBadArguments) {
    TempFile bad_opening("e2e4 e7e5\ne2e4 e2e4\n");
    const struct {
        std::string arguments;
        std::string message;
    } cases[] = {
        {"--openings " + bad_opening.path, "opening move e2e4 is illegal after position startpos moves e2e4"},
        {"--openings /nonexistent/openings.txt", "cannot read /nonexistent/openings.txt"},
        {"--tc 2000", "bad value for --tc"},
        {"--games 0", "bad value for --games"},
        {"--move-limit 5000", "bad value for --move-limit"},
        {"--frobnicate 1", "unknown option --frobnicate"},
        {"--games", "--games needs a value"},
    };
    for (const auto &c : cases) {
        int status = -1;
        const std::string out = run_match(c.arguments, &status);
        EXPECT_EQ(status, 1) << c.arguments;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.arguments << "\n" << out;
        EXPECT_NE(out.find("usage: quoll_match"), std::string::npos) << c.arguments;
    }
}

}  // namespace
