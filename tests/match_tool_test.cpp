// The referee's endings, the built-in openings and the openings file, and
// quoll_match end to end: games from the start position or a FEN, on a
// clock or limited by nodes, that end by the rules, a summary that adds up,
// and a side that plays an illegal move losing loudly.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine_pipe.h"
#include "openings.h"
#include "referee.h"

namespace {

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

// White mates with Qb8 once the kings stand on g6 and g8.
constexpr const char *QUEEN_MATES_FEN = "7k/8/5K2/8/8/8/8/1Q6 w - - 0 1";
// The rook's king steps aside and back, black's king with it.
constexpr const char *ROOK_FEN = "8/8/8/4k3/8/8/4K3/4R3 w - - 0 1";

TEST(Referee, EndsGamesByTheRules) {
    struct Case {
        const char *fen;  // "" for the start position
        const char *moves;
        bool ended;
        Ending ending;
    };
    const Case cases[] = {
        {"", "f2f3 e7e5 g2g4 d8h4", true, Ending::checkmate},
        {"", "f2f3 e7e5 g2g4", false, Ending::checkmate},
        // The shortest known stalemate from the start position.
        {"", "e2e3 a7a5 d1h5 a8a6 h5a5 h7h5 h2h4 a6h6 a5c7 f7f6 c7d7 e8f7 d7b7 d8d3 b7b8 d3h7 b8c8 f7g6 c8e6", true,
         Ending::stalemate},
        // The start position for the third time.
        {"", "g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8", true, Ending::repetition},
        {"", "g1f3 g8f6 f3g1 f6g8", false, Ending::repetition},
        // A pawn move between the visits makes them different positions.
        {"", "g1f3 g8f6 f3g1 f6g8 e2e3 e7e6 g1f3 g8f6 f3g1 f6g8", false, Ending::repetition},
        // From a FEN: the position it sets up counts as the game's first.
        {QUEEN_MATES_FEN, "f6g6 h8g8 b1b8", true, Ending::checkmate},
        {QUEEN_MATES_FEN, "f6g6 h8g8", false, Ending::checkmate},
        {"7k/8/6Q1/8/8/8/8/7K b - - 0 1", "", true, Ending::stalemate},
        {ROOK_FEN, "e2d2 e5d5 d2e2 d5e5 e2d2 e5d5 d2e2 d5e5", true, Ending::repetition},
        {ROOK_FEN, "e2d2 e5d5 d2e2 d5e5", false, Ending::repetition},
        // The FEN's half-move clock counts towards the fifty moves.
        {"8/8/8/4k3/8/8/4K3/4R3 w - - 99 80", "e1a1", true, Ending::fifty_moves},
        {"8/8/8/4k3/8/8/4K3/4R3 w - - 98 80", "e1a1", false, Ending::fifty_moves},
        {"8/8/8/4k3/8/8/3rK3/8 w - - 0 1", "e2d2", true, Ending::insufficient_material},
    };
    for (const Case &c : cases) {
        Referee game;
        std::string why;
        ASSERT_TRUE(game.start({c.fen, words(c.moves), ""}, &why)) << c.fen << " " << c.moves << ": " << why;
        Ending how = Ending::no_answer;
        EXPECT_EQ(game.ended(&how, 100), c.ended) << c.fen << " " << c.moves;
        if (c.ended) {
            EXPECT_EQ(how, c.ending) << c.fen << " " << c.moves;
        }
    }
    Referee game;
    ASSERT_TRUE(game.start({"", {"e2e4", "e7e5", "g1f3", "b8c6"}, ""}));
    Ending how = Ending::no_answer;
    EXPECT_FALSE(game.ended(&how, 5));
    ASSERT_TRUE(game.play("f1b5"));
    EXPECT_TRUE(game.ended(&how, 5));
    EXPECT_EQ(how, Ending::move_limit);

    std::string why;
    EXPECT_FALSE(game.start({"", {"e2e4", "e7e5", "e1e3"}, ""}, &why));
    EXPECT_NE(why.find("e1e3"), std::string::npos) << why;
    ASSERT_TRUE(game.start({"", {"e2e4"}, ""}));
    EXPECT_FALSE(game.play("e2e4")) << "the pawn has gone";
    EXPECT_FALSE(game.play("junk"));
    EXPECT_EQ(game.position_line(), "position startpos moves e2e4");

    ASSERT_TRUE(game.start({ROOK_FEN, {}, ""}));
    EXPECT_EQ(game.position_line(), std::string("position fen ") + ROOK_FEN);
    ASSERT_TRUE(game.play("e2d2"));
    EXPECT_EQ(game.position_line(), std::string("position fen ") + ROOK_FEN + " moves e2d2");
    EXPECT_FALSE(game.start({ROOK_FEN, {"e5d5"}, ""}, &why)) << "black is not to move";
    EXPECT_NE(why.find("e5d5"), std::string::npos) << why;
    // Black's king stands in check with White to move.
    EXPECT_FALSE(game.start({"7k/8/8/8/8/8/8/Q6K w - - 0 1", {}, ""}, &why));
    EXPECT_NE(why.find("refuses the FEN 7k/8/8/8/8/8/8/Q6K w - - 0 1"), std::string::npos) << why;
}

TEST(MatchOpenings, BuiltInSetIsLegalShortAndVaried) {
    const std::vector<Opening> &openings = builtin_openings();
    EXPECT_GE(openings.size(), 40u);
    std::set<Opening> seen;
    std::set<std::string> first_moves;
    for (const Opening &o : openings) {
        std::string text;
        for (const std::string &m : o.moves) text += m + " ";
        Referee game;
        std::string why;
        EXPECT_TRUE(o.fen.empty() && o.expected.empty()) << text;
        EXPECT_TRUE(game.start(o, &why)) << why;
        Ending how;
        EXPECT_FALSE(game.ended(&how, 1000)) << text;
        EXPECT_GE(o.moves.size(), 4u) << text;
        EXPECT_LE(o.moves.size(), 8u) << text;
        EXPECT_TRUE(seen.insert(o).second) << "twice: " << text;
        first_moves.insert(o.moves[0]);
    }
    EXPECT_GE(first_moves.size(), 5u) << "openings from several first moves";
}

TEST(MatchOpenings, ReadsAFileOfMoveListsAndFens) {
    TempFile file(
        "# a comment\n\ne2e4 e7e5\n  d2d4   d7d5 c2c4\n"
        "8/8/8/4k3/8/8/4K3/4R3 w - - 0 1\n"
        // The move counters may be left out; moves and a result may follow.
        "8/8/8/4k3/8/8/4K3/4R3 b - - e5d5 e2d2 1/2-1/2\n"
        "7k/8/5K2/8/8/8/8/1Q6 w - - 3 40 f6g6 1-0\n"
        "8/8/8/4k3/8/8/4K3/4R3 b - - 7 e5d5\n"
        "e2e4 0-1\n");
    std::vector<Opening> openings;
    std::string error;
    ASSERT_TRUE(read_openings(file.path, &openings, &error)) << error;
    const std::vector<Opening> expected = {
        {"", {"e2e4", "e7e5"}, ""},
        {"", {"d2d4", "d7d5", "c2c4"}, ""},
        {"8/8/8/4k3/8/8/4K3/4R3 w - - 0 1", {}, ""},
        {"8/8/8/4k3/8/8/4K3/4R3 b - -", {"e5d5", "e2d2"}, "1/2-1/2"},
        {"7k/8/5K2/8/8/8/8/1Q6 w - - 3 40", {"f6g6"}, "1-0"},
        {"8/8/8/4k3/8/8/4K3/4R3 b - - 7", {"e5d5"}, ""},
        {"", {"e2e4"}, "0-1"},
    };
    ASSERT_EQ(openings.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(openings[i].fen, expected[i].fen) << i;
        EXPECT_EQ(openings[i].moves, expected[i].moves) << i;
        EXPECT_EQ(openings[i].expected, expected[i].expected) << i;
        Referee game;
        std::string why;
        EXPECT_TRUE(game.start(openings[i], &why)) << i << ": " << why;
    }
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

// Games between default engines, each replayed here move by move from its
// opening's position: every move legal, and the game ended as reported, by
// a rule. On the clock the allowance is wide because the sanitizer build's
// engine needs several milliseconds for even the shortest search, and runs
// out of a clock this short; how well the engine keeps time is not the
// point here. Limited by nodes there is no clock at all.
TEST(MatchTool, PlaysLegalGamesAndSummarises) {
    const std::string mate = std::string(QUEEN_MATES_FEN) + " f6g6 h8g8";
    struct Case {
        std::string arguments;
        std::string openings;   // the openings file, or "" for the built-in set
        int games;
        int move_limit;
        std::string expected;  // the summary's line on expected results, or "" for none
    } cases[] = {
        {"--tc 200+10 -j 2 --overrun 10000", "", 2, 400, ""},
        {"--nodes 500 -j 2", "", 2, 40, ""},
        // White mates at once: as expected in the first pair, and in the third
        // game better for A, White there, than the draw claimed.
        {"--nodes 2000 -j 2", mate + " 1-0\n" + mate + " 1/2-1/2\n", 3, 400,
         "expected results: games 3, as expected 2, better for A 1, better for B 0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments);
        std::optional<TempFile> file;
        const bool by_nodes = c.arguments.find("--nodes") != std::string::npos;
        std::string arguments = c.arguments + " --moves --games " + std::to_string(c.games) + " --move-limit " +
                                std::to_string(c.move_limit);
        std::vector<Opening> openings = builtin_openings();
        if (!c.openings.empty()) {
            file.emplace(c.openings);
            arguments += " --openings " + file->path;
            std::string error;
            ASSERT_TRUE(read_openings(file->path, &openings, &error)) << error;
        }
        int status = -1;
        const std::string out = run_match(arguments, &status);
        EXPECT_EQ(status, 0) << out;
        std::istringstream lines(out);
        std::string line, summary, expected;
        std::set<int> games;
        std::set<std::string> colours_of_a;
        while (std::getline(lines, line)) {
            if (line.rfind("summary: ", 0) == 0) summary = line;
            if (line.rfind("expected results: ", 0) == 0) expected = line;
            if (line.rfind("game ", 0) != 0) continue;
            // game 1: white A, black B, 1-0 checkmate, 87 plies, [least time left: ..., ]
            // [expected 1-0, ]moves e2e4 ...
            const std::vector<std::string> p = parts(line);
            ASSERT_GE(p.size(), 5u) << line;
            const int number = std::atoi(line.c_str() + 5);
            games.insert(number);
            const std::string white = p[0].substr(p[0].find("white ") + 6);
            EXPECT_EQ(p[1], white == "A" ? "black B" : "black A") << line;
            colours_of_a.insert(white == "A" ? "white" : "black");
            const std::string result = p[2].substr(0, p[2].find(' '));
            const std::string ending = p[2].substr(p[2].find(' ') + 1);
            EXPECT_EQ(line.find("least time left") == std::string::npos, by_nodes) << line;
            ASSERT_EQ(p.back().rfind("moves ", 0), 0u) << line;
            const std::vector<std::string> moves = words(p.back().substr(6));
            EXPECT_EQ(std::to_string(moves.size()) + " plies", p[3]) << line;
            const Opening &opening = openings[static_cast<std::size_t>(number - 1) / 2 % openings.size()];
            EXPECT_EQ(line.find(", expected " + opening.expected + ", ") != std::string::npos, !opening.expected.empty())
                << line;
            Referee game;
            std::string why;
            ASSERT_TRUE(game.start({opening.fen, moves, ""}, &why)) << why;
            Ending how;
            ASSERT_TRUE(game.ended(&how, c.move_limit)) << line;
            EXPECT_EQ(ending_name(how), ending) << line;
            EXPECT_EQ(result, how == Ending::checkmate ? (game.side_to_move() == WHITE ? "0-1" : "1-0") : "1/2-1/2") << line;
        }
        std::set<int> all;
        for (int g = 1; g <= c.games; ++g) all.insert(g);
        EXPECT_EQ(games, all) << out;
        EXPECT_EQ(colours_of_a.size(), 2u) << "A plays each colour\n" << out;
        ASSERT_EQ(summary.rfind("summary: A vs B, games " + std::to_string(c.games) + ", wins ", 0), 0u) << out;
        EXPECT_EQ(number_after(summary, "wins") + number_after(summary, "draws") + number_after(summary, "losses"),
                  c.games)
            << summary;
        EXPECT_NE(summary.find(", Elo "), std::string::npos) << summary;
        EXPECT_NE(summary.find("losses on time 0, faults 0"), std::string::npos) << summary;
        EXPECT_EQ(expected, c.expected) << out;
    }
}

// The referee sends the game from its FEN and the node limit instead of a
// clock: this engine answers with a legal move only when it gets exactly
// those lines.
TEST(MatchTool, SendsTheFenAndTheNodeLimit) {
    TempFile engine(
        "while read -r line; do case $line in\n"
        "  uci) echo uciok ;; isready) echo readyok ;; quit) exit 0 ;;\n"
        "  'position fen 7k/8/5K2/8/8/8/8/1Q6 w - - 0 1 moves f6g6') seen=yes ;;\n"
        "  position*) seen=no ;;\n"
        "  'go nodes 777') if [ \"$seen\" = yes ]; then echo bestmove h8g8; else echo bestmove 0000; fi ;;\n"
        "  go*) echo bestmove 0000 ;;\n"
        "esac; done\n");
    TempFile openings(std::string(QUEEN_MATES_FEN) + " f6g6\n");
    int status = -1;
    const std::string out = run_match("--games 2 --nodes 777 --move-limit 2 --openings " + openings.path +
                                          " --a-cmd 'sh " + engine.path + "' --b-cmd 'sh " + engine.path + "'",
                                      &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("match A vs B: 2 games at 777 nodes a move, 1 openings"), std::string::npos) << out;
    EXPECT_NE(out.find("game 1: white A, black B, 1/2-1/2 move limit, 2 plies\n"), std::string::npos) << out;
    EXPECT_NE(out.find("summary: A vs B, games 2, wins 0, draws 2, losses 0"), std::string::npos) << out;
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
    TempFile bad_fen("8/8/8/4k3/8/8/4K3/4R3 w - - 0 1\n8/8/8/8/8/8/8/8 w - - 0 1 e2e4\n");
    const struct {
        std::string arguments;
        std::string message;
    } cases[] = {
        {"--openings " + bad_opening.path, "opening move e2e4 is illegal after position startpos moves e2e4"},
        {"--openings /nonexistent/openings.txt", "cannot read /nonexistent/openings.txt"},
        {"--openings " + bad_fen.path, "the engine refuses the FEN 8/8/8/8/8/8/8/8 w - - 0 1"},
        {"--nodes 0", "bad value for --nodes"},
        {"--tc 1000+10 --nodes 500", "--tc and --nodes exclude each other"},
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
