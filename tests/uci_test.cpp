// The UCI protocol through the real program, as a chess interface drives
// it: the identification, position set-up with long games, every kind of
// go, the commands served while a search runs, node and mate limits, the
// form of the info and bestmove lines, and the opening book. Every move the
// program names is checked in-process against the engine's own generator.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "move_test_support.h"
#include "engine_process.h"
#include "moves/evasion.h"
#include "moves/makemove.h"
#include "moves/move.h"
#include "moves/movegen.h"
#include "position/attack.h"
#include "search/search.h"
#include "search/strength.h"
#include "search/tt.h"

namespace {

using move_test::legal_moves;

namespace fs = std::filesystem;

const std::string IDENTIFICATION =
    "id name " + NAME_VERSION + "\n"
    "id author " + ENGINE_AUTHOR + "\n"
    "option name Hash type spin default 32 min 8 max " + std::to_string(TT_MAX_MB) + "\n"
    "option name Threads type spin default 1 min 1 max 256\n"
    "option name Reset Timer On Ponderhit type check default false\n"
    "option name OwnBook type check default true\n"
    "option name Ponder type check default false\n"
    "option name MultiPV type spin default 1 min 1 max 64\n"
    "option name Clear Hash type button\n"
    "option name Move Overhead type spin default 50 min 0 max 5000\n"
    "option name UCI_AnalyseMode type check default false\n"
    "option name UCI_Chess960 type check default false\n"
    "option name UCI_ShowWDL type check default false\n"
    "option name UCI_LimitStrength type check default false\n"
    "option name UCI_Elo type spin default 1500 min 1000 max 2400\n"
    "option name EvalFile type string default <built-in>\n"
#ifdef QUOLL_TABLEBASES
    // Offered only by an engine built with the tablebase library.
    "option name SyzygyPath type string default <empty>\n"
    "option name SyzygyProbeDepth type spin default 1 min 1 max 100\n"
    "option name Syzygy50MoveRule type check default true\n"
    "option name SyzygyProbeLimit type spin default 7 min 0 max 7\n"
#endif
    "uciok\n";

// Generous bound for any answer that should come within a second or two:
// sanitizer builds and a loaded machine are many times slower.
constexpr int ANSWER_TIMEOUT_MS = 20000;

// ---- The position in-process -------------------------------------------

// A position as the interface names it: a FEN and the moves played from it.
struct Game {
    std::string fen;
    std::vector<std::string> moves;
};

std::vector<std::string> words(const std::string &text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

std::string joined(const std::vector<std::string> &moves) {
    std::string out;
    for (const std::string &m : moves) out += (out.empty() ? "" : " ") + m;
    return out;
}

// Plays the move the text names when it is legal here.
bool play(position_t &pos, const std::string &text) {
    move_t m;
    if (!parse_move(pos, text.c_str(), &m) || !make_if_legal(pos, move_word(m))) return false;
    // A long game would fill the undo history; setting the position up
    // again from its FEN keeps the position and empties the history.
    if (pos.hist_count > HIST_SIZE / 2) {
        char fen[256];
        board_to_fen(pos, fen);
        if (!board_from_fen(pos, fen)) return false;
    }
    return true;
}

// Sets up the game on pos; false when a move is illegal.
bool set_up(position_t &pos, const Game &game) {
    if (!board_from_fen(pos, game.fen.c_str())) return false;
    for (const std::string &m : game.moves)
        if (!play(pos, m)) return false;
    return true;
}

bool legal_here(position_t &pos, const std::string &text) {
    move_t m;
    if (!parse_move(pos, text.c_str(), &m) || !make_if_legal(pos, move_word(m))) return false;
    move_undo(pos);
    return true;
}

// True when the line of moves can be played move after move from here.
bool line_is_legal(position_t &pos, const std::vector<std::string> &line) {
    int made = 0;
    bool legal = true;
    for (const std::string &m : line) {
        move_t parsed;
        if (!parse_move(pos, m.c_str(), &parsed) || !make_if_legal(pos, move_word(parsed))) {
            legal = false;
            break;
        }
        ++made;
    }
    while (made-- > 0) move_undo(pos);
    return legal;
}

// True when the line does not go on after a position that repeats one of
// the game or of the line, or that the fifty-move rule draws.
bool pv_stops_at_draw(position_t &pos, const std::vector<std::string> &line) {
    int made = 0;
    bool ok = true;
    for (const std::string &m : line) {
        move_t parsed;
        if (!parse_move(pos, m.c_str(), &parsed) || !make_if_legal(pos, move_word(parsed))) break;
        ++made;
        if ((pos.fifty > 99 || is_repetition(pos)) && made < static_cast<int>(line.size())) {
            ok = false;
            break;
        }
    }
    while (made-- > 0) move_undo(pos);
    return ok;
}

bool side_is_mated(position_t &pos) { return in_check(pos) && legal_moves(pos).empty(); }

bool has_mate_in_one(position_t &pos) {
    for (uint32_t m : legal_moves(pos)) {
        make_if_legal(pos, m);
        const bool mate = side_is_mated(pos);
        move_undo(pos);
        if (mate) return true;
    }
    return false;
}

// ---- The program's output ----------------------------------------------

// Splits a line at every blank: two blanks give an empty field between
// them, and a blank at the end an empty last field.
std::vector<std::string> fields_of(const std::string &line) {
    std::vector<std::string> fields(1);
    for (const char c : line) {
        if (c == ' ') fields.emplace_back();
        else fields.back() += c;
    }
    return fields;
}

std::string joined_fields(const std::vector<std::string> &fields) {
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) out += (i ? " " : "") + fields[i];
    return out;
}

bool is_number(const std::string &s, bool may_be_negative) {
    const std::size_t first = may_be_negative && !s.empty() && s[0] == '-' ? 1 : 0;
    return s.size() > first && s.find_first_not_of("0123456789", first) == std::string::npos;
}

// A move as the program writes it in UCI mode: e2e4, e7e8q.
bool is_move_text(const std::string &s) {
    const auto square = [&](std::size_t i) { return s[i] >= 'a' && s[i] <= 'h' && s[i + 1] >= '1' && s[i + 1] <= '8'; };
    return (s.size() == 4 || (s.size() == 5 && std::string("nbrq").find(s[4]) != std::string::npos)) && square(0) &&
           square(2);
}

// Matches a line against a form, field by field. Form fields: # an
// unsigned number, -# a signed one, M a move, M+ one or more moves, a|b one
// of the words, anything else itself. The values of all but the literal
// fields go to values, a move list as one text.
bool matches(const std::string &line, const std::string &form, std::vector<std::string> *values) {
    const std::vector<std::string> got = fields_of(line), want = fields_of(form);
    values->clear();
    std::size_t g = 0;
    for (const std::string &w : want) {
        if (w == "M+") {
            std::string list;
            while (g < got.size() && is_move_text(got[g])) list += (list.empty() ? "" : " ") + got[g++];
            if (list.empty()) return false;
            values->push_back(list);
            continue;
        }
        if (g == got.size()) return false;
        const std::string &f = got[g++];
        bool ok;
        if (w == "#" || w == "-#") ok = is_number(f, w == "-#");
        else if (w == "M") ok = is_move_text(f);
        else if (w.find('|') != std::string::npos) ok = !f.empty() && ("|" + w + "|").find("|" + f + "|") != std::string::npos;
        else if (f == w) continue;
        else ok = false;
        if (!ok) return false;
        values->push_back(f);
    }
    return g == got.size();
}

// The lines a search prints: fields separated by one blank, none at the end.
const std::string DEPTH_LINE = "info depth # seldepth # score cp|mate -# time -# nodes # nps # hashfull # pv M+";
// A fail high or a fail low against the aspiration window.
const std::string BOUND_LINE =
    "info depth # seldepth # score cp|mate -# lowerbound|upperbound time -# nodes # nps # hashfull # pv M+";
// One line of a finished iteration with MultiPV above 1.
const std::string MULTIPV_LINE =
    "info depth # seldepth # multipv # score cp|mate -# time -# nodes # nps # hashfull # pv M+";
const std::string CURRMOVE_LINE = "info currmove M currmovenumber #";
const std::string TIME_LINE = "info time -# nodes # nps # hashfull #";
const std::string BESTMOVE_LINE = "bestmove M";
const std::string BESTMOVE_PONDER_LINE = "bestmove M ponder M";
// Before the null move of a side with no legal move: its result.
const std::string NO_MOVE_LINE = "info depth 0 score mate|cp 0";

// What one search printed, from the go line to its bestmove.
struct SearchOutput {
    bool answered = false;  // a bestmove line arrived
    std::vector<std::string> lines;
    std::string best, ponder;  // "0000" when there was no legal move
    std::vector<std::string> depth_lines;   // exact scores of a single line
    std::vector<std::string> bound_lines;   // lowerbound and upperbound
    std::vector<std::string> multipv_lines;
    std::vector<std::string> info_strings;
    uint64_t max_nodes = 0;  // largest node count of the info lines
};

// Checks every line of a search's output against the forms the program may
// print, and the moves in them against the root position of the game.
// A ponder hit with Reset Timer On Ponderhit restarts the node count.
SearchOutput check_output(const Game &game, const std::vector<std::string> &lines, bool answered,
                          bool counts_restart = false) {
    SearchOutput out;
    out.answered = answered;
    out.lines = lines;
    EXPECT_TRUE(answered) << "no bestmove; last line: " << (lines.empty() ? "" : lines.back());
    const auto root = std::make_unique<position_t>();
    position_t &pos = *root;
    if (!set_up(pos, game)) {
        ADD_FAILURE() << "the test's own game is illegal: " << joined(game.moves);
        return out;
    }
    const std::size_t root_moves = legal_moves(pos).size();
    int last_number = 0, last_depth = 0;
    uint64_t last_nodes = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // With UCI_ShowWDL the score carries "wdl W D L": per mille that add
        // up to 1000. The rest of the line reads as without.
        std::string line = lines[i];
        const std::size_t wdl_at = line.find(" wdl ");
        if (wdl_at != std::string::npos) {
            int w = -1, d = -1, l = -1, length = 0;
            const bool parsed = std::sscanf(line.c_str() + wdl_at, " wdl %d %d %d%n", &w, &d, &l, &length) == 3;
            EXPECT_TRUE(parsed && w >= 0 && d >= 0 && l >= 0 && w + d + l == 1000) << line;
            if (parsed) line.erase(wdl_at, static_cast<std::size_t>(length));
        }
        std::vector<std::string> m;
        const bool bound = matches(line, BOUND_LINE, &m);
        const bool multipv = !bound && matches(line, MULTIPV_LINE, &m);
        if (bound || multipv) {
            // Both carry one field more than a depth line: the bound word
            // after the score, or the line number before it.
            m.erase(m.begin() + (bound ? 4 : 2));
            (bound ? out.bound_lines : out.multipv_lines).push_back(line);
        }
        if (bound || multipv || matches(line, DEPTH_LINE, &m)) {
            if (!bound && !multipv) out.depth_lines.push_back(line);
            const int depth = std::stoi(m[0]), seldepth = std::stoi(m[1]), value = std::stoi(m[3]);
            const uint64_t nodes = std::stoull(m[5]);
            EXPECT_GE(depth, last_depth) << line;
            // The deepest ply the iteration reached, quiescence included,
            // and never less than the depth (a table cut-off ends above it).
            EXPECT_GE(seldepth, depth) << line;
            EXPECT_LE(std::stoi(m[7]), 1000) << "hashfull is per mille: " << line;
            if (m[2] == "cp") {
                EXPECT_LE(std::abs(value), 9743) << line;
            } else {
                EXPECT_NE(value, 0) << line;
            }
            if (!counts_restart) {
                EXPECT_GE(nodes, last_nodes) << line;
            }
            EXPECT_TRUE(line_is_legal(pos, words(m[8]))) << "illegal pv: " << line;
            EXPECT_TRUE(pv_stops_at_draw(pos, words(m[8]))) << "pv runs past a drawn position: " << line;
            last_depth = depth;
            last_nodes = nodes;
            out.max_nodes = std::max(out.max_nodes, nodes);
        } else if (matches(line, CURRMOVE_LINE, &m)) {
            const int number = std::stoi(m[1]);
            // Numbered 1, 2, ... through the root moves of each iteration,
            // from wherever the first iteration named stood.
            EXPECT_TRUE(number == 1 || last_number == 0 || number == last_number + 1) << line << " after " << last_number;
            EXPECT_LE(static_cast<std::size_t>(number), root_moves) << line;
            EXPECT_TRUE(legal_here(pos, m[0])) << line;
            last_number = number;
        } else if (matches(line, TIME_LINE, &m)) {
            const uint64_t nodes = std::stoull(m[1]);
            EXPECT_EQ(last_number % 7, 0) << "an info time line comes with every seventh root move: " << line;
            if (!counts_restart) {
                EXPECT_GE(nodes, last_nodes) << line;
            }
            last_nodes = nodes;
            out.max_nodes = std::max(out.max_nodes, nodes);
        } else if (matches(line, NO_MOVE_LINE, &m)) {
            EXPECT_EQ(root_moves, 0u) << line;
            EXPECT_EQ(m[0], in_check(pos) ? "mate" : "cp") << line;
        } else if (line == "bestmove 0000") {
            EXPECT_EQ(i + 1, lines.size()) << "the bestmove line ends the search";
            out.best = "0000";
            EXPECT_EQ(root_moves, 0u) << "a null move although there are legal moves";
        } else if (matches(line, BESTMOVE_LINE, &m) || matches(line, BESTMOVE_PONDER_LINE, &m)) {
            EXPECT_EQ(i + 1, lines.size()) << "the bestmove line ends the search";
            out.best = m[0];
            out.ponder = m.size() > 1 ? m[1] : "";
            EXPECT_TRUE(legal_here(pos, out.best)) << line << " after " << game.fen << " moves " << joined(game.moves);
            if (!out.ponder.empty()) {
                EXPECT_TRUE(line_is_legal(pos, {out.best, out.ponder})) << line;
            }
        } else if (line.rfind("info string ", 0) == 0) {
            out.info_strings.push_back(line);
        } else if (line != "readyok") {
            ADD_FAILURE() << "unexpected line during a search: \"" << line << "\"";
        }
    }
    return out;
}

// A UCI session with the real program, identified and set up.
class Session {
public:
    explicit Session(const std::string &dir = "") : engine_({}, dir) {
        engine_.send("uci");
        EXPECT_TRUE(engine_.wait_for("uciok"));
    }

    EngineProcess &engine() { return engine_; }

    static std::string position_line(const Game &game) {
        const std::string start = game.fen == START_FEN ? "position startpos" : "position fen " + game.fen;
        return game.moves.empty() ? start : start + " moves " + joined(game.moves);
    }

    // Sends the position and the go line and reads up to the bestmove.
    SearchOutput search(const Game &game, const std::string &go, int timeout_ms = ANSWER_TIMEOUT_MS) {
        engine_.send(position_line(game));
        return search_from(game, go, timeout_ms);
    }

    // The same with a position line of the test's own making.
    SearchOutput search_from(const Game &game, const std::string &go, int timeout_ms = ANSWER_TIMEOUT_MS) {
        engine_.send(go);
        std::vector<std::string> seen;
        const bool answered = engine_.wait_for("bestmove", nullptr, timeout_ms, &seen);
        return check_output(game, seen, answered);
    }

    // Reads the rest of a running search; lines already read come first.
    SearchOutput finish(const Game &game, std::vector<std::string> seen, bool counts_restart = false) {
        const bool answered = engine_.wait_for("bestmove", nullptr, ANSWER_TIMEOUT_MS, &seen);
        return check_output(game, seen, answered, counts_restart);
    }

    // Ends the session with quit; the program's exit status.
    int quit() {
        engine_.send("quit");
        return engine_.wait_exit();
    }

private:
    EngineProcess engine_;
};

// An empty directory for the program to run in, removed afterwards.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "quoll-uci-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

std::vector<std::string> repeated(const std::string &moves, int times) {
    std::vector<std::string> out;
    const std::vector<std::string> one = words(moves);
    for (int i = 0; i < times; ++i) out.insert(out.end(), one.begin(), one.end());
    return out;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Knights out and back: the start position again after every four plies.
const std::string SHUFFLE = "g1f3 g8f6 f3g1 f6g8";
// After these black's only legal move is g7g6: a distinctive end of a game.
const std::vector<std::string> QUEEN_CHECK = words("e2e4 f7f6 d1h5");

// ---- Tests ---------------------------------------------------------------

TEST(Uci, IdentificationAndQuietCommands) {
    struct Case {
        std::string input, output;
    };
    const Case cases[] = {
        {"uci\n", IDENTIFICATION},
        {"uci\nisready\n", IDENTIFICATION + "readyok\n"},
        {"uci\nucinewgame\nposition startpos moves e2e4\nisready\n", IDENTIFICATION + "readyok\n"},
        // Options without visible effect and commands that only mean
        // something during a search print nothing.
        {"uci\ndebug on\n\nponderhit\nstop\nregister later\nsetoption name Ponder value true\n"
         "setoption name Hash value 64\nsetoption name Reset Timer On Ponderhit value true\n"
         "setoption name OwnBook value false\nsetoption name Clear Hash\nsetoption name MultiPV value 2\n"
         "setoption name Move Overhead value 100\nsetoption name UCI_AnalyseMode value true\nisready\n",
         IDENTIFICATION + "readyok\n"},
        {"uci\nquit\nisready\n", IDENTIFICATION},
        // A second uci is answered as the first.
        {"uci\nuci\n", IDENTIFICATION + IDENTIFICATION},
        // A last line without its newline is still read.
        {"uci\nisready", IDENTIFICATION + "readyok\n"},
    };
    for (const Case &c : cases) {
        int status = -1;
        EXPECT_EQ(run_engine(c.input, {}, &status), c.output) << c.input;
        EXPECT_EQ(status, 0) << "end of input or quit ends the program normally: " << c.input;
    }
}

TEST(Uci, GoPerftCountsEachMove) {
    // The form testers read: one "move: count" line a legal move, a blank
    // line, the total; no search and no bestmove. Castles are spelt as the
    // protocol's castling option says.
    struct Case {
        const char *setup;
        const char *go;
        std::vector<std::string> lines;  // some of the lines expected
        const char *total;
    };
    const Case cases[] = {
        {"position startpos", "go perft 3", {"e2e4: 600", "g1f3: 440", "a2a3: 380"}, "Nodes searched: 8902"},
        {"position startpos", "go perft 0", {}, "Nodes searched: 1"},
        {"position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "go perft 1", {"e1g1: 1", "e1c1: 1"},
         "Nodes searched: 26"},
        {"setoption name UCI_Chess960 value true\nposition fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "go perft 1",
         {"e1h1: 1", "e1a1: 1"}, "Nodes searched: 26"},
        {"setoption name UCI_Chess960 value true\n"
         "position fen bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
         "go perft 2", {"f4f5: 26", "e1f3: 25"}, "Nodes searched: 528"},
        // Mated: no moves, nothing below.
        {"position fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "go perft 2", {}, "Nodes searched: 0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.setup) + " / " + c.go);
        const std::string out = run_engine(std::string("uci\n") + c.setup + "\n" + c.go + "\nisready\n");
        for (const std::string &line : c.lines) EXPECT_NE(out.find("\n" + line + "\n"), std::string::npos) << line;
        EXPECT_NE(out.find("\n\n" + std::string(c.total) + "\n"), std::string::npos) << out;
        EXPECT_EQ(out.find("bestmove"), std::string::npos);
        EXPECT_NE(out.find("readyok"), std::string::npos);
    }
    // A depth that is missing, not a number or out of range is refused.
    for (const char *bad : {"go perft", "go perft x", "go perft -1", "go perft 21", "go perft 2 3"}) {
        const std::string out = run_engine(std::string("uci\nposition startpos\n") + bad + "\nisready\n");
        EXPECT_NE(out.find("info string go perft takes one depth, 0 to 20\n"), std::string::npos) << bad;
        EXPECT_EQ(out.find("Nodes searched"), std::string::npos) << bad;
    }
    // The console prints the same form.
    const std::string console = run_engine("go perft 2\ngo perft 21\nquit\n");
    EXPECT_NE(console.find("e2e4: 20\n"), std::string::npos) << console;
    EXPECT_NE(console.find("\n\nNodes searched: 400\n"), std::string::npos) << console;
    EXPECT_NE(console.find("perft needs a depth from 0 to 20"), std::string::npos) << console;
}

TEST(Uci, MoveListsAreFollowedToTheEnd) {
    struct Case {
        const char *name;
        Game game;
        std::string line;  // the position line when it is not written from the game
        std::string forced;  // the only legal answer, when there is one
        const char *go;
    };
    const std::string kiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
    const std::string promotion = "8/P6k/8/8/8/8/6p1/K7 w - - 0 1";
    const std::vector<std::string> long_line = repeated(SHUFFLE, 225) + QUEEN_CHECK;
    const std::vector<std::string> longer_than_history = repeated(SHUFFLE, 300) + QUEEN_CHECK;
    const std::vector<std::string> with_pawn_moves =
        words("e2e4 e7e5") + repeated(SHUFFLE, 150) + words("d2d4 d7d6") + repeated(SHUFFLE, 150) + words("d1h5 a7a6");
    const Case cases[] = {
        {"three moves", {START_FEN, words("e2e4 e7e5 g1f3")}, "", "", "go depth 1"},
        {"an illegal move ends the list", {START_FEN, words("e2e4")}, "position startpos moves e2e4 e2e4", "",
         "go depth 1"},
        {"an undecodable move ends the list", {START_FEN, words("e2e4")}, "position startpos moves e2e4 zz e7e5",
         "", "go depth 1"},
        {"a token is tried as its first four characters", {START_FEN, words("e2e4 e7e5")},
         "position startpos moves e2e4x e7e5", "", "go depth 1"},
        {"castling, en passant", {START_FEN, words("e2e4 g8f6 e4e5 d7d5 e5d6 e7d6 g1f3 f8e7 f1c4 e8g8")}, "", "",
         "go depth 2"},
        {"fen without moves", {kiwipete, {}}, "", "", "go depth 2"},
        {"fen with moves", {kiwipete, words("e1c1 e8g8 d5e6")}, "", "", "go depth 2"},
        {"promotions", {promotion, words("a7a8q g2g1N")}, "", "", "go depth 2"},
        {"start position without moves", {START_FEN, {}}, "position startpos", "", "go depth 1"},
        {"a line longer than 4095 characters", {START_FEN, long_line}, "", "g7g6", "go depth 1"},
        {"a game longer than the undo history", {START_FEN, longer_than_history}, "", "g7g6",
         "go wtime 1000 btime 1000"},
        {"a long game with pawn moves", {START_FEN, with_pawn_moves}, "", "", "go wtime 1000 btime 1000"},
        {"a long game from a fen", {kiwipete, repeated("e1f1 e8f8 f1e1 f8e8", 280) + words("d5e6")}, "", "",
         "go depth 3"},
    };
    ASSERT_GT(Session::position_line({START_FEN, long_line}).size(), 4095u);
    ASSERT_GT(longer_than_history.size(), static_cast<std::size_t>(HIST_SIZE));
    Session session;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        session.engine().send(c.line.empty() ? Session::position_line(c.game) : c.line);
        const SearchOutput out = session.search_from(c.game, c.go);
        EXPECT_NE(out.best, "0000");
        if (!c.forced.empty()) {
            EXPECT_EQ(out.best, c.forced);
        }
    }
    EXPECT_EQ(session.quit(), 0);
}

TEST(Uci, FiftyMoveRuleAfterALongQuietGame) {
    // A queen up, but after a hundred quiet plies every quiet move draws.
    // Games sent by an interface that does not adjudicate can run on far
    // beyond that, and the count must not wrap back to small numbers.
    struct Case {
        int shuffles;  // four quiet plies each
        bool drawn;
    };
    const Case cases[] = {{0, false}, {24, false}, {25, true}, {33, true}, {64, true}, {70, true}};
    Session session;
    for (const Case &c : cases) {
        SCOPED_TRACE(4 * c.shuffles);
        const Game game{"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", repeated("d1d2 e8f8 d2d1 f8e8", c.shuffles)};
        const SearchOutput out = session.search(game, "go depth 4");
        ASSERT_FALSE(out.depth_lines.empty());
        const std::string &last = out.depth_lines.back();
        if (c.drawn) {
            EXPECT_NE(last.find(" score cp 0 "), std::string::npos) << last;
        } else {
            EXPECT_EQ(last.find(" score cp 0 "), std::string::npos) << last;
        }
    }
    EXPECT_EQ(session.quit(), 0);
}

TEST(Uci, GoIsAnsweredWithinTheClock) {
    struct Case {
        Game game;
        const char *go;
    };
    const Case cases[] = {
        {{START_FEN, words("e2e4")}, "go wtime 2000 btime 2000 winc 50 binc 50"},
        {{START_FEN, {}}, "go wtime 2000 btime 2000 winc 50 binc 50"},
        {{START_FEN, words("d2d4 d7d5")}, "go movetime 300"},
        {{START_FEN, words("d2d4")}, "go btime 800 movestogo 1"},
        {{START_FEN, words("c2c4")}, "go wtime 100 btime 100"},
        // No clock at all: the first clock test stops the search.
        {{START_FEN, words("g1f3")}, "go"},
    };
    Session session;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.go);
        const SearchOutput out = session.search(c.game, c.go);
        EXPECT_NE(out.best, "0000");
    }
    // A search long enough to report shows its progress.
    const SearchOutput out = session.search({START_FEN, {}}, "go wtime 2000 btime 2000 winc 50 binc 50");
    EXPECT_FALSE(out.depth_lines.empty());
    EXPECT_EQ(session.quit(), 0);
}

TEST(Uci, InfiniteSearchRunsUntilStop) {
    const Game game{START_FEN, words("e2e4 c7c5")};
    Session session;
    EngineProcess &engine = session.engine();
    engine.send(Session::position_line(game));
    engine.send("go infinite");
    std::vector<std::string> seen;
    ASSERT_TRUE(engine.wait_for("info depth 4 ", nullptr, ANSWER_TIMEOUT_MS, &seen));
    EXPECT_FALSE(engine.wait_for("bestmove", nullptr, 300, &seen)) << "an infinite search ended by itself";
    engine.send("stop");
    const SearchOutput out = session.finish(game, seen);
    EXPECT_NE(out.best, "0000");
    EXPECT_EQ(session.quit(), 0);
}

TEST(Uci, PonderSearchBecomesATimedOne) {
    struct Case {
        const char *option;  // sent before the search
        const char *then;    // sent while it ponders
        bool resets;         // the node count starts again at the ponder hit
    };
    const Case cases[] = {
        {"setoption name Reset Timer On Ponderhit value false", "ponderhit", false},
        {"setoption name Reset Timer On Ponderhit value true", "ponderhit", true},
        {"setoption name Reset Timer On Ponderhit value false", "stop", false},  // the opponent played another move
    };
    const Game game{START_FEN, words("e2e4 e7e5 g1f3")};
    Session session;
    EngineProcess &engine = session.engine();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.option) + ", " + c.then);
        engine.send(c.option);
        engine.send(Session::position_line(game));
        engine.send("go ponder wtime 1000 btime 1000");
        std::vector<std::string> seen;
        ASSERT_TRUE(engine.wait_for("info depth 2 ", nullptr, ANSWER_TIMEOUT_MS, &seen));
        // Well past the clock's limit: pondering has none.
        EXPECT_FALSE(engine.wait_for("bestmove", nullptr, 500, &seen)) << "a ponder search ended by itself";
        engine.send(c.then);
        const SearchOutput out = session.finish(game, seen, c.resets);
        EXPECT_NE(out.best, "0000");
    }
    EXPECT_EQ(session.quit(), 0);
}

TEST(Uci, CommandsDuringASearch) {
    const Game game{START_FEN, words("d2d4 g8f6 c2c4")};
    Session session;
    EngineProcess &engine = session.engine();
    engine.send(Session::position_line(game));
    engine.send("go infinite");
    std::vector<std::string> seen;
    ASSERT_TRUE(engine.wait_for("info depth 2 ", nullptr, ANSWER_TIMEOUT_MS, &seen));

    // isready is answered at once and the search goes on.
    engine.send("isready");
    ASSERT_TRUE(engine.wait_for("readyok", nullptr, ANSWER_TIMEOUT_MS, &seen));
    EXPECT_FALSE(engine.wait_for("bestmove", nullptr, 300, &seen)) << "isready ended the search";

    // A position and a go sent during the search are kept for after it:
    // the readyok that follows shows they were read while the search ran.
    engine.send("position startpos moves e2e4");
    engine.send("go depth 1");
    engine.send("isready");
    ASSERT_TRUE(engine.wait_for("readyok", nullptr, ANSWER_TIMEOUT_MS, &seen));
    EXPECT_FALSE(engine.wait_for("bestmove", nullptr, 100, &seen));
    engine.send("stop");
    const SearchOutput out = session.finish(game, seen);
    EXPECT_NE(out.best, "0000");

    // Then the kept lines are served in order: the go searches the kept position.
    const SearchOutput kept = session.finish({START_FEN, words("e2e4")}, {});
    EXPECT_NE(kept.best, "0000");
    engine.send("isready");
    std::string line;
    ASSERT_TRUE(engine.read_line(line, ANSWER_TIMEOUT_MS));
    EXPECT_EQ(line, "readyok");
    EXPECT_EQ(session.quit(), 0);
}

// The lines of a program's output after its start-up line, for check_output.
std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The program with a short bound on a search after the end of input, so
// that the tests need not wait the minute a user gets.
EngineProcess engine_with_input_end_ms(int ms) {
    return EngineProcess({"QUOLL_INPUT_END_MS=" + std::to_string(ms), QUOLL_BINARY}, "", "env");
}

TEST(Uci, QuitDuringASearchAnswersThenEnds) {
    const Game game{START_FEN, words("e2e4")};
    // A script that sends quit right after go: the answer is that of the
    // search so far, at least one finished ply.
    int status = -1;
    const std::vector<std::string> piped =
        lines_of(run_engine("uci\nposition startpos moves e2e4\ngo depth 30\nquit\n", {}, &status));
    const auto after_id = std::find(piped.begin(), piped.end(), "uciok");
    ASSERT_NE(after_id, piped.end());
    const SearchOutput out = check_output(game, std::vector<std::string>(after_id + 1, piped.end()),
                                          !piped.empty() && piped.back().rfind("bestmove ", 0) == 0);
    EXPECT_FALSE(out.depth_lines.empty());
    EXPECT_EQ(status, 0);

    // An interface that ends a running search with quit, or with stop and
    // quit in one write (as scid does), for go infinite and go ponder.
    struct Case {
        const char *go, *then;
    };
    const Case cases[] = {
        {"go infinite", "quit\n"},
        {"go infinite", "stop\nquit\n"},
        {"go ponder wtime 10000 btime 10000", "quit\n"},
        {"go ponder wtime 10000 btime 10000", "stop\nquit\n"},
        {"go depth 40", "quit\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.go) + " then " + c.then);
        EngineProcess engine;
        engine.send("uci");
        ASSERT_TRUE(engine.wait_for("uciok", nullptr, ANSWER_TIMEOUT_MS));
        engine.send(Session::position_line(game));
        engine.send(c.go);
        std::vector<std::string> seen;
        ASSERT_TRUE(engine.wait_for("info depth 3 ", nullptr, ANSWER_TIMEOUT_MS, &seen));
        engine.write_all(c.then);
        const std::vector<std::string> rest = lines_of(engine.read_all(ANSWER_TIMEOUT_MS));
        seen.insert(seen.end(), rest.begin(), rest.end());
        const SearchOutput answer = check_output(game, seen, !seen.empty() && seen.back().rfind("bestmove ", 0) == 0);
        EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const std::string &l) { return l.rfind("bestmove", 0) == 0; }), 1);
        EXPECT_EQ(engine.wait_exit(), 0);
    }
}

TEST(Uci, SearchAfterTheEndOfInputIsBounded) {
    // Searches that nothing but a stop would end: after the end of input
    // they answer within the bound (a short one here) and the program ends.
    struct Case {
        const char *fen, *go;
    };
    const Case cases[] = {
        {"r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4", "go mate 5"},  // no mate
        {START_FEN, "go depth 60"},
        {START_FEN, "go infinite"},
        {START_FEN, "go ponder wtime 100000 btime 100000"},
        {START_FEN, "go mate 3"},  // no mate at all
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.fen) + ", " + c.go);
        EngineProcess engine = engine_with_input_end_ms(300);
        engine.write_all("uci\n" + Session::position_line({c.fen, {}}) + "\n" + c.go + "\n");
        engine.close_input();
        const std::vector<std::string> lines = lines_of(engine.read_all(ANSWER_TIMEOUT_MS));
        const auto after_id = std::find(lines.begin(), lines.end(), "uciok");
        ASSERT_NE(after_id, lines.end());
        const SearchOutput out = check_output({c.fen, {}}, std::vector<std::string>(after_id + 1, lines.end()),
                                              !lines.empty() && lines.back().rfind("bestmove ", 0) == 0);
        EXPECT_NE(out.best, "0000");
        EXPECT_EQ(engine.wait_exit(), 0);
    }
    // A search with a limit of its own runs to it: a node limit is not
    // bounded, and a script piping go depth gets the full depth.
    EngineProcess nodes = engine_with_input_end_ms(1);
    nodes.write_all("uci\nposition startpos\ngo nodes 300000\n");
    nodes.close_input();
    const std::vector<std::string> by_nodes = lines_of(nodes.read_all(ANSWER_TIMEOUT_MS));
    const auto deepest = std::find_if(by_nodes.rbegin(), by_nodes.rend(),
                                      [](const std::string &l) { return l.rfind("info depth ", 0) == 0; });
    ASSERT_NE(deepest, by_nodes.rend());
    EXPECT_GE(std::stoi(deepest->substr(11)), 9) << "a node-limited search was cut short: " << *deepest;
    EXPECT_EQ(by_nodes.back().rfind("bestmove ", 0), 0u);
    EXPECT_EQ(nodes.wait_exit(), 0);

    int status = -1;
    const std::string piped = run_engine("position startpos\ngo depth 9\n", {}, &status);
    EXPECT_NE(piped.find("\ninfo depth 9 "), std::string::npos) << piped;
    EXPECT_NE(piped.find("\nbestmove "), std::string::npos) << piped;
    EXPECT_EQ(status, 0);
}

TEST(Uci, RootMovesAreNamedOnlyInALongSearch) {
    Session session;
    EngineProcess &engine = session.engine();
    // A short search names no root move.
    const SearchOutput quick = session.search({START_FEN, words("d2d4")}, "go depth 7");
    for (const std::string &line : quick.lines) EXPECT_EQ(line.find("currmove"), std::string::npos) << line;
    // A long one does, from three seconds on: the first statistics line,
    // which comes with every seventh root move named, says so.
    const Game game{START_FEN, words("e2e4 e7e5")};
    engine.send(Session::position_line(game));
    engine.send("go infinite");
    std::vector<std::string> seen;
    ASSERT_TRUE(engine.wait_for("info time ", nullptr, ANSWER_TIMEOUT_MS, &seen));
    std::vector<std::string> m;
    ASSERT_TRUE(matches(seen.back(), TIME_LINE, &m)) << seen.back();
    EXPECT_GE(std::stoi(m[0]), 3000) << seen.back();
    ASSERT_TRUE(engine.wait_for("info currmove ", nullptr, ANSWER_TIMEOUT_MS, &seen));
    engine.send("stop");
    const SearchOutput out = session.finish(game, seen);
    EXPECT_NE(out.best, "0000");
    EXPECT_EQ(session.quit(), 0);
}

TEST(Uci, TinyBudgetsAnswerFromAFinishedFirstIteration) {
    // The queen on h5 stands attacked by the pawn on g6: the first
    // generated move (h2h3) would lose it; one finished ply sees that.
    const Game game{START_FEN, words("e2e4 e7e5 d1h5 g7g6")};
    const char *const gos[] = {
        "go wtime 20 btime 20", "go", "go movetime 0", "go movetime 1", "go wtime 0 btime 0", "go wtime -5",
        "go nodes 0", "go nodes 1", "go mate 0", "go wtime 25 btime 25 winc 0 binc 0", "go wtime 3 btime 3 movestogo 1",
        "go depth 0",
    };
    TempDir dir;  // no book.bin, whatever the tests' working directory holds
    Session session(dir.path());
    const auto owned = std::make_unique<position_t>();
    position_t &pos = *owned;
    for (const char *go : gos) {
        SCOPED_TRACE(go);
        const SearchOutput out = session.search(game, go);
        ASSERT_TRUE(set_up(pos, game));
        ASSERT_TRUE(play(pos, out.best)) << out.best;
        for (const uint32_t reply : legal_moves(pos))
            EXPECT_NE(pos.piece_on(move_to(reply)), W_QUEEN) << out.best << " leaves the queen to be taken";
    }
    EXPECT_EQ(session.quit(), 0);
}

TEST(Uci, NoLegalMoveGivesTheNullMove) {
    struct Case {
        const char *fen;
        const char *go;
        std::string result;
    };
    // The result comes before the null move, as a GUI shows a score.
    const std::string mated = "info depth 0 score mate 0", stalemated = "info depth 0 score cp 0";
    const Case cases[] = {
        {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "go depth 3", mated},
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "go depth 3", stalemated},
        {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "go wtime 1000 btime 1000", mated},
        {"k7/2Q5/1K6/8/8/8/8/8 b - - 0 1", "go wtime 5000 btime 5000 binc 100", stalemated},
        {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "go infinite", mated},
    };
    Session session;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.fen) + ", " + c.go);
        session.engine().send(Session::position_line({c.fen, {}}));
        session.engine().send(c.go);
        if (std::string(c.go) == "go infinite") session.engine().send("stop");
        const SearchOutput out = session.finish({c.fen, {}}, {});
        EXPECT_EQ(out.best, "0000");
        ASSERT_GE(out.lines.size(), 2u);
        EXPECT_EQ(out.lines[out.lines.size() - 2], c.result);
        EXPECT_EQ(out.lines.back(), "bestmove 0000");
    }
    EXPECT_EQ(session.quit(), 0);
}

TEST(Uci, NodeLimit) {
    const uint64_t limits[] = {1, 20000, 100000};
    Session session;
    for (const uint64_t limit : limits) {
        SCOPED_TRACE(limit);
        const SearchOutput out = session.search({START_FEN, words("e2e4 e7e5")}, "go nodes " + std::to_string(limit));
        EXPECT_NE(out.best, "0000");
        // The limit is honoured at least as finely as input is polled.
        EXPECT_LE(out.max_nodes, limit + 8192);
    }
    EXPECT_EQ(session.quit(), 0);
}

// The output of a search with its clock readings taken out.
std::vector<std::string> without_clock(const std::vector<std::string> &lines) {
    std::vector<std::string> out;
    for (const std::string &line : lines) {
        std::vector<std::string> fields = fields_of(line);
        for (std::size_t i = 0; i + 1 < fields.size(); ++i)
            if (fields[i] == "time" || fields[i] == "nps") fields[i + 1].assign(1, '_');
        out.push_back(joined_fields(fields));
    }
    return out;
}

TEST(Uci, NodeLimitedSearchesRepeatExactly) {
    const Game game{"r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4", {}};
    const std::string go = "go nodes 30000";
    TempDir dir;  // no book.bin, whatever the tests' working directory holds
    std::vector<std::string> first;
    std::string last_depth_line;
    for (int run = 0; run < 2; ++run) {
        Session session(dir.path());
        const SearchOutput out = session.search(game, go);
        ASSERT_FALSE(out.depth_lines.empty());
        if (run == 0) {
            first = without_clock(out.lines);
            last_depth_line = without_clock(out.depth_lines).back();
        } else {
            const std::vector<std::string> second = without_clock(out.lines);
            EXPECT_EQ(second.back(), first.back()) << "the bestmove differs";
            EXPECT_EQ(without_clock(out.depth_lines).back(), last_depth_line) << "the final info line differs";
            EXPECT_EQ(second, first) << "two fresh programs searched the same position differently";
        }
        EXPECT_EQ(session.quit(), 0);
    }
}

TEST(Uci, MateLimit) {
    struct Case {
        const char *fen;
        int moves;
    };
    const Case cases[] = {
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 1},
        {"4k3/8/3K4/8/8/8/8/7R w - - 0 1", 2},
        {"4K3/8/3k4/8/8/8/8/7r b - - 0 1", 2},
    };
    Session session;
    const auto owned = std::make_unique<position_t>();
    position_t &pos = *owned;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fen);
        // The search ends by itself once the mate is proven: it has no clock.
        const SearchOutput out = session.search({c.fen, {}}, "go mate " + std::to_string(c.moves));
        ASSERT_FALSE(out.depth_lines.empty());
        EXPECT_NE(out.depth_lines.back().find(" score mate " + std::to_string(c.moves) + " "), std::string::npos)
            << out.depth_lines.back();
        // The position really is a mate in that many moves, and the move played starts one.
        ASSERT_TRUE(board_from_fen(pos, c.fen));
        if (c.moves == 2) {
            EXPECT_FALSE(has_mate_in_one(pos));
        }
        ASSERT_TRUE(play(pos, out.best));
        if (c.moves == 1) {
            EXPECT_TRUE(side_is_mated(pos)) << out.best;
        } else {
            for (uint32_t reply : legal_moves(pos)) {
                ASSERT_TRUE(make_if_legal(pos, reply));
                EXPECT_TRUE(has_mate_in_one(pos)) << out.best << " lets the defence escape";
                move_undo(pos);
            }
        }
    }
    EXPECT_EQ(session.quit(), 0);
}

TEST(Uci, LineForms) {
    // A promotion shows the protocol's lower-case letter in the pv and the bestmove.
    const Game promotion{"8/4P1k1/8/8/8/8/8/K7 w - - 0 1", {}};
    Session session;
    const SearchOutput out = session.search(promotion, "go depth 4");
    EXPECT_EQ(out.best, "e7e8q");
    ASSERT_FALSE(out.depth_lines.empty());
    EXPECT_NE((out.depth_lines.back() + " ").find(" pv e7e8q "), std::string::npos) << out.depth_lines.back();
    // Exact texts of the lines around a search: one blank between fields,
    // none at the end (interfaces that split at every blank see no empty field).
    const SearchOutput start = session.search({START_FEN, {}}, "go depth 3");
    ASSERT_GE(start.lines.size(), 2u);
    for (const std::string &line : start.lines) {
        EXPECT_EQ(line.find("  "), std::string::npos) << "\"" << line << "\"";
        EXPECT_NE(line.back(), ' ') << "\"" << line << "\"";
    }
    const std::string &last = start.lines.back();
    EXPECT_TRUE(last == "bestmove " + start.best || last == "bestmove " + start.best + " ponder " + start.ponder)
        << "\"" << last << "\"";
    EXPECT_EQ(session.quit(), 0);
}

// Sets Hash and expects the note, or nothing when note is empty, before the readyok.
void expect_hash_note(EngineProcess &engine, const std::string &size, const std::string &note) {
    engine.send("setoption name Hash value " + size);
    engine.send("isready");
    std::string line;
    ASSERT_TRUE(engine.read_line(line, ANSWER_TIMEOUT_MS));
    if (!note.empty()) {
        EXPECT_EQ(line, note);
        ASSERT_TRUE(engine.read_line(line, ANSWER_TIMEOUT_MS));
    }
    EXPECT_EQ(line, "readyok") << "no other note";
}

TEST(Uci, HashOption) {
    Session session;
    EngineProcess &engine = session.engine();
    struct Case {
        const char *size;
        std::string note;  // what the engine says, when anything
    };
    const Case cases[] = {
        {"64", ""}, {"8", ""}, {"1", "info string Hash 1 is outside 8 to " + std::to_string(TT_MAX_MB) + ": set to 8"}};
    for (const Case &c : cases) {
        expect_hash_note(engine, c.size, c.note);
        const SearchOutput out = session.search({START_FEN, words("e2e4")}, "go depth 5");
        EXPECT_NE(out.best, "0000");
    }
    EXPECT_EQ(session.quit(), 0);
}

TEST(Uci, HashThatCannotBeHadIsReported) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' shadow memory does not fit under a limit of the address space";
#endif
    // Under a limit of about 1 GB of address space the largest table cannot be had.
    EngineProcess engine({"-c", "ulimit -v 1000000 && exec \"$0\"", QUOLL_BINARY}, "", "/bin/sh");
    engine.send("uci");
    ASSERT_TRUE(engine.wait_for("uciok", nullptr, ANSWER_TIMEOUT_MS));
    const std::string top = std::to_string(TT_MAX_MB);
    struct Case {
        std::string size, note;  // no note when the size is set silently
    };
    const Case cases[] = {
        {"64", ""},
        {top, "info string Hash " + top + " MB could not be allocated: Hash stays 64, emptied"},
        {"99999999",
         "info string Hash 99999999 is outside 8 to " + top + ", and " + top + " MB could not be allocated: Hash stays 64, emptied"},
        {"16", ""},
        {top, "info string Hash " + top + " MB could not be allocated: Hash stays 16, emptied"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        expect_hash_note(engine, c.size, c.note);
    }
    // The table kept serves the next search.
    engine.send("position startpos moves e2e4");
    engine.send("go depth 6");
    EXPECT_TRUE(engine.wait_for("bestmove ", nullptr, ANSWER_TIMEOUT_MS));
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), 0);
}

// One book entry in the book format: four big-endian fields.
void write_entry(std::ofstream &file, uint64_t key, uint16_t move, uint16_t weight) {
    unsigned char bytes[16] = {};
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(key >> (56 - 8 * i));
    bytes[8] = static_cast<unsigned char>(move >> 8);
    bytes[9] = static_cast<unsigned char>(move);
    bytes[10] = static_cast<unsigned char>(weight >> 8);
    bytes[11] = static_cast<unsigned char>(weight);
    file.write(reinterpret_cast<const char *>(bytes), sizeof bytes);
}

constexpr uint16_t book_move(int from_file, int from_rank, int to_file, int to_rank) {
    return static_cast<uint16_t>(to_file | to_rank << 3 | from_file << 6 | from_rank << 9);
}

TEST(Uci, OpeningBookInTheWorkingDirectory) {
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    {
        std::ofstream book(dir.path() + "/book.bin", std::ios::binary);
        write_entry(book, 0x463b96181691fc9cULL, book_move(4, 1, 4, 3), 1);  // start position: e2e4
        write_entry(book, 0x823c9b50fd114196ULL, book_move(4, 6, 4, 4), 1);  // after 1. e4: e7e5
    }
    Session session(dir.path());
    EngineProcess &engine = session.engine();
    const auto book_answer = [&](const Game &game) {
        engine.send(Session::position_line(game));
        engine.send("go wtime 60000 btime 60000");
        std::vector<std::string> seen;
        EXPECT_TRUE(engine.wait_for("bestmove", nullptr, ANSWER_TIMEOUT_MS, &seen));
        return seen;
    };
    using Lines = std::vector<std::string>;
    EXPECT_EQ(book_answer({START_FEN, {}}), Lines{"bestmove e2e4"}) << "a book move comes at once, unsearched";
    EXPECT_EQ(book_answer({START_FEN, words("e2e4")}), Lines{"bestmove e7e5"});

    // A position the book does not hold is searched.
    const Game out_of_book{START_FEN, words("e2e4 e7e5")};
    engine.send(Session::position_line(out_of_book));
    SearchOutput searched = session.search_from(out_of_book, "go wtime 60000 btime 60000");
    EXPECT_FALSE(searched.depth_lines.empty());
    EXPECT_EQ(book_answer({START_FEN, {}}), Lines{"bestmove e2e4"}) << "the book stays in use";

    engine.send("setoption name OwnBook value false");
    engine.send(Session::position_line({START_FEN, {}}));
    searched = session.search_from({START_FEN, {}}, "go wtime 60000 btime 60000");
    EXPECT_FALSE(searched.depth_lines.empty()) << "the book was asked after OwnBook false";

    engine.send("setoption name OwnBook value true");
    EXPECT_EQ(book_answer({START_FEN, {}}), Lines{"bestmove e2e4"}) << "OwnBook true reopens the book";
    EXPECT_EQ(session.quit(), 0);
}

TEST(Uci, DebugCommandsAsOnTheConsole) {
    // eval and d print what the console prints for the same position.
    const char *const fens[] = {
        START_FEN,
        "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 4 4",
        "8/8/4k3/8/8/2Q5/8/4K3 w - - 0 1",
    };
    for (const char *fen : fens) {
        SCOPED_TRACE(fen);
        const std::string console = run_engine(std::string("setboard ") + fen + "\neval\nd\n");
        EXPECT_NE(console.find(std::string("FEN: ") + fen + "\n"), std::string::npos) << console;
        EXPECT_NE(console.find(" wdl "), std::string::npos) << console;
        int status = -1;
        const std::string uci = run_engine(std::string("uci\nposition fen ") + fen + "\neval\nd\nquit\n", {}, &status);
        ASSERT_EQ(uci.rfind(IDENTIFICATION, 0), 0u) << uci;
        EXPECT_EQ(uci.substr(IDENTIFICATION.size()), console);
        EXPECT_EQ(status, 0);
    }
    // Only the words alone are these commands.
    EXPECT_EQ(run_engine("uci\neval 3\nd e4\n"),
              IDENTIFICATION + "info string unknown command: eval 3\ninfo string unknown command: d e4\n");
}

// ---- Under a GUI and an adapter -------------------------------------------

TEST(Uci, StopPositionAndGoWrittenInOnePiece) {
    // Adapters write stop, the next position and its go at once, without
    // waiting for the bestmove of the ponder search: every go is answered.
    const Game pondered{START_FEN, words("e2e4 e7e5")};
    const Game played{START_FEN, words("e2e4 c7c5")};
    Session session;
    EngineProcess &engine = session.engine();
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        engine.send(Session::position_line(pondered));
        engine.send("go ponder wtime 1000 btime 1000");
        // From at once to well into the search.
        if (round % 4 != 0) usleep(static_cast<useconds_t>(round % 8) * 3000);
        engine.write_all("stop\n" + Session::position_line(played) + "\ngo wtime 300 btime 300\n");
        const SearchOutput ponder = session.finish(pondered, {});
        EXPECT_NE(ponder.best, "0000");
        const SearchOutput answer = session.finish(played, {});
        ASSERT_TRUE(answer.answered) << "the go after stop was lost";
    }
    EXPECT_EQ(session.quit(), 0);
}

TEST(Uci, EveryLineDuringASearchIsServed) {
    Session session;
    EngineProcess &engine = session.engine();
    const Game game{START_FEN, words("d2d4")};
    engine.send(Session::position_line(game));
    engine.send("go infinite");
    std::vector<std::string> seen;
    ASSERT_TRUE(engine.wait_for("info depth 3 ", nullptr, ANSWER_TIMEOUT_MS, &seen));
    std::string burst;
    for (int i = 0; i < 1000; ++i) burst += "isready\n";
    engine.write_all(burst + "stop\n");
    // A thousand lines ahead of the stop do not hold it up.
    const auto start = std::chrono::steady_clock::now();
    const SearchOutput out = session.finish(game, seen);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_LT(ms.count(), 2000);
    EXPECT_EQ(std::count(out.lines.begin(), out.lines.end(), "readyok"), 1000);
    EXPECT_EQ(session.quit(), 0);
}

TEST(Uci, EveryLimitOfAGoLineApplies) {
    struct Case {
        const char *go;
        int clock_ms;       // the answer must come within this and a margin
        uint64_t nodes;     // a node limit, 0 for none
    };
    const Case cases[] = {
        {"go movetime 1000 depth 30", 1000, 0},
        {"go wtime 2000 btime 2000 depth 40", 2000, 0},
        {"go depth 40 wtime 1500 btime 1500 winc 10 binc 10 movestogo 5", 1500, 0},
        {"go nodes 30000 wtime 100000 btime 100000", 100000, 30000},
        {"go nodes 20000 depth 40", 0, 20000},
    };
    Session session;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.go);
        const Game game{START_FEN, words("e2e4 e7e5 g1f3")};
        const auto start = std::chrono::steady_clock::now();
        const SearchOutput out = session.search(game, c.go, c.clock_ms + ANSWER_TIMEOUT_MS);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        ASSERT_TRUE(out.answered);
        if (c.clock_ms > 0) {
            EXPECT_LT(ms.count(), c.clock_ms + 1000);
        }
        if (c.nodes > 0) {
            EXPECT_LE(out.max_nodes, c.nodes + 8192);
        }
    }
    EXPECT_EQ(session.quit(), 0);
}

TEST(Uci, PonderAndInfiniteAnswerOnlyWhenReleased) {
    struct Case {
        const char *go;
        const char *release;
        bool book;  // the position is in the book
    };
    const Case cases[] = {
        {"go ponder wtime 60000 btime 60000 depth 3", "ponderhit", false},
        {"go ponder wtime 60000 btime 60000 nodes 3000", "ponderhit", false},
        {"go ponder wtime 60000 btime 60000 depth 3", "stop", false},
        {"go infinite depth 3", "stop", false},
        {"go infinite nodes 3000", "stop", false},
        {"go infinite mate 1", "stop", false},
        {"go ponder wtime 60000 btime 60000", "ponderhit", true},
        {"go ponder wtime 60000 btime 60000", "stop", true},
    };
    TempDir dir;
    {
        std::ofstream book(dir.path() + "/book.bin", std::ios::binary);
        write_entry(book, 0x463b96181691fc9cULL, book_move(4, 1, 4, 3), 1);  // start position: e2e4
    }
    Session session(dir.path());
    EngineProcess &engine = session.engine();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.go) + ", " + c.release);
        const Game game = c.book ? Game{START_FEN, {}} : Game{"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", {}};
        engine.send(Session::position_line(game));
        engine.send(c.go);
        std::vector<std::string> seen;
        // Long after the limit is reached the search still waits.
        EXPECT_FALSE(engine.wait_for("bestmove", nullptr, 700, &seen)) << "answered before " << c.release;
        engine.send(c.release);
        const SearchOutput out = session.finish(game, seen);
        if (c.book) {
            EXPECT_EQ(out.best, "e2e4");
            EXPECT_TRUE(out.depth_lines.empty()) << "the held answer is the book's";
        } else {
            EXPECT_EQ(out.best, "d1d8");
        }
    }
    // Analysis wants the search: go infinite does not ask the book.
    engine.send("position startpos");
    engine.send("go infinite");
    std::vector<std::string> seen;
    ASSERT_TRUE(engine.wait_for("info depth 2 ", nullptr, ANSWER_TIMEOUT_MS, &seen));
    engine.send("stop");
    session.finish({START_FEN, {}}, seen);
    // Nor does a timed search in the analysis mode; without it the book answers.
    for (const bool analysis : {true, false}) {
        engine.send(std::string("setoption name UCI_AnalyseMode value ") + (analysis ? "true" : "false"));
        const SearchOutput out = session.search({START_FEN, {}}, "go wtime 1000 btime 1000");
        EXPECT_EQ(out.depth_lines.empty(), !analysis);
    }
    EXPECT_EQ(session.quit(), 0);
}

TEST(Uci, MultiPV) {
    struct Case {
        Game game;
        const char *option;
        std::size_t lines;  // lines expected at each depth
    };
    const Case cases[] = {
        {{START_FEN, words("e2e4")}, "setoption name MultiPV value 3", 3},
        {{"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", {}}, "setoption name MultiPV value 4", 4},
        {{START_FEN, QUEEN_CHECK}, "setoption name MultiPV value 5", 1},  // one legal move
        {{"7k/8/6K1/8/8/8/8/R7 w - - 0 1", {}}, "setoption name multipv value 2", 2},
        {{START_FEN, words("e2e4")}, "setoption name MultiPV value 1", 0},  // the single line as always
    };
    Session session;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.option);
        session.engine().send(c.option);
        const SearchOutput out = session.search(c.game, "go depth 5");
        if (c.lines == 0) {
            EXPECT_TRUE(out.multipv_lines.empty());
            EXPECT_FALSE(out.depth_lines.empty());
            continue;
        }
        EXPECT_TRUE(out.depth_lines.empty()) << "with several lines only the numbered ones are shown";
        ASSERT_GE(out.multipv_lines.size(), c.lines);
        // The last c.lines lines are the final depth's, numbered 1..lines.
        std::vector<std::string> moves;
        int last_score = 1000000;
        for (std::size_t k = 0; k < c.lines; ++k) {
            const std::string &line = out.multipv_lines[out.multipv_lines.size() - c.lines + k];
            std::vector<std::string> m;
            ASSERT_TRUE(matches(line, MULTIPV_LINE, &m)) << line;
            EXPECT_EQ(m[0], "5") << line;
            EXPECT_EQ(std::stoul(m[2]), k + 1) << line;
            const int value = std::stoi(m[4]);
            const int score = m[3] == "cp" ? value : value > 0 ? 100000 - value : -100000 - value;
            EXPECT_LE(score, last_score) << "lines out of order: " << line;
            last_score = score;
            moves.push_back(words(m[9])[0]);
        }
        EXPECT_EQ(moves[0], out.best) << "bestmove is the first line's move";
        std::sort(moves.begin(), moves.end());
        EXPECT_EQ(std::unique(moves.begin(), moves.end()), moves.end()) << "two lines with one root move";
    }
    EXPECT_EQ(session.quit(), 0);
}

TEST(Uci, SearchmovesRestrictTheRoot) {
    struct Case {
        Game game;
        const char *go;
        std::vector<std::string> allowed;  // empty: any legal move
    };
    const Game mate_in_one{"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", {}};
    const Case cases[] = {
        {{START_FEN, {}}, "go depth 4 searchmoves a2a3 h2h4", {"a2a3", "h2h4"}},
        {mate_in_one, "go depth 3 searchmoves g1f1", {"g1f1"}},  // not the mate
        {mate_in_one, "go depth 3 searchmoves e2e4 g2g3 d1d9", {"g2g3"}},  // illegal tokens are passed over
        {mate_in_one, "go depth 3 searchmoves e2e4", {"d1d8"}},  // none legal: every move
        {mate_in_one, "go wtime 1000 btime 1000 searchmoves h2h3 h2h4", {"h2h3", "h2h4"}},
    };
    Session session;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.go);
        const SearchOutput out = session.search(c.game, c.go);
        EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), out.best), c.allowed.end()) << out.best;
        for (const std::string &line : out.lines) {
            std::vector<std::string> m;
            if (matches(line, CURRMOVE_LINE, &m)) {
                EXPECT_TRUE(c.allowed.size() != 1 || c.allowed[0] == "d1d8" || m[0] == c.allowed[0]) << line;
            }
        }
    }
    // The next go without searchmoves searches every move again.
    const SearchOutput out = session.search(mate_in_one, "go depth 3");
    EXPECT_EQ(out.best, "d1d8");
    EXPECT_EQ(session.quit(), 0);
}

TEST(Uci, RefusedPositionsAreReported) {
    struct Case {
        std::string line;
        std::string said;  // the info string line
        Game kept;         // the position the engine then has
    };
    const Game before{START_FEN, words("d2d4")};
    const Case cases[] = {
        {"position fen 8/8/8/8/8/8/8/8 w - - 0 1", "info string illegal position: 8/8/8/8/8/8/8/8 w - - 0 1", before},
        {"position fen 4k3/8/8/8/8/8/8/4K2R b K - 0 1 moves e8e7", "", {"4k3/8/8/8/8/8/8/4K2R b K - 0 1", words("e8e7")}},
        {"position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN w KQkq - 0 1 moves e2e4",
         "info string illegal position: rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN w KQkq - 0 1", before},
        {"position startpos moves e2e4 e7e4 g1f3", "info string illegal move e7e4, list ended", {START_FEN, words("e2e4")}},
        {"position startpos moves e2e4 zz", "info string illegal move zz, list ended", {START_FEN, words("e2e4")}},
        // Lines of any other shape keep the position and say so.
        {"position moves fen", "info string position not understood, position kept: position moves fen", before},
        {"position xmoves fen", "info string position not understood, position kept: position xmoves fen", before},
        {"position", "info string position not understood, position kept: position", before},
        {"position fen", "info string position not understood, position kept: position fen", before},
        {"position fen moves e2e4", "info string position not understood, position kept: position fen moves e2e4",
         before},
        {"position startpos e2e4", "info string position not understood, position kept: position startpos e2e4", before},
        {"position startposition", "info string position not understood, position kept: position startposition", before},
        {"position fen startpos moves", "info string illegal position: startpos", before},
        // Blanks of any number and kind between the words.
        {"position  startpos\tmoves  e2e4   e7e5 ", "", {START_FEN, words("e2e4 e7e5")}},
        {"position fen 4k3/8/8/8/8/8/8/4K2R  b  K - 0 1 moves e8e7", "", {"4k3/8/8/8/8/8/8/4K2R b K - 0 1", words("e8e7")}},
    };
    Session session;
    EngineProcess &engine = session.engine();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        engine.send(Session::position_line(before));
        engine.send(c.line);
        engine.send("isready");
        std::vector<std::string> seen;
        ASSERT_TRUE(engine.wait_for("readyok", nullptr, ANSWER_TIMEOUT_MS, &seen));
        const std::vector<std::string> want = c.said.empty() ? std::vector<std::string>{"readyok"}
                                                             : std::vector<std::string>{c.said, "readyok"};
        EXPECT_EQ(seen, want);
        // The next go answers for the position the engine says it has.
        const Game &kept = c.kept.moves.empty() && c.kept.fen == START_FEN ? before : c.kept;
        session.search_from(kept, "go depth 2");
    }
    EXPECT_EQ(session.quit(), 0);
}

TEST(Uci, OptionNamesInAnyCase) {
    TempDir dir;
    {
        std::ofstream book(dir.path() + "/book.bin", std::ios::binary);
        write_entry(book, 0x463b96181691fc9cULL, book_move(4, 1, 4, 3), 1);  // start position: e2e4
    }
    Session session(dir.path());
    EngineProcess &engine = session.engine();
    engine.send("setoption name hash value 16");
    engine.send("setoption name ownbook value FALSE");
    engine.send("setoption name CLEAR HASH");
    engine.send("isready");
    std::string line;
    ASSERT_TRUE(engine.read_line(line, ANSWER_TIMEOUT_MS));
    EXPECT_EQ(line, "readyok");
    const SearchOutput searched = session.search({START_FEN, {}}, "go depth 3");
    EXPECT_FALSE(searched.depth_lines.empty()) << "ownbook false was not taken";
    engine.send("setoption name OWNBOOK value True");
    const SearchOutput book = session.search({START_FEN, {}}, "go depth 3");
    EXPECT_TRUE(book.depth_lines.empty());
    EXPECT_EQ(book.best, "e2e4");
    EXPECT_EQ(session.quit(), 0);
}

// A limited strength searches within its level's node budget (UCI_Elo
// clamped to the scale), never walks into a mate in one that it can avoid,
// and with the limit turned off again the engine searches exactly as one
// that never had it on.
TEST(Uci, LimitStrength) {
    // Taking the bishop, or any rook move up the d-file, lets Re1 mate.
    const Game back_rank{"4r1k1/3b1ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", {}};
    const std::vector<std::string> blunders = {"d1d2", "d1d3", "d1d4", "d1d5", "d1d6", "d1d7"};
    struct Case {
        const char *elo;  // the value sent
        int level;        // the level it stands for
    };
    const Case cases[] = {{"1500", 1500}, {"1000", 1000}, {"50", 1000}, {"99999", 2400}, {"1650", 1650}};
    TempDir dir;  // no book
    Session session(dir.path());
    EngineProcess &engine = session.engine();
    engine.send("setoption name uci_limitstrength value true");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.elo);
        engine.send(std::string("setoption name UCI_Elo value ") + c.elo);
        for (int i = 0; i < 4; ++i) {
            // At this clock the level has its whole budget.
            const SearchOutput out = session.search(back_rank, "go wtime 10000 btime 10000 winc 100 binc 100");
            EXPECT_EQ(std::count(blunders.begin(), blunders.end(), out.best), 0) << out.best;
            EXPECT_LE(out.max_nodes, strength_level(c.level).nodes);
            // Every level but the top one chooses among a few root lines.
            EXPECT_EQ(out.multipv_lines.empty(), strength_level(c.level).lines == 1);
        }
    }
    EXPECT_EQ(session.quit(), 0);

    // Turned on and off again, the option leaves the search as it was.
    const Game game{"r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4", {}};
    Session toggled(dir.path());
    toggled.engine().send("setoption name UCI_LimitStrength value true");
    toggled.engine().send("setoption name UCI_Elo value 1200");
    toggled.engine().send("setoption name UCI_LimitStrength value false");
    const std::vector<std::string> after = without_clock(toggled.search(game, "go depth 7").lines);
    EXPECT_EQ(toggled.quit(), 0);
    Session fresh(dir.path());
    EXPECT_EQ(without_clock(fresh.search(game, "go depth 7").lines), after);
    EXPECT_EQ(fresh.quit(), 0);
}

TEST(Uci, SelectiveDepthAndVariationEnds) {
    Session session;
    // A fresh search of a middle game goes beyond its nominal depth in the
    // quiescence search.
    const SearchOutput out =
        session.search({"r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4", {}}, "go depth 7");
    ASSERT_FALSE(out.depth_lines.empty());
    std::vector<std::string> m;
    ASSERT_TRUE(matches(out.depth_lines.back(), DEPTH_LINE, &m));
    EXPECT_GT(std::stoi(m[1]), 7) << out.depth_lines.back();
    // Four plies before the fifty-move draw every variation ends there
    // (check_output tests each against the draw rules).
    const SearchOutput fifty = session.search({"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", repeated("d1d2 e8f8 d2d1 f8e8", 24)},
                                              "go depth 6");
    for (const std::string &line : fifty.depth_lines) {
        ASSERT_TRUE(matches(line, DEPTH_LINE, &m));
        EXPECT_LE(words(m[8]).size(), 4u) << line;
    }
    // Knights out and back: the variation stops where the start position returns.
    const SearchOutput repeat = session.search({START_FEN, words("g1f3 g8f6 f3g1")}, "go depth 6");
    EXPECT_FALSE(repeat.depth_lines.empty());
    EXPECT_EQ(session.quit(), 0);
}

// Each command is its first word, matched whole: a longer word is no
// command, and is named as unknown; blanks around the words do not matter.
TEST(Uci, CommandsAreWholeFirstWords) {
    struct Case {
        std::string input, output;
    };
    const Case cases[] = {
        {"goat depth 2\nisready\n", "info string unknown command: goat depth 2\nreadyok\n"},
        {"quitting-not\nisready\n", "info string unknown command: quitting-not\nreadyok\n"},
        {"isreadyx\nfoo bar\n", "info string unknown command: isreadyx\ninfo string unknown command: foo bar\n"},
        {"positionx startpos\nsetoptions name Hash value 8\nucinewgamex\n",
         "info string unknown command: positionx startpos\ninfo string unknown command: setoptions name Hash value 8\n"
         "info string unknown command: ucinewgamex\n"},
        {"  isready  \n\tisready\n", "readyok\nreadyok\n"},
        {"Isready\n", "info string unknown command: Isready\n"},
    };
    for (const Case &c : cases) {
        int status = -1;
        EXPECT_EQ(run_engine("uci\n" + c.input, {}, &status), IDENTIFICATION + c.output) << c.input;
        EXPECT_EQ(status, 0) << c.input;
    }

    // During a search the same: a longer word neither stops it nor quits;
    // it is kept, and named as unknown after the search.
    Session session;
    EngineProcess &engine = session.engine();
    const Game game{START_FEN, words("e2e4")};
    engine.send(Session::position_line(game));
    engine.send("go infinite");
    std::vector<std::string> seen;
    ASSERT_TRUE(engine.wait_for("info depth 2 ", nullptr, ANSWER_TIMEOUT_MS, &seen));
    engine.send("stopper");
    engine.send("quitting");
    engine.send("isready");
    ASSERT_TRUE(engine.wait_for("readyok", nullptr, ANSWER_TIMEOUT_MS, &seen));
    EXPECT_FALSE(engine.wait_for("bestmove", nullptr, 500, &seen)) << "stopper stopped the search";
    engine.send("stop");
    session.finish(game, seen);
    engine.send("isready");
    std::vector<std::string> after;
    ASSERT_TRUE(engine.wait_for("readyok", nullptr, ANSWER_TIMEOUT_MS, &after));
    EXPECT_EQ(after, (std::vector<std::string>{"info string unknown command: stopper",
                                               "info string unknown command: quitting", "readyok"}));
    EXPECT_EQ(session.quit(), 0);
}

// setoption refuses a value its option cannot take, naming the option, what
// it takes and the value it keeps; it names an option it does not know.
TEST(Uci, SetoptionRefusesBadValues) {
    struct Case {
        std::string input, output;
    };
    const Case cases[] = {
        {"setoption name Hash value banana\n",
         "info string Hash takes a number from 8 to " + std::to_string(TT_MAX_MB) + ", not \"banana\": it stays 32\n"},
        {"setoption name Hash value 64\nsetoption name hash value 12MB\n",
         "info string Hash takes a number from 8 to " + std::to_string(TT_MAX_MB) + ", not \"12MB\": it stays 64\n"},
        {"setoption name Hash\n",
         "info string Hash takes a number from 8 to " + std::to_string(TT_MAX_MB) + ", not \"\": it stays 32\n"},
        {"setoption name MultiPV value\n", "info string MultiPV takes a number from 1 to 64, not \"\": it stays 1\n"},
        {"setoption name Move Overhead value -\n",
         "info string Move Overhead takes a number from 0 to 5000, not \"-\": it stays 50\n"},
        {"setoption name UCI_Elo value 1500.5\n",
         "info string UCI_Elo takes a number from 1000 to 2400, not \"1500.5\": it stays 1500\n"},
        {"setoption name OwnBook value yes\n", "info string OwnBook takes true or false, not \"yes\": it stays true\n"},
        {"setoption name Ponder value 1\n", "info string Ponder takes true or false, not \"1\": it stays false\n"},
        {"setoption name UCI_LimitStrength value on\n",
         "info string UCI_LimitStrength takes true or false, not \"on\": it stays false\n"},
        {"setoption name MultiPV value 100\n", "info string MultiPV 100 is outside 1 to 64: set to 64\n"},
        {"setoption name NoSuchOption value 3\n", "info string unknown option: NoSuchOption\n"},
        {"setoption name Hash Size value 3\n", "info string unknown option: Hash Size\n"},
        {"setoption name\nsetoption Hash value 8\n",
         "info string setoption needs a name: setoption name\ninfo string setoption needs a name: setoption Hash value 8\n"},
    };
    for (const Case &c : cases) EXPECT_EQ(run_engine("uci\n" + c.input + "isready\n"), IDENTIFICATION + c.output + "readyok\n") << c.input;

    // The refused value leaves the old one in force: three lines still.
    Session session;
    session.engine().send("setoption name MultiPV value 3");
    session.engine().send("setoption name MultiPV value three");
    const SearchOutput out = session.search({START_FEN, {}}, "go depth 3");
    ASSERT_EQ(out.info_strings.size(), 1u);
    EXPECT_EQ(out.info_strings[0], "info string MultiPV takes a number from 1 to 64, not \"three\": it stays 3");
    ASSERT_GE(out.multipv_lines.size(), 3u);
    EXPECT_NE(out.multipv_lines.back().find(" multipv 3 "), std::string::npos) << out.multipv_lines.back();
    EXPECT_EQ(session.quit(), 0);
}

// A depth of 0 or below is answered at once with a legal move, after a
// one-ply search whose line is shown.
TEST(Uci, DepthZeroOrBelowSearchesOnePly) {
    Session session;
    for (const char *go : {"go depth 0", "go depth -1", "go depth -99999999999", "go depth 0 searchmoves a2a3"}) {
        SCOPED_TRACE(go);
        const Game game{START_FEN, words("e2e4")};
        const SearchOutput out = session.search(game, go);
        ASSERT_TRUE(out.answered);
        ASSERT_FALSE(out.depth_lines.empty()) << "no search";
        for (const std::string &line : out.depth_lines) EXPECT_EQ(line.rfind("info depth 1 ", 0), 0u) << line;
    }
    const SearchOutput restricted = session.search({START_FEN, {}}, "go depth 0 searchmoves a2a3");
    EXPECT_EQ(restricted.best, "a2a3");
    EXPECT_EQ(session.quit(), 0);
}

// After ucinewgame the engine answers as a fresh process does: the same
// lines, node for node, whatever it searched before.
TEST(Uci, NewGameIsAFreshEngine) {
    TempDir dir;  // no book
    const Game start{START_FEN, {}};
    Session fresh(dir.path());
    const std::vector<std::string> want = without_clock(fresh.search(start, "go depth 8").lines);
    EXPECT_EQ(fresh.quit(), 0);

    Session used(dir.path());
    used.search(start, "go depth 8");
    used.search({"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", {}}, "go depth 6");
    used.engine().send("setoption name Clear Hash");
    used.search(start, "go depth 5");
    used.engine().send("ucinewgame");
    EXPECT_EQ(without_clock(used.search(start, "go depth 8").lines), want);
    EXPECT_EQ(used.quit(), 0);
}

// A search answered from the table still reports a selective depth of at
// least its depth (check_output checks every line).
TEST(Uci, SelectiveDepthIsAtLeastTheDepth) {
    Session session;
    const Game game{"r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4", {}};
    session.search(game, "go depth 7");
    const SearchOutput again = session.search(game, "go depth 7");
    EXPECT_FALSE(again.depth_lines.empty());
    EXPECT_EQ(session.quit(), 0);
}

}  // namespace

namespace {

// The three numbers after " wdl " in an info line; false when there are none.
bool wdl_of_line(const std::string &line, int *w, int *d, int *l) {
    const std::size_t at = line.find(" wdl ");
    if (at == std::string::npos) return false;
    return std::sscanf(line.c_str() + at, " wdl %d %d %d", w, d, l) == 3;
}

std::vector<std::string> score_lines(const SearchOutput &out) {
    std::vector<std::string> lines;
    for (const std::string &line : out.lines)
        if (line.find(" score ") != std::string::npos) lines.push_back(line);
    return lines;
}

}  // namespace

// UCI_ShowWDL: off by default; when on, every score line carries the
// chances in per mille right after the score, adding up to 1000, and a mate
// is certain.
TEST(UciShowWdl, EveryScoreLineCarriesTheChances) {
    const Game opening{START_FEN, {"e2e4", "e7e5"}};
    Session session;
    for (const std::string &line : score_lines(session.search(opening, "go depth 6")))
        EXPECT_EQ(line.find(" wdl "), std::string::npos) << line;

    session.engine().send("setoption name UCI_ShowWDL value true");
    std::vector<std::string> lines = score_lines(session.search(opening, "go depth 7"));
    session.engine().send("setoption name MultiPV value 3");
    for (const std::string &line : score_lines(session.search(opening, "go depth 5"))) lines.push_back(line);
    session.engine().send("setoption name MultiPV value 1");
    ASSERT_GE(lines.size(), 10u);
    for (const std::string &line : lines) {
        int w = -1, d = -1, l = -1;
        ASSERT_TRUE(wdl_of_line(line, &w, &d, &l)) << line;
        EXPECT_TRUE(w >= 0 && d >= 0 && l >= 0 && w + d + l == 1000) << line;
        // The chances stand right after the score, before any bound word.
        EXPECT_LT(line.find(" score "), line.find(" wdl ")) << line;
        const std::size_t bound = line.find("bound");
        if (bound != std::string::npos) {
            EXPECT_LT(line.find(" wdl "), bound) << line;
        }
    }

    // White mates in one: certain for the side to move.
    const Game mate{"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", {}};
    bool seen_mate = false;
    for (const std::string &line : score_lines(session.search(mate, "go depth 4"))) {
        int w = -1, d = -1, l = -1;
        ASSERT_TRUE(wdl_of_line(line, &w, &d, &l)) << line;
        if (line.find(" score mate 1 ") != std::string::npos) {
            seen_mate = true;
            EXPECT_EQ(w, 1000) << line;
            EXPECT_EQ(l, 0) << line;
        }
    }
    EXPECT_TRUE(seen_mate);
    // And off again.
    session.engine().send("setoption name UCI_ShowWDL value false");
    for (const std::string &line : score_lines(session.search(opening, "go depth 4")))
        EXPECT_EQ(line.find(" wdl "), std::string::npos) << line;
    EXPECT_EQ(session.quit(), 0);
}
