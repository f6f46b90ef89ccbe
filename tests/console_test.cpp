// The console commands through the real program, as a user types them.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "engine_process.h"
#include "frontend/uci.h"
#include "position/chess960.h"
#include "search/tt.h"

namespace {

const std::string START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const std::string HASH_MAX = std::to_string(TT_MAX_MB);

TEST(Console, CommandTexts) {
    struct Case {
        const char *input;
        std::string output;
    };
    const Case cases[] = {
        {"version\n", NAME_VERSION + "\n\n"},
        {"getfen\n", "\n" + START + "\n\n"},
        {"\n\n\n", ""},
        {"foo\n", "Unknown option: foo\nType help for the commands\n\n"},
        {"version \n", NAME_VERSION + "\n\n"},  // blanks around the words do not matter
        {"version 2\n", "Unknown option: version 2\nType help for the commands\n\n"},  // nor does it take anything more
        {"setboard 8/8/8/8/8/8/8/8 w - - 0 1\ngetfen\n", "Illegal position (FEN) !\n\n" + START + "\n\n"},
        // The refusal ends its line: the next output is not glued to it.
        {"setboard rnbqkbnr/ppppXppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\nversion\ngetfen\n",
         "Illegal position (FEN) !\n" + NAME_VERSION + "\n\n\n" + START + "\n\n"},
        {"setboard   4k3/8/8/8/8/8/8/4K3 b - - 3 40\ngetfen\nnew\ngetfen\n",
         "\n4k3/8/8/8/8/8/8/4K3 b - - 3 40\n\n\n" + START + "\n\n"},
        {"hash 64\nquit\nversion\n", "hash 64 MB\n\n"},
    };
    for (const Case &c : cases) {
        int status = -1;
        EXPECT_EQ(run_engine(c.input, {}, &status), c.output) << c.input;
        EXPECT_EQ(status, 0) << c.input;
    }
}

bool ends_with(const std::string &out, const std::string &tail) {
    return out.size() >= tail.size() && out.compare(out.size() - tail.size(), tail.size(), tail) == 0;
}

// The number of times text occurs in out.
int count_of(const std::string &out, const std::string &text) {
    int n = 0;
    for (std::size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
    return n;
}

const std::string START_DIAGRAM =
    "8 r n b q k b n r\n"
    "7 p p p p p p p p\n"
    "6 . . . . . . . .\n"
    "5 . . . . . . . .\n"
    "4 . . . . . . . .\n"
    "3 . . . . . . . .\n"
    "2 P P P P P P P P\n"
    "1 R N B Q K B N R\n"
    "  a b c d e f g h\n"
    "Side to move: white\n"
    "Castling: KQkq\n"
    "En passant: -\n"
    "FEN: " + START + "\n";

TEST(Console, BoardDiagram) {
    EXPECT_EQ(run_engine("board\n"), "\n" + START_DIAGRAM + "\n");
    EXPECT_EQ(run_engine("setboard r3k2r/8/8/8/4Pp2/8/8/R3K2R b Kq e3 0 20\nd\n"),
              "\n"
              "8 r . . . k . . r\n"
              "7 . . . . . . . .\n"
              "6 . . . . . . . .\n"
              "5 . . . . . . . .\n"
              "4 . . . . P p . .\n"
              "3 . . . . . . . .\n"
              "2 . . . . . . . .\n"
              "1 R . . . K . . R\n"
              "  a b c d e f g h\n"
              "Side to move: black\n"
              "Castling: Kq\n"
              "En passant: e3\n"
              "FEN: r3k2r/8/8/8/4Pp2/8/8/R3K2R b Kq e3 0 20\n"
              "\n");
}

// elo <n> limits the strength (clamped to the scale), elo off ends the limit,
// and each shows the setting; bench measures full strength whatever it is.
TEST(Console, EloCommand) {
    struct Case {
        const char *input;
        const char *output;
    };
    const Case cases[] = {
        {"elo\n", "elo off\n\n"},
        {"elo 1200\nelo\n", "elo 1200\n\nelo 1200\n\n"},
        {"elo 1200\nelo off\nelo\n", "elo 1200\n\nelo off\n\nelo off\n\n"},
        {"elo 500\nelo 99999999999\n",
         "elo needs a rating from 1000 to 2400 or off; it stays off\n\n"
         "elo needs a rating from 1000 to 2400 or off; it stays off\n\n"},
        {"elo 1200\nelo abc\nelo\n", "elo 1200\n\nelo needs a rating from 1000 to 2400 or off; it stays 1200\n\nelo 1200\n\n"},
        {"elonx\n", "Unknown option: elonx\nType help for the commands\n\n"},
    };
    for (const Case &c : cases) EXPECT_EQ(run_engine(c.input), c.output) << c.input;

    const auto nodes_of = [](const std::string &out) { return out.substr(0, out.find(" nodes")); };
    const std::string full = run_engine("bench 5\n");
    EXPECT_EQ(nodes_of(run_engine("elo 1000\nbench 5\n")), "elo 1000\n\n" + nodes_of(full));

    // A limited engine on the console answers with a legal move that does
    // not let Re1 mate.
    const std::string out = run_engine("elo 1400\nsetboard 4r1k1/3b1ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1\ngo\ngetfen\n");
    EXPECT_NE(out.find("\nmove "), std::string::npos) << out;
    EXPECT_EQ(out.find("/3R2K1 w"), std::string::npos) << out;  // a move was made
    for (const char *blunder : {"\nmove d1d2", "\nmove d1d3", "\nmove d1d4", "\nmove d1d5", "\nmove d1d6", "\nmove d1d7"})
        EXPECT_EQ(out.find(blunder), std::string::npos) << out;
}

// With the board on, the diagram follows the typed move and the engine's
// answer; off again, the console prints what it always has.
TEST(Console, BoardAfterEveryMove) {
    const std::string settings = "board on\n\nsearch depth 1 plies, no time limit\n\n";
    std::string out = run_engine("board on\nsd 1\ne4\nboard off\nNf3\n");
    ASSERT_EQ(out.rfind(settings, 0), 0u) << out;
    out.erase(0, settings.size());
    EXPECT_NE(out.find("\nboard off\n\n"), std::string::npos) << out;
    const std::string after_e4 = "8 r n b q k b n r\n7 p p p p p p p p\n6 . . . . . . . .\n5 . . . . . . . .\n"
                                 "4 . . . . P . . .\n3 . . . . . . . .\n2 P P P P . P P P\n1 R N B Q K B N R\n";
    EXPECT_EQ(out.rfind(after_e4, 0), 0u) << out;
    EXPECT_NE(out.find("FEN: rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1\n\n"), std::string::npos) << out;
    EXPECT_EQ(count_of(out, "Side to move: "), 2) << out;
    EXPECT_EQ(count_of(out, "\nmove "), 2) << out;
    // The second diagram comes right after the engine's move.
    const std::size_t reply = out.find("\nmove ");
    ASSERT_NE(reply, std::string::npos);
    const std::size_t line_end = out.find('\n', reply + 1);
    EXPECT_EQ(out.compare(line_end, 5, "\n\n8 r"), 0) << out;
    EXPECT_NE(out.find("Side to move: white\n", line_end), std::string::npos) << out;
    EXPECT_EQ(out.find("Side to move: ", out.find("\nmove ", line_end)), std::string::npos) << out;
}

// Moves typed in algebraic notation are played and answered, the engine's
// move carries its notation, and refused moves say why.
TEST(Console, AlgebraicMoves) {
    const std::string out = run_engine("sd 1\nNf3\ngetfen\n");
    const std::size_t reply = out.find("\nmove ");
    ASSERT_NE(reply, std::string::npos) << out;
    const std::string line = out.substr(reply + 1, out.find('\n', reply + 1) - reply - 1);
    // "move g8f6 (Nf6)": the coordinates, a blank, the notation in parentheses.
    ASSERT_GE(line.size(), 14u) << line;
    EXPECT_EQ(line.substr(9, 2), " (") << line;
    EXPECT_EQ(line.back(), ')') << line;
    EXPECT_NE(out.find("/5N2/PPPPPPPP/RNBQKB1R w KQkq"), std::string::npos) << out;

    EXPECT_EQ(run_engine("setboard 7K/2k5/8/R7/4Q2Q/5N2/8/RN5Q w - - 0 1\nNd2\nNd3\nh4h8\nxyz\nQh4h8\ngetfen\n"),
              "Illegal move (ambiguous)\n\n"
              "Illegal move (no such move)\n\n"
              "Illegal move\n\n"
              "Unknown option: xyz\nType help for the commands\n\n"
              "Illegal move (no such move)\n\n"
              "\n7K/2k5/8/R7/4Q2Q/5N2/8/RN5Q w - - 0 1\n\n");
}

// new960 sets up a start array by number, or a random one; O-O and O-O-O
// castle there, the king already on its destination or not; the diagram
// shows the rights by rook file.
TEST(Console, Chess960) {
    EXPECT_EQ(run_engine("new960 0\ngetfen\n"),
              "Chess960 start position 0: BBQNNRKR\n\n\nbbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1\n\n");
    EXPECT_EQ(run_engine("new960 518\ngetfen\n"),
              "Chess960 start position 518: RNBQKBNR\n\n\nrnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\n\n");
    EXPECT_EQ(run_engine("new960 0\nnew960 960\nnew960 x\nnew960 1 2\ngetfen\n"),
              "Chess960 start position 0: BBQNNRKR\n\n"
                  "new960 needs an array number from 0 to 959; the position stays\n\n"
                  "new960 needs an array number from 0 to 959; the position stays\n\n"
                  "new960 needs an array number from 0 to 959; the position stays\n\n"
                  "\nbbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1\n\n");
    // A random array: the number said is the position set.
    const std::string random = run_engine("new960\ngetfen\n");
    const std::string prefix = "Chess960 start position ";
    ASSERT_EQ(random.rfind(prefix, 0), 0u) << random;
    const int n = std::stoi(random.substr(prefix.size()));
    const std::string start = chess960_start_fen(n, n);
    EXPECT_NE(random.find("\n\n\n" + start.substr(0, start.find(' ')) + " w "), std::string::npos) << random;

    const std::string fen = "setboard k7/8/8/8/8/8/P7/R5KR w HA - 0 1\nsd 1\n";
    EXPECT_NE(run_engine(fen + "O-O\ngetfen\n").find("/P7/R4RK1 w - - 2 2\n"), std::string::npos);
    EXPECT_NE(run_engine(fen + "O-O-O\ngetfen\n").find("/P7/2KR3R w - - 2 2\n"), std::string::npos);
    EXPECT_NE(run_engine(fen + "d\n").find("\nCastling: HA\n"), std::string::npos);
}

// Each result announced from the position one move before it. When the typed
// move ends the game the engine does not answer it; undo, setboard and new go on.
TEST(Console, GameEndAnnouncements) {
    struct Case {
        const char *input;
        std::string output;
    };
    const Case cases[] = {
        {"setboard 7k/8/6K1/8/8/8/8/5Q2 w - - 0 1\nQf8#\n", "1-0 {White mates}\n\n"},
        {"setboard 5q2/8/8/8/8/6k1/8/7K b - - 0 1\nQf1+\n", "0-1 {Black mates}\n\n"},
        {"setboard 7k/8/6K1/8/8/8/8/5Q2 w - - 0 1\nQf7\nundo\nf1f8\n",
         "1/2-1/2 {Stalemate}\n\ntook back 1. Qf7\n\n1-0 {White mates}\n\n"},
        // a move played after the end is not answered, and the rule still holds
        {"setboard 7k/8/6K1/8/8/8/8/5Q2 w - - 99 80\nQf2\nKg8\n",
         "1/2-1/2 {Fifty-move rule}\n\n1/2-1/2 {Fifty-move rule}\n\n"},
        {"setboard 7k/8/6K1/8/8/8/1p6/3N4 w - - 0 1\nNxb2\n", "1/2-1/2 {Insufficient material}\n\n"},
        // the bishops left stand on dark squares
        {"setboard 8/8/4k2b/8/8/8/1n6/2B1K3 w - - 0 1\nBxb2\n", "1/2-1/2 {Insufficient material}\n\n"},
    };
    for (const Case &c : cases) EXPECT_EQ(run_engine(c.input), c.output) << c.input;

    // Black's king has one move in each position, so the engine's answers are
    // forced. The typed Kc4 brings the position about for the third time.
    const std::string cycle = "setboard 1R6/8/8/2B5/8/2K5/8/k7 w - - 0 1\nsd 1\nKc4\nKd4\nKc4\nKd4\nKc4\n";
    const std::string by_typed_move = run_engine(cycle + "undo\nKc3\n");
    EXPECT_EQ(count_of(by_typed_move, "\nmove "), 5) << by_typed_move;
    EXPECT_NE(by_typed_move.find("\nmove a2a1 (Ka1)\n\n1/2-1/2 {Draw by repetition}\n\n"), std::string::npos)
        << by_typed_move;
    EXPECT_EQ(count_of(by_typed_move, "{"), 1) << by_typed_move;
    // After undo the engine answers again: the fifth answer.
    EXPECT_TRUE(ends_with(by_typed_move, "\nmove a1a2 (Ka2)\n\n")) << by_typed_move;

    // Here the engine's answer brings the start position about for the third time.
    const std::string by_engine =
        run_engine("setboard 1R6/8/8/2B5/2K5/8/8/k7 w - - 0 1\nsd 1\nKd4\nKc4\nKd4\nKc4\n");
    EXPECT_EQ(count_of(by_engine, "\nmove "), 4) << by_engine;
    EXPECT_TRUE(ends_with(by_engine, "\nmove a2a1 (Ka1)\n\n1/2-1/2 {Draw by repetition}\n\n")) << by_engine;

    // The engine's own mate keeps its old report, and the result follows it.
    const std::string mate = run_engine("setboard 7k/8/6K1/8/8/8/8/5Q2 w - - 0 1\nsd 3\ngo\n");
    EXPECT_TRUE(ends_with(mate, "\nmove f1f8 (Qf8#)\n\n\ncheckmate.\n\n1-0 {White mates}\n\n")) << mate;

    // After a result, setboard and new start games the engine plays again.
    const std::string again = run_engine(
        "sd 1\nsetboard 7k/8/6K1/8/8/8/8/5Q2 w - - 0 1\nQf7\nsetboard 1R6/8/8/2B5/2K5/8/8/k7 w - - 0 1\nKd4\n"
        "setboard 7k/8/6K1/8/8/8/8/5Q2 w - - 0 1\nQf7\nnew\ne4\n");
    EXPECT_EQ(count_of(again, "\nmove "), 2) << again;
    EXPECT_NE(again.find("\nmove a1a2 (Ka2)\n"), std::string::npos) << again;
    EXPECT_EQ(count_of(again, "1/2-1/2 {Stalemate}\n"), 2) << again;
}

TEST(Console, HelpText) {
    const std::string out = run_engine("help\n");
    EXPECT_EQ(out.rfind("\n" + std::string(ENGINE_NAME) + " chess engine\nwritten by " + ENGINE_AUTHOR + "\n\nConsole mode commands:\n", 0), 0u) << out;
    // Every command, each on a line of its own.
    for (const char *command : {"uci", "help", "version", "quit", "new", "setboard <fen>", "getfen", "board (or d)",
                                "board on | board off", "go", "undo", "sd <depth>", "st <seconds>", "hash <MB>",
                                "elo <n> | elo off", "eval", "perft <depth>", "divide <depth>", "pawndiv <depth>",
                                "epdtest <file>", "bench [depth]", "tb <folder> | tb off | tb", "hint", "analyze (or analyse)",
                                "moves", "resign", "savepgn <file>", "loadpgn <file>",
                                "level <moves> <minutes> [<increment>] | level off",
                                "time <minutes> [<increment>] | time off"})
        EXPECT_NE(out.find("\n- " + std::string(command) + " - "), std::string::npos) << command;
    EXPECT_NE(out.find("- hash <MB> - sets the hash table size, 8 to " + HASH_MAX + " MB.\n"), std::string::npos) << out;
    EXPECT_NE(out.find("- threads <n> - searches with n threads, 1 (the default) to 256.\n"), std::string::npos) << out;
    for (const char *typo : {"coresponding", "algebratic", "25MB"}) EXPECT_EQ(out.find(typo), std::string::npos) << typo;
    EXPECT_NE(out.find("note: by default a search begins no new iteration after about 19 seconds and stops at 50 seconds.\n"),
              std::string::npos) << out;
    const std::string tail = "note: perft, divide, pawndiv and epdtest use a table of their own of 32 MB.\n\n";
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}

TEST(Console, ArgumentsAreCommandLines) {
    int status = -1;
    // Empty arguments are skipped; a move given as an argument is played and answered.
    const std::string played = run_engine("getfen\n", {"", "sd 1", "e2e4"}, &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(played.find("\nmove "), std::string::npos) << played;
    // White to move after the reply (whose en passant square, if any, depends on the net).
    EXPECT_NE(played.find("/4P3/8/PPPP1PPP/RNBQKBNR w KQkq "), std::string::npos) << played;
    EXPECT_EQ(run_engine("getfen\n", {"setboard 4k3/8/8/8/8/8/8/4K3 w - - 0 1"}, &status), "\n4k3/8/8/8/8/8/8/4K3 w - - 0 1\n\n");
    EXPECT_EQ(run_engine("", {"version", "quit", "help"}, &status), NAME_VERSION + "\n\n");
    EXPECT_EQ(status, 0);
    // A word that is neither gets the answer a typed line gets.
    EXPECT_EQ(run_engine("", {"foo"}), "Unknown option: foo\nType help for the commands\n\n");
    EXPECT_EQ(run_engine("", {"e9"}), "Unknown option: e9\nIllegal move: e9 (no such square: the ranks are 1 to 8)\n\n");
}

// --help and -h print the usage, --version the version, each alone and
// without starting the engine.
TEST(Console, HelpAndVersionWords) {
    for (const char *word : {"--help", "-h"}) {
        EngineProcess engine({"sd 1", word, "e4"});
        engine.close_input();
        const std::string out = engine.read_all();
        EXPECT_EQ(engine.wait_exit(), 0) << word;
        EXPECT_EQ(out.rfind("Usage: quoll", 0), 0u) << out;
        for (const char *text : {"chess engine", "console", "uci", "Universal Chess Interface", "help", "README.md"})
            EXPECT_NE(out.find(text), std::string::npos) << word << ": " << text;
        EXPECT_EQ(out.find("\nmove "), std::string::npos) << out;
    }
    EngineProcess engine({"--version"});
    engine.close_input();
    EXPECT_EQ(engine.read_all(), std::string(ENGINE_NAME) + " " + ENGINE_VERSION + "\n");
    EXPECT_EQ(engine.wait_exit(), 0);
    EXPECT_EQ(STARTUP_LINE, std::string(ENGINE_NAME) + " " + ENGINE_VERSION + " by " + ENGINE_AUTHOR + "\n");
}

// A line that is neither a command nor a move keeps its old answer and
// says, on a second line, what is wrong with it.
TEST(Console, UnknownLinesSayWhatTheyAre) {
    struct Case {
        const char *input;
        const char *output;
    };
    const Case cases[] = {
        {"foo\n", "Unknown option: foo\nType help for the commands\n\n"},
        {"boardd\n", "Unknown option: boardd\nType help for the commands\n\n"},
        {"Nf9\n", "Unknown option: Nf9\nIllegal move: Nf9 (no such square: the ranks are 1 to 8)\n\n"},
        {"e2e0\n", "Unknown option: e2e0\nIllegal move: e2e0 (no such square: the ranks are 1 to 8)\n\n"},
        {"nf3\n", "Unknown option: nf3\nIllegal move: nf3 (piece letters are upper case: Nf3)\n\n"},
        {"Kx\n", "Unknown option: Kx\nType help for the commands\n\n"},
        // A pawn's move to the last rank without its piece.
        {"setboard 4k3/P7/8/8/8/8/8/4K3 w - - 0 1\na8\n", "Illegal move: a8 (a promotion needs its piece: a8=Q)\n\n"},
        {"setboard 3rk3/2P5/8/8/8/8/8/4K3 w - - 0 1\ncxd8\n",
         "Illegal move: cxd8 (a promotion needs its piece: cxd8=Q)\n\n"},
        {"setboard 4k3/P7/8/8/8/8/8/4K3 w - - 0 1\na7a8\n", "Illegal move: a7a8 (a promotion needs its piece: a7a8q)\n\n"},
        // The moves that are well formed keep their answers.
        {"e5\n", "Illegal move (no such move)\n\n"},
        {"e2e5\n", "Illegal move\n\n"},
    };
    for (const Case &c : cases) EXPECT_EQ(run_engine(c.input), c.output) << c.input;
}

// The search lines: a header above each search's lines, the nodes of the
// whole search so far, scores for White and mates as #N.
TEST(Console, ThinkingLines) {
    const std::string header = " d nodes       score pv\n";
    const std::string out = run_engine("sd 5\ngo\ne5\n");
    EXPECT_EQ(count_of(out, header), 2) << out;
    EXPECT_EQ(out.rfind("search depth 5 plies, no time limit\n\n" + header, 0), 0u) << out;
    // Node counts never fall from one line of a search to the next.
    uint64_t last = 0;
    int lines = 0;
    for (std::size_t at = out.find(header); at != std::string::npos && lines < 100; ++lines) {
        at = out.find('\n', at) + 1;
        if (out.compare(at, 1, " ") != 0 && !std::isdigit(static_cast<unsigned char>(out[at]))) break;
        const std::string line = out.substr(at, out.find('\n', at) - at);
        if (line.find("Kn/s") != std::string::npos) break;
        const uint64_t nodes = std::stoull(line.substr(3));
        EXPECT_GE(nodes, last) << line;
        last = nodes;
    }
    EXPECT_GE(lines, 5) << out;

    struct Case {
        const char *fen;
        const char *mate;
    };
    // White mates in 1; Black mates in 1, -1 for White.
    const Case cases[] = {{"7k/8/6K1/8/8/8/8/5Q2 w - - 0 1", " #1 f1f8\n"},
                          {"5q2/8/8/8/8/6k1/8/7K b - - 0 1", " #-1 f8f1\n"}};
    for (const Case &c : cases) {
        const std::string mate = run_engine("sd 4\nsetboard " + std::string(c.fen) + "\ngo\n");
        EXPECT_NE(mate.find(c.mate), std::string::npos) << mate;
        EXPECT_EQ(mate.find("99.9"), std::string::npos) << mate;
    }
}

// Every action says what it did: undo, tb off, and a go in a position
// without a legal move gives the result as well.
TEST(Console, ActionsSayWhatTheyDid) {
    EXPECT_EQ(run_engine("undo\n"), "nothing to take back\n\n");
    EXPECT_EQ(run_engine("setboard 4k3/8/4K3/8/8/8/8/R7 w - - 0 1\nRa8#\nundo\nundo\ngetfen\n"),
              "1-0 {White mates}\n\ntook back 1. Ra8#\n\nnothing to take back\n\n\n4k3/8/4K3/8/8/8/8/R7 w - - 0 1\n\n");
    // From Black's move on, numbered as the FEN counts.
    const std::string numbered = run_engine("sd 1\nsetboard 4k3/8/8/8/8/8/8/R3K3 b - - 0 30\nKd7\nundo\nundo\ngetfen\n");
    EXPECT_NE(numbered.find("\n\ntook back 31. "), std::string::npos) << numbered;
    EXPECT_TRUE(ends_with(numbered, "took back 30... Kd7\n\n\n4k3/8/8/8/8/8/8/R3K3 b - - 0 30\n\n")) << numbered;
#ifdef QUOLL_TABLEBASES
    const std::string tables = std::string(QUOLL_TEST_DATA) + "/syzygy";
    const std::string tb = run_engine("tb " + tables + "\ntb off\ntb\n");
    EXPECT_NE(tb.find("\nSyzygy: tablebases off\nSyzygy: no tables loaded\n"), std::string::npos) << tb;
#endif
    EXPECT_TRUE(ends_with(run_engine("setboard 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1\ngo\n"),
                          "\ncheckmate.\n\n1-0 {White mates}\n\n"));
    EXPECT_TRUE(ends_with(run_engine("setboard 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1\ngo\n"),
                          "\nstalemate.\n\n1/2-1/2 {Stalemate}\n\n"));
}

TEST(Console, EndOfInputEndsTheProgram) {
    int status = -1;
    EXPECT_EQ(run_engine("", {}, &status), "");
    EXPECT_EQ(status, 0);
    // A last line without its newline is still read.
    EXPECT_EQ(run_engine("version", {}, &status), NAME_VERSION + "\n\n");
    EXPECT_EQ(status, 0);
}

// Commands are whole first words, their numbers the word after them; a
// setting says what it set, and a bad number gives the range and changes
// nothing.
TEST(Console, SettingsSayWhatTheySet) {
    struct Case {
        const char *input;
        std::string output;
    };
    const Case cases[] = {
        {"yzy42sd 3\n", "Unknown option: yzy42sd 3\nType help for the commands\n\n"},
        {"xperft 2\n", "Unknown option: xperft 2\nType help for the commands\n\n"},
        {"stop\nlist\n", "Unknown option: stop\nType help for the commands\n\nUnknown option: list\nType help for the commands\n\n"},
        {"  sd   7\n", "search depth 7 plies, no time limit\n\n"},
        {"sd 0\n", "sd needs a depth of 1 or more; nothing changed\n\n"},
        {"sd abc\n", "sd needs a depth of 1 or more; nothing changed\n\n"},
        {"sd\n", "sd needs a depth of 1 or more; nothing changed\n\n"},
        {"sd 3x\n", "sd needs a depth of 1 or more; nothing changed\n\n"},
        {"sd 99999999999\n", "search depth 2147483647 plies, no time limit\n\n"},
        {"st 5\n", "search time 5 s a move\n\n"},
        {"sd 6\nst 5\n", "search depth 6 plies, no time limit\n\nsearch time 5 s a move, depth 6 plies\n\n"},
        {"st 0\n", "st needs a time in seconds from 1 to 2000000; nothing changed\n\n"},
        {"st 1.5\n", "st needs a time in seconds from 1 to 2000000; nothing changed\n\n"},
        {"hash 16\n", "hash 16 MB\n\n"},
        {"hash abc\n", "hash needs a size in MB from 8 to " + HASH_MAX + "; it stays 32 MB\n\n"},
        {"hash\n", "hash needs a size in MB from 8 to " + HASH_MAX + "; it stays 32 MB\n\n"},
        {"hash 64\nhash 100000\n", "hash 64 MB\n\nhash needs a size in MB from 8 to " + HASH_MAX + "; it stays 64 MB\n\n"},
        {"threads 3\nthreads 0\nthreads\n", "threads 3\n\nthreads needs a number of threads from 1 to 256; it stays 3\n\n"
                                             "threads needs a number of threads from 1 to 256; it stays 3\n\n"},
        {"board on\nboard off\nboard sideways\n",
         "board on\n\nboard off\n\nboard takes on or off, or nothing to show the board\n\n"},
        {"bench x\nbench 0\n", "bench needs a depth from 1 to 30\n\nbench needs a depth from 1 to 30\n\n"},
    };
    for (const Case &c : cases) {
        int status = -1;
        EXPECT_EQ(run_engine(c.input, {}, &status), c.output) << c.input;
        EXPECT_EQ(status, 0) << c.input;
    }

    // The refused sd 0 leaves the depth set before: the search ends at 3.
    const std::string out = run_engine("sd 3\nsd 0\ngo\n");
    EXPECT_NE(out.find("\n 3 "), std::string::npos) << out;
    EXPECT_EQ(out.find("\n 4 "), std::string::npos) << out;
    EXPECT_NE(out.find("\nmove "), std::string::npos) << out;
}

// A console search without a limit of its own ends when a line is typed
// (the engine moves at once, then carries the line out) or input ends.
TEST(Console, TypingOrEndOfInputEndsASearch) {
    {
        EngineProcess console;
        console.send("sd 60");
        console.send("go");
        ASSERT_TRUE(console.wait_for(" 4 ", nullptr, 20000)) << "no search";
        console.send("getfen");
        std::string move;
        ASSERT_TRUE(console.wait_for("move ", &move, 20000)) << "the typed line did not end the search";
        std::string fen;
        ASSERT_TRUE(console.wait_for("rnbqkbnr/pppppppp/8/8/", &fen, 20000)) << "the typed line was lost";
        EXPECT_NE(fen.find(" b KQkq"), std::string::npos) << fen << " after " << move;
        console.send("quit");
        EXPECT_EQ(console.wait_exit(), 0);
    }
    {
        EngineProcess console;
        console.send("sd 60");
        console.send("go");
        ASSERT_TRUE(console.wait_for(" 4 ", nullptr, 20000)) << "no search";
        console.close_input();
        EXPECT_TRUE(console.wait_for("move ", nullptr, 20000)) << "the end of input did not end the search";
        EXPECT_EQ(console.wait_exit(20000), 0);
    }
    // Lines sent before the search began are carried out after it, and do
    // not cut it short: the search reaches its depth.
    const std::string out = run_engine("sd 4\ngo\ngetfen\n");
    EXPECT_NE(out.find("\n 4 "), std::string::npos) << out;
    EXPECT_NE(out.find("\nrnbqkbnr/pppppppp/8/8/"), std::string::npos) << out;
}

// The program names itself first; a UCI conversation that begins without
// uci is served as UCI from its first line on.
TEST(Console, StartupLineAndUciWithoutUci) {
    EngineProcess engine;
    engine.write_all("version\n");
    engine.close_input();
    EXPECT_EQ(engine.read_all(), STARTUP_LINE + NAME_VERSION + "\n\n");

    struct Case {
        const char *input;
        std::string output;
    };
    const Case cases[] = {
        {"isready\n", "readyok\n"},
        {"ucinewgame\nisready\n", "readyok\n"},
        {"setoption name MultiPV value x\nisready\n",
         "info string MultiPV takes a number from 1 to 64, not \"x\": it stays 1\nreadyok\n"},
        // Once in UCI, console commands are unknown there.
        {"isready\nversion\n", "readyok\ninfo string unknown command: version\n"},
        {"position startpos moves e2e4 e7e5 g1f3\nposition startpos moves e2e4 e7e4\n",
         "info string illegal move e7e4, list ended\n"},
    };
    for (const Case &c : cases) {
        int status = -1;
        EXPECT_EQ(run_engine(c.input, {}, &status), c.output) << c.input;
        EXPECT_EQ(status, 0) << c.input;
    }
    // A search is answered in UCI form.
    const std::string out = run_engine("position startpos moves e2e4\ngo depth 2\n");
    EXPECT_NE(out.find("info depth 2 "), std::string::npos) << out;
    EXPECT_NE(out.find("\nbestmove "), std::string::npos) << out;
    EXPECT_EQ(out.find("\nmove "), std::string::npos) << out;
}

// The tablebase messages of the console are lines for a person, without
// the info string of the UCI protocol.
TEST(Console, TablebaseMessagesWithoutTheUciPrefix) {
    const std::string tables = std::string(QUOLL_TEST_DATA) + "/syzygy";
    const std::string out = run_engine("tb\ntb " + tables + "\ntb\ntb off\ntb /no/such/folder\n");
    EXPECT_EQ(out.find("info string"), std::string::npos) << out;
#ifdef QUOLL_TABLEBASES
    EXPECT_EQ(out.rfind("Syzygy: no tables loaded\n", 0), 0u) << out;
    EXPECT_NE(out.find("\nSyzygy: 15 tables loaded from " + tables + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nSyzygy: /no/such/folder: No such file or directory\n"), std::string::npos) << out;
#else
    EXPECT_EQ(out.rfind("this build has no tablebase support\n", 0), 0u) << out;
#endif
}

}  // namespace
