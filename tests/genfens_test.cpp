// genfens through the real program, as a testing framework's worker runs
// it (quoll "genfens N seed S book <None|file>" quit) and on standard input:
// the positions it prints, their sameness for one request, the book, and
// the refusals. Every position is checked in-process.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine_process.h"
#include "frontend/game_result.h"
#include "move_test_support.h"
#include "position_fixture.h"

namespace {

using move_test::legal_moves;

const std::string PREFIX = "info string genfens ";
const std::string BOOK = std::string(QUOLL_TEST_DATA) + "/genfens_book.epd";
const std::string DECIDED = std::string(QUOLL_TEST_DATA) + "/genfens_decided.epd";
const std::string USAGE =
    "genfens N [seed S] [book None|<file.epd>]: prints N positions as \"info string genfens <FEN>\"";

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The FENs of the genfens lines of an output; a line that belongs to no
// protocol fails.
std::vector<std::string> fens_of(const std::string &output) {
    std::vector<std::string> fens;
    for (const std::string &line : lines_of(output)) {
        const auto starts = [&line](const char *word) { return line.rfind(word, 0) == 0; };
        if (starts(PREFIX.c_str())) fens.push_back(line.substr(PREFIX.size()));
        else if (!starts("info ") && !starts("bestmove ") && !starts("id ") && !starts("option ") && line != "uciok")
            ADD_FAILURE() << "unexpected line: " << line;
    }
    return fens;
}

// A position genfens may give: legal, with legal moves, no game over by the
// rules, and its FEN written back as the program wrote it.
void expect_playable(position_t &pos, const std::string &fen) {
    ASSERT_TRUE(board_from_fen(pos, fen.c_str())) << fen;
    EXPECT_EQ(fen_of(pos), fen);
    EXPECT_FALSE(legal_moves(pos).empty()) << fen;
    EXPECT_EQ(game_result(pos), game_result_t::none) << fen;
}

// The FENs (without move counters) of every position two or three plies
// after a position of the book file's legal lines.
std::set<std::string> reachable_from_book() {
    const auto owned = std::make_unique<position_t>();
    position_t &pos = *owned;
    std::set<std::string> out;
    const auto placement = [&pos] {
        const std::string fen = fen_of(pos);
        std::size_t at = 0;
        for (int blanks = 0; blanks < 4; ++blanks) at = fen.find(' ', at) + 1;
        return fen.substr(0, at - 1);
    };
    const auto walk = [&](auto &self, int plies) -> void {
        if (plies >= 2) out.insert(placement());
        if (plies == 3) return;
        for (const uint32_t move : legal_moves(pos)) {
            move_make(pos, move);
            self(self, plies + 1);
            move_undo(pos);
        }
    };
    for (const char *fen : {"rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2",
                            "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
                            "rnbqkb1r/pppppppp/5n2/8/3P4/8/PPP1PPPP/RNBQKBNR w KQkq - 0 1"}) {
        EXPECT_TRUE(board_from_fen(pos, fen));
        walk(walk, 0);
    }
    return out;
}

using Genfens = PositionTest;

TEST_F(Genfens, PlayablePositionsTheSameForTheSameSeed) {
    int status = -1;
    const std::vector<std::string> fens = fens_of(run_engine("", {"genfens 30 seed 7 book None", "quit"}, &status));
    EXPECT_EQ(status, 0);
    ASSERT_EQ(fens.size(), 30u);
    std::set<char> sides;
    for (const std::string &fen : fens) {
        SCOPED_TRACE(fen);
        expect_playable(pos, fen);
        // Eight or nine plies from the start: move 5, either side to move.
        EXPECT_EQ(fen.substr(fen.rfind(' ')), " 5");
        sides.insert(fen[fen.find(' ') + 1]);
    }
    EXPECT_EQ(sides.size(), 2u);
    EXPECT_EQ(std::set<std::string>(fens.begin(), fens.end()).size(), fens.size()) << "a position came twice";

    // The same request gives the same lines: again, without the book word,
    // on the console's input, and in a UCI conversation after a search.
    EXPECT_EQ(fens_of(run_engine("", {"genfens 30 seed 7", "quit"})), fens);
    EXPECT_EQ(fens_of(run_engine("genfens 30 seed 7 book None\n")), fens);
    EXPECT_EQ(fens_of(run_engine("uci\nposition startpos moves e2e4\ngo depth 8\ngenfens 30 seed 7 book None\n")),
              fens);
    // Another seed, other positions; a shorter request, the first of them.
    const std::vector<std::string> other = fens_of(run_engine("", {"genfens 30 seed 8 book None", "quit"}));
    EXPECT_EQ(other.size(), 30u);
    EXPECT_NE(other, fens);
    EXPECT_EQ(fens_of(run_engine("", {"genfens 4 seed 7 book None", "quit"})),
              std::vector<std::string>(fens.begin(), fens.begin() + 4));
    EXPECT_EQ(run_engine("", {"genfens 0 seed 7", "quit"}), "");
}

TEST_F(Genfens, PositionsFromTheBook) {
    const std::vector<std::string> fens = fens_of(run_engine("", {"genfens 40 seed 3 book " + BOOK, "quit"}));
    ASSERT_EQ(fens.size(), 40u);
    const std::set<std::string> reachable = reachable_from_book();
    std::set<std::string> placements;
    for (const std::string &fen : fens) {
        SCOPED_TRACE(fen);
        expect_playable(pos, fen);
        std::size_t at = 0;
        for (int blanks = 0; blanks < 4; ++blanks) at = fen.find(' ', at) + 1;
        placements.insert(fen.substr(0, at - 1));
        EXPECT_TRUE(reachable.count(fen.substr(0, at - 1))) << "not two or three plies from a line of the book";
    }
    EXPECT_GT(placements.size(), 30u);

    // A book of positions that are over or decided gives none, and says so.
    EXPECT_EQ(run_engine("", {"genfens 3 seed 1 book " + DECIDED, "quit"}),
              "genfens: 0 of 3 positions: 200 draws in a row gave none\n");
}

TEST_F(Genfens, MisuseIsAnsweredWithAMessage) {
    struct Case {
        std::string command, message;
    };
    const std::string missing = "/nonexistent/book.epd";
    const std::string binary = std::string(QUOLL_TEST_DATA) + "/syzygy/KQvKP.rtbw";
    const Case cases[] = {
        {"genfens", USAGE},
        {"genfens -h", USAGE},
        {"genfens --help", USAGE},
        {"genfens five", USAGE},
        {"genfens -3", USAGE},
        {"genfens 5 seed", USAGE},
        {"genfens 5 seed x", USAGE},
        {"genfens 5 book", USAGE},
        {"genfens 5 depth 3", USAGE},
        {"genfens 5 book " + missing, "genfens: " + missing + ": No such file or directory"},
        {"genfens 5 book " + std::string(QUOLL_TEST_DATA), "genfens: " + std::string(QUOLL_TEST_DATA) + " is a folder, not an EPD file"},
        {"genfens 5 book " + binary, "genfens: " + binary + " holds no legal position"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        int status = -1;
        EXPECT_EQ(run_engine("", {c.command, "quit"}, &status), c.message + "\n");
        EXPECT_EQ(status, 0);
        EXPECT_EQ(run_engine("uci\n" + c.command + "\nisready\n").substr(run_engine("uci\n").size()),
                  "info string " + c.message + "\nreadyok\n");
    }
}

}  // namespace
