// The console game as a person plays it: hints, analysis, clocks,
// resigning, the game's moves and its PGN file; through the real program,
// and the PGN reader and writer on their own.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "engine_process.h"
#include "frontend/pgn.h"
#include "moves/makemove.h"
#include "moves/san.h"
#include "position/position.h"

namespace {

const std::string START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

int count_of(const std::string &out, const std::string &text) {
    int n = 0;
    for (std::size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
    return n;
}

// The first line of out that starts with prefix, without it; "" for none.
std::string line_after(const std::string &out, const std::string &prefix) {
    const std::size_t at = out.rfind(prefix, 0) == 0 ? 0 : out.find("\n" + prefix);
    if (at == std::string::npos) return "";
    const std::size_t from = at + (at == 0 && out.rfind(prefix, 0) == 0 ? 0 : 1) + prefix.size();
    return out.substr(from, out.find('\n', from) - from);
}

// A folder of its own for the files of a test, removed with it.
class TempDir {
public:
    TempDir() {
        char name[] = "/tmp/quoll_game_XXXXXX";
        EXPECT_NE(mkdtemp(name), nullptr);
        path = name;
    }
    ~TempDir() { EXPECT_EQ(std::system(("rm -rf '" + path + "'").c_str()), 0); }
    std::string file(const std::string &name, const std::string &text) const {
        const std::string full = path + "/" + name;
        std::ofstream(full) << text;
        return full;
    }
    std::string path;
};

// hint shows the move the engine would play, as a fresh engine's go would
// play it, and plays nothing.
TEST(ConsoleGame, HintSuggestsWithoutPlaying) {
    const std::string out = run_engine("sd 4\nhint\ngetfen\nmoves\n");
    const std::string hint = line_after(out, "hint ");
    ASSERT_FALSE(hint.empty()) << out;
    EXPECT_EQ(out.find("\nmove "), std::string::npos) << out;
    EXPECT_NE(out.find("\n" + START + "\n\nno moves yet\n\n"), std::string::npos) << out;
    // The same search as the engine's own move.
    const std::string played = run_engine("sd 4\ngo\n");
    EXPECT_EQ(line_after(played, "move "), hint) << played;
    // Not at a limited strength, and none where no move is left.
    EXPECT_EQ(line_after(run_engine("elo 1000\nsd 4\nhint\n"), "hint "), hint);
    EXPECT_EQ(run_engine("setboard 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1\nhint\n"),
              "no hint: the side to move has no legal move (1-0 {White mates})\n\n");
}

// analyze searches until a line comes: Enter ends it, another line is then
// carried out; a search that runs out of depth waits for the line too.
TEST(ConsoleGame, AnalyzeUntilALine) {
    {
        EngineProcess console;
        console.send("sd 2");
        console.send("analyze");
        ASSERT_TRUE(console.wait_for(" 4 ", nullptr, 20000)) << "no analysis";
        console.send("");
        ASSERT_TRUE(console.wait_for("analysis ended", nullptr, 20000));
        console.send("getfen");
        ASSERT_TRUE(console.wait_for(START, nullptr, 20000)) << "the analysis changed the game";
        console.send("analyze");
        ASSERT_TRUE(console.wait_for(" 4 ", nullptr, 20000)) << "no analysis";
        console.send("e4");  // ends the analysis, then is played and answered at sd 2
        std::string move;
        ASSERT_TRUE(console.wait_for("move ", &move, 20000));
        console.send("moves");
        std::string moves;
        ASSERT_TRUE(console.wait_for("1. e4 ", &moves, 20000)) << move;
        console.send("quit");
        EXPECT_EQ(console.wait_exit(), 0);
    }
    {
        // Bare kings: the deepest iteration comes soon, and the analysis waits.
        EngineProcess console;
        console.send("setboard 7k/8/8/8/8/8/8/K7 w - - 0 1");
        console.send("analyze");
        ASSERT_TRUE(console.wait_for("20 ", nullptr, 20000)) << "no analysis";
        EXPECT_FALSE(console.wait_for("analysis ended", nullptr, 1000));
        console.send("stop");
        EXPECT_TRUE(console.wait_for("analysis ended", nullptr, 20000));
        console.close_input();
        const std::string rest = console.read_all();
        EXPECT_EQ(rest.find("Unknown option"), std::string::npos) << rest;  // stop only ended it
        EXPECT_EQ(console.wait_exit(), 0);
    }
    // Lines already waiting end it too, and the end of input ends the program.
    int status = -1;
    const std::string out = run_engine("analyze\ngetfen\n", {}, &status);
    EXPECT_NE(out.find("analysis ended\n\n\n" + START + "\n"), std::string::npos) << out;
    EXPECT_EQ(status, 0);
    EXPECT_NE(run_engine("analyze", {}, &status).find("analysis ended"), std::string::npos);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(run_engine("setboard 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1\nanalyze\n"),
              "nothing to analyze: the side to move has no legal move (1/2-1/2 {Stalemate})\n\n");
}

// level and time set a clock, show it, refuse what they cannot read and
// change nothing then; both clocks follow each move.
TEST(ConsoleGame, ClockSettings) {
    struct Case {
        const char *input;
        const char *output;
    };
    const Case cases[] = {
        {"level\n", "no clock\n\n"},
        {"level 40 5\nlevel\n",
         "level 40 moves in 5:00.0; clock: White 5:00.0, Black 5:00.0\n\n"
         "level 40 moves in 5:00.0; clock: White 5:00.0, Black 5:00.0\n\n"},
        {"time 1:30 2\n", "time 1:30.0 + 2.0 s; clock: White 1:30.0, Black 1:30.0\n\n"},
        {"level 0 0.5 0.1\n", "level 0:30.0 + 0.1 s; clock: White 0:30.0, Black 0:30.0\n\n"},
        {"time 90\n", "time 1:30:00.0; clock: White 1:30:00.0, Black 1:30:00.0\n\n"},
        {"time 5\ntime off\ntime\n", "time 5:00.0; clock: White 5:00.0, Black 5:00.0\n\nno clock\n\nno clock\n\n"},
    };
    for (const Case &c : cases) EXPECT_EQ(run_engine(c.input), c.output) << c.input;
    const std::string level_refused =
        "level needs the moves of a control (0 for the whole game), its time in minutes (5, 0.5 or 1:30) and an "
        "increment in seconds if wanted, or off; nothing changed\n\n";
    const std::string time_refused =
        "time needs a time in minutes (5, 0.5 or 1:30) and an increment in seconds if wanted, or off; nothing "
        "changed\n\n";
    for (const char *bad : {"level 40", "level x 5", "level -1 5", "level 40 0", "level 40 5 x", "level 40 1:60",
                            "level 40 5 3 1", "level 40 1:2:3", "level 40 99999999"})
        EXPECT_EQ(run_engine(std::string(bad) + "\nlevel\n"), level_refused + "no clock\n\n") << bad;
    for (const char *bad : {"time 0", "time -5", "time .", "time 5 -1", "time 5 3 3"})
        EXPECT_EQ(run_engine(std::string(bad) + "\n"), time_refused) << bad;

    // Both clocks after the typed move and after the engine's; the
    // increment is added, and a control's time after its last move.
    const std::string out = run_engine("level 2 0:10 1\nsd 1\ne4\nd4\n");
    EXPECT_EQ(count_of(out, "\nclock: White "), 4) << out;
    // After two moves each: 10 s, two seconds of increment and the next 10 s, less the little time used.
    const std::size_t last = out.rfind("\nclock: White 0:");
    ASSERT_NE(last, std::string::npos) << out;
    const double white = std::stod(out.substr(last + 16)), black = std::stod(out.substr(out.find(", Black 0:", last) + 10));
    EXPECT_TRUE(white >= 21.0 && white <= 22.0) << out;
    EXPECT_TRUE(black >= 21.0 && black <= 22.0) << out;
}

// A side whose time ran out before it moved loses; the engine answers no more.
TEST(ConsoleGame, LossOnTime) {
    // Each setting is answered before the clock is left to run down, on a slow build too.
    EngineProcess console;
    console.send("sd 1");
    console.send("time 0:00.3");
    ASSERT_TRUE(console.wait_for("time 0:00.3", nullptr, 20000));
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    console.send("e4");
    std::string result;
    EXPECT_TRUE(console.wait_for("0-1 {White loses on time}", &result, 20000));
    console.send("moves");
    console.close_input();
    const std::string rest = console.read_all();
    EXPECT_EQ(rest.find("move "), std::string::npos) << rest;
    EXPECT_NE(rest.find("1. e4 0-1\n"), std::string::npos) << rest;
    EXPECT_EQ(console.wait_exit(), 0);

    // Against a bare king or a lone minor piece a loss on time is a draw;
    // setboard starts both clocks afresh.
    struct Case {
        const char *fen;
        const char *move;
        const char *result;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/4K2Q b - - 0 1", "Kd7", "1-0 {Black loses on time}"},
        {"4k1n1/8/8/8/8/8/8/4K3 w - - 0 1", "Kd2", "1/2-1/2 {White ran out of time, Black cannot mate}"},
        {"4k3/8/8/8/8/8/8/2B1K3 b - - 0 1", "Kd7", "1/2-1/2 {Black ran out of time, White cannot mate}"},
    };
    EngineProcess again;
    again.send("time 0:00.3");
    for (const Case &c : cases) {
        again.send(std::string("setboard ") + c.fen);
        again.send("getfen");
        ASSERT_TRUE(again.wait_for(c.fen, nullptr, 20000));
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        again.send(c.move);
        EXPECT_TRUE(again.wait_for(c.result, nullptr, 20000)) << c.fen;
    }
    again.send("quit");
    EXPECT_EQ(again.wait_exit(), 0);
}

// resign ends the game for the side to move; moves shows the game numbered
// as the position's move number counts.
TEST(ConsoleGame, ResignAndMoves) {
    EXPECT_EQ(run_engine("setboard 4k3/8/8/8/8/8/8/R3K3 b - - 0 30\nresign\nKd7\nresign\nmoves\nundo\nmoves\n"),
              "1-0 {Black resigns}\n\n"
              // the move after the result is played, and not answered
              "the game is over: 1-0 {Black resigns}\n\n30... Kd7 1-0\n\n"
              "took back 30... Kd7\n\nno moves yet\n\n");
    EXPECT_EQ(run_engine("resign\nundo\nmoves\n"), "0-1 {White resigns}\n\nnothing to take back\n\nno moves yet 0-1\n\n");
    // Numbered as the position's move number counts.
    const std::string out = run_engine("sd 1\nsetboard 4k3/8/8/8/8/8/8/R3K3 b - - 0 30\nKd7\nmoves\n");
    const std::string reply = line_after(out, "move ");
    ASSERT_FALSE(reply.empty()) << out;
    const std::string san = reply.substr(reply.find('(') + 1, reply.find(')') - reply.find('(') - 1);
    EXPECT_NE(out.find("\n30... Kd7 31. " + san + "\n\n"), std::string::npos) << out;
}

// savepgn writes the game, loadpgn reads it back into the same game; files
// that cannot be read or played are refused with the reason, and the game stays.
TEST(ConsoleGame, PgnFiles) {
    const TempDir dir;
    const std::string saved = dir.path + "/game.pgn";
    const std::string out = run_engine("sd 1\ne4\nNf3\nmoves\ngetfen\nsavepgn " + saved + "\nnew\nloadpgn " + saved +
                                       "\nmoves\ngetfen\n");
    const std::string moves = line_after(out, "1. e4 ");
    ASSERT_FALSE(moves.empty()) << out;
    EXPECT_EQ(count_of(out, "\n1. e4 " + moves + "\n"), 2) << out;
    EXPECT_NE(out.find("\nsaved the game (4 moves) to " + saved + "\n\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nloaded 4 moves from " + saved + ", White to move\n\n"), std::string::npos) << out;
    const std::size_t fen = out.find(" w KQkq ");
    ASSERT_NE(fen, std::string::npos) << out;
    const std::string position = out.substr(out.rfind('\n', fen) + 1, out.find('\n', fen) - out.rfind('\n', fen) - 1);
    EXPECT_EQ(count_of(out, "\n" + position + "\n"), 2) << out;
    std::ifstream file(saved);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    for (const std::string &tag : {std::string("[Event \""), std::string("[Site \""), std::string("[Date \""),
                                  std::string("[Round \""), std::string("[White \"Player\"]"),
                                  "[Black \"" + NAME_VERSION + "\"]", std::string("[Result \"*\"]")})
        EXPECT_NE(text.find(tag), std::string::npos) << text;
    EXPECT_EQ(text.find("[FEN "), std::string::npos) << text;
    EXPECT_NE(text.find("\n\n1. e4 " + moves + " *\n"), std::string::npos) << text;

    // A finished game keeps its result: the engine answers no more moves.
    const std::string mate = dir.file("mate.pgn", "[Event \"x\"]\n[Result \"0-1\"]\n\n1. f3 e5 2. g4 Qh4# 0-1\n");
    EXPECT_EQ(run_engine("loadpgn " + mate + "\nsd 1\nmoves\na3\n"),
              "loaded 4 moves from " + mate + ", White to move; 0-1 {Black mates}\n\n"
              "search depth 1 plies, no time limit\n\n1. f3 e5 2. g4 Qh4# 0-1\n\nIllegal move (no such move)\n\n");

    struct Case {
        std::string file;
        std::string reason;
    };
    const Case refused[] = {
        {dir.path + "/missing.pgn", "No such file or directory"},
        {dir.path, "is a folder, not a PGN file"},
        {dir.file("empty.pgn", ""), "no game in it"},
        {dir.file("illegal.pgn", "1. e4 e5 2. Ke3 *\n"), "move 2 for White, Ke3, is not a legal move"},
        {dir.file("garbage.pgn", "1. e4 hello *\n"), "move 1 for Black, hello, is not a move"},
        {dir.file("fen.pgn", "[FEN \"8/8/8/8/8/8/8/8 w - - 0 1\"]\n\n*\n"),
         "its FEN tag is no position the engine can play: 8/8/8/8/8/8/8/8 w - - 0 1"},
    };
    for (const Case &c : refused)
        EXPECT_EQ(run_engine("setboard 4k3/8/8/8/8/8/8/4K3 w - - 0 1\nloadpgn " + c.file + "\ngetfen\n"),
                  "loadpgn: " + c.file + ": " + c.reason + "; the game stays\n\n\n4k3/8/8/8/8/8/8/4K3 w - - 0 1\n\n")
            << c.file;
    EXPECT_EQ(run_engine("loadpgn\nsavepgn\n"), "loadpgn needs the name of a PGN file\n\nsavepgn needs the name of a file\n\n");
    EXPECT_EQ(run_engine("savepgn /no/such/folder/game.pgn\n"),
              "savepgn: /no/such/folder/game.pgn: No such file or directory; nothing saved\n\n");
}

// The reader passes over what PGN files carry besides the moves, and the
// writer's text reads back as the same game.
TEST(Pgn, ReadsWhatFilesCarry) {
    const std::string text =
        "% an escape line\n"
        "[Event \"A \\\"quoted\\\" event\"]\n[White \"Ann\"]\n[Black \"Bob\"]\n[Result \"1/2-1/2\"]\n"
        "[FEN \"4k3/8/8/8/8/8/4P3/4K3 w - - 0 40\"]\n\n"
        "{A comment before the moves} 40.e4 $1 Kd7 ; a comment to the end of the line\n"
        "41. Ke2 (41. Kd2 Kc6 (41... Kd6) 42. Kc3) 41... Ke6 {with a (bracket} 42.Ke3! Ke5?? 1/2-1/2\n\n"
        "[Event \"the next game\"]\n\n1. d4 *\n";
    game_record_t record;
    pgn_players_t players;
    std::string error;
    ASSERT_TRUE(pgn_read(text, record, players, error)) << error;
    EXPECT_EQ(players.white, "Ann");
    EXPECT_EQ(players.black, "Bob");
    EXPECT_EQ(record.result, "1/2-1/2");
    EXPECT_EQ(record_san(record), "40. e4 Kd7 41. Ke2 Ke6 42. Ke3 Ke5");

    // Written out and read back: the same moves, start and result.
    const std::string written = pgn_text(record, players);
    EXPECT_NE(written.find("[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/4P3/4K3 w - - 0 40\"]\n"), std::string::npos) << written;
    EXPECT_NE(written.find("\n\n40. e4 Kd7 41. Ke2 Ke6 42. Ke3 Ke5 1/2-1/2\n\n"), std::string::npos) << written;
    game_record_t again;
    pgn_players_t names;
    ASSERT_TRUE(pgn_read(written, again, names, error)) << error;
    EXPECT_EQ(again.moves, record.moves);
    EXPECT_EQ(again.result, record.result);
    EXPECT_EQ(names.white, "Ann");

    // A failure leaves the record as it was.
    game_record_t kept = again;
    EXPECT_FALSE(pgn_read("1. e4 e5 2. Qxf7 *", kept, names, error));
    EXPECT_EQ(error, "move 2 for White, Qxf7, is not a legal move");
    EXPECT_EQ(kept.moves, record.moves);
}

// A long game: the lines stay within 80 columns, a move number with its move,
// and a result's reason is written as a comment before it.
TEST(Pgn, WritesLongGamesWrapped) {
    game_record_t record;
    position_t pos;
    ASSERT_TRUE(board_from_fen(pos, "4k3/8/8/8/8/8/8/R3K3 w - - 0 1"));
    record_start(record, pos);
    // The rook and the kings walk to and fro.
    const char *cycle[] = {"Ra2", "Kd7", "Ra1", "Ke8"};
    for (int i = 0; i < 60; ++i) {
        uint32_t move = 0;
        ASSERT_EQ(san_to_move(pos, cycle[i % 4], &move), san_status::found);
        ASSERT_TRUE(move_make(pos, move));
        record.moves.push_back(move);
    }
    record.result = "1/2-1/2 {Draw by repetition}";
    const std::string text = pgn_text(record, pgn_players_t{});
    const std::string moves = text.substr(text.find("\n\n") + 2);
    std::size_t from = 0;
    int lines = 0;
    for (std::size_t end = moves.find('\n'); end != std::string::npos && end > from; end = moves.find('\n', from)) {
        const std::string line = moves.substr(from, end - from);
        EXPECT_LE(line.size(), 79u) << line;
        EXPECT_NE(line.back(), '.') << line;
        from = end + 1;
        ++lines;
    }
    EXPECT_GE(lines, 4);
    EXPECT_NE(text.find("{Draw by repetition} 1/2-1/2\n\n"), std::string::npos) << text;
}

}  // namespace
