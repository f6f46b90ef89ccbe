// Moves in standard algebraic notation: reading what a person types, writing
// the engine's moves, and the two agreeing on every legal move.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "move_test_support.h"
#include "moves/makemove.h"
#include "moves/san.h"
#include "position_fixture.h"

namespace {

using namespace move_test;

using San = PositionTest;

// Castling both ways, en passant and promotions with and without captures.
const char *const SPECIALS = "r3k2r/1P4P1/8/3pP3/8/8/8/R3K2R w KQkq d6 0 1";
// Two knights reaching d2, two rooks on the a-file and three queens reaching e1.
const char *const RIVALS = "7K/2k5/8/R7/4Q2Q/5N2/8/RN5Q w - - 0 1";
// The knight on e2 is pinned, so only the one on b1 goes to c3.
const char *const PINNED = "4r2k/8/8/8/8/8/4N3/1N2K3 w - - 0 1";
// Black castles and promotes.
const char *const BLACK_SPECIALS = "r3k2r/8/8/8/8/8/1p6/R3K2R b KQkq - 0 1";
const char *const AFTER_E4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";
const char *const MATE_IN_ONE = "7k/8/6K1/8/8/8/8/5Q2 w - - 0 1";

std::string status_text(san_status s) {
    switch (s) {
        case san_status::found: return "found";
        case san_status::not_san: return "not san";
        case san_status::no_such_move: return "no such move";
        case san_status::ambiguous: return "ambiguous";
    }
    return "?";
}

// The move a text names as coordinates, or the reason it names none.
std::string read(position_t &pos, const char *fen, const char *text) {
    EXPECT_TRUE(board_from_fen(pos, fen)) << fen;
    const std::string before = fen_of(pos);
    uint32_t move = 1;
    const san_status status = san_to_move(pos, text, &move);
    EXPECT_EQ(fen_of(pos), before) << text;
    if (status != san_status::found) {
        EXPECT_EQ(move, 0u) << text;
        return status_text(status);
    }
    return text_of(move);
}

TEST_F(San, ReadsWhatPeopleWrite) {
    struct Case {
        const char *fen;
        const char *text;
        const char *expected;
    };
    const Case cases[] = {
        // each piece, and the marks that are ignored
        {START_FEN, "e4", "e2e4"},
        {START_FEN, "e3", "e2e3"},
        {START_FEN, "Nf3", "g1f3"},
        {START_FEN, "Nf3+", "g1f3"},
        {START_FEN, "Nf3!?", "g1f3"},
        {START_FEN, "Nc3 ", "b1c3"},
        {AFTER_E4, "Nf6", "g8f6"},
        {AFTER_E4, "e5", "e7e5"},
        {RIVALS, "Kg8", "h8g8"},
        {SPECIALS, "e6", "e5e6"},
        // captures, en passant included; a named capture must be one
        {SPECIALS, "exd6", "e5d6"},
        {SPECIALS, "Rxa8+", "a1a8"},
        {SPECIALS, "Ra8", "a1a8"},
        {SPECIALS, "Rxa7", "no such move"},
        {SPECIALS, "gxf8=Q", "no such move"},
        // castling, letters or digits
        {SPECIALS, "O-O", "e1g1"},
        {SPECIALS, "0-0", "e1g1"},
        {SPECIALS, "O-O-O", "e1c1"},
        {SPECIALS, "0-0-0+", "e1c1"},
        {BLACK_SPECIALS, "O-O", "e8g8"},
        {BLACK_SPECIALS, "O-O-O", "e8c8"},
        {AFTER_E4, "O-O", "no such move"},
        {SPECIALS, "Kg1", "no such move"},  // castling is written as castling
        // promotions with and without '=', capturing or not
        {SPECIALS, "b8=N", "b7b8N"},
        {SPECIALS, "b8N", "b7b8N"},
        {SPECIALS, "bxa8=Q+", "b7a8Q"},
        {SPECIALS, "bxa8Q", "b7a8Q"},
        {SPECIALS, "gxh8=R+", "g7h8R"},
        {SPECIALS, "g8=q", "g7g8Q"},
        {SPECIALS, "b8", "no such move"},  // a promotion must name its piece
        {SPECIALS, "g8=K", "not san"},
        {BLACK_SPECIALS, "bxa1=Q+", "b2a1Q"},
        {BLACK_SPECIALS, "b1Q", "b2b1Q"},
        // disambiguation by file, rank and square
        {RIVALS, "Nd2", "ambiguous"},
        {RIVALS, "Nbd2", "b1d2"},
        {RIVALS, "Nfd2", "f3d2"},
        {RIVALS, "Ra3", "ambiguous"},
        {RIVALS, "Raa3", "ambiguous"},
        {RIVALS, "R1a3", "a1a3"},
        {RIVALS, "R5a3", "a5a3"},
        {RIVALS, "Qe1", "ambiguous"},
        {RIVALS, "Qhe1", "ambiguous"},
        {RIVALS, "Q4e1", "ambiguous"},
        {RIVALS, "Qh4e1", "h4e1"},
        {RIVALS, "Qee1", "e4e1"},
        {RIVALS, "Q1e1", "h1e1"},
        {RIVALS, "Qh4xe1", "no such move"},
        {PINNED, "Nc3", "b1c3"},  // the pinned knight is no rival
        {PINNED, "Nec3", "no such move"},
        // well-formed moves that are not there
        {START_FEN, "e5", "no such move"},
        {START_FEN, "Bb5", "no such move"},
        {START_FEN, "Nd2", "no such move"},
        {MATE_IN_ONE, "Qf8", "f1f8"},
        {MATE_IN_ONE, "Qf9", "not san"},
        // texts that are no algebraic move at all
        {START_FEN, "", "not san"},
        {START_FEN, "xe4", "not san"},
        {START_FEN, "Zf3", "not san"},
        {START_FEN, "Nf3f", "not san"},
        {START_FEN, "nf3", "not san"},
        {START_FEN, "Nb1c3d", "not san"},
        {START_FEN, "O-O-O-O", "not san"},
        {START_FEN, "e4 is a good move", "not san"},
        {START_FEN, "Qe1e2e3e4e5e6e7e8e9", "not san"},
    };
    for (const Case &c : cases) EXPECT_EQ(read(pos, c.fen, c.text), c.expected) << c.fen << "  " << c.text;
}

TEST_F(San, WritesTheEnginesMoves) {
    struct Case {
        const char *fen;
        const char *move;  // coordinates
        const char *expected;
    };
    const Case cases[] = {
        {START_FEN, "g1f3", "Nf3"},
        {START_FEN, "e2e4", "e4"},
        {SPECIALS, "e1g1", "O-O"},
        {SPECIALS, "e1c1", "O-O-O"},
        {SPECIALS, "e5d6", "exd6"},
        {SPECIALS, "a1a8", "Rxa8+"},
        {SPECIALS, "b7b8N", "b8=N"},
        {SPECIALS, "b7a8Q", "bxa8=Q+"},
        {SPECIALS, "g7h8R", "gxh8=R+"},
        {BLACK_SPECIALS, "e8c8", "O-O-O"},
        {BLACK_SPECIALS, "b2a1Q", "bxa1=Q+"},
        {RIVALS, "b1d2", "Nbd2"},
        {RIVALS, "f3d2", "Nfd2"},
        {RIVALS, "a1a3", "R1a3"},
        {RIVALS, "a5a3", "R5a3"},
        {RIVALS, "h4e1", "Qh4e1"},
        {RIVALS, "e4e1", "Qee1"},
        {RIVALS, "h1e1", "Q1e1"},
        {RIVALS, "h4f4", "Qhf4+"},
        {PINNED, "b1c3", "Nc3"},
        {MATE_IN_ONE, "f1f8", "Qf8#"},
        {MATE_IN_ONE, "f1f7", "Qf7"},  // stalemate is no check
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(board_from_fen(pos, c.fen)) << c.fen;
        move_t typed;
        ASSERT_TRUE(parse_move(pos, c.move, &typed)) << c.move;
        uint32_t move = 0;
        for (uint32_t m : legal_moves(pos))
            if (move_from(m) == typed.from && move_to(m) == typed.to && move_promotion(m) == typed.promotion) move = m;
        ASSERT_NE(move, 0u) << c.fen << "  " << c.move;
        const std::string before = fen_of(pos);
        char san[SAN_SIZE];
        const int n = move_to_san(pos, move, san);
        EXPECT_EQ(san, std::string(c.expected)) << c.fen << "  " << c.move;
        EXPECT_EQ(n, static_cast<int>(std::strlen(c.expected))) << c.move;
        EXPECT_EQ(fen_of(pos), before) << c.move;
    }
}

// Each legal move written and read back is the same move, in positions full
// of rivals, checks and promotions; the last move made reads the same too.
TEST_F(San, EveryLegalMoveRoundTrips) {
    const char *const fens[] = {
        START_FEN, SPECIALS, RIVALS, PINNED, BLACK_SPECIALS,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "1N1N4/8/6k1/8/1N1N4/8/8/K7 w - - 0 1",  // four knights reaching c6
    };
    for (const char *fen : fens) {
        ASSERT_TRUE(board_from_fen(pos, fen)) << fen;
        const std::string before = fen_of(pos);
        for (uint32_t move : legal_moves(pos)) {
            char san[SAN_SIZE];
            move_to_san(pos, move, san);
            uint32_t read_back = 0;
            EXPECT_EQ(san_to_move(pos, san, &read_back), san_status::found) << fen << "  " << san;
            EXPECT_EQ(read_back, move) << fen << "  " << san;
            ASSERT_TRUE(move_make(pos, move));
            char last[SAN_SIZE];
            last_move_to_san(pos, last);
            EXPECT_STREQ(last, san) << fen;
            move_undo(pos);
            EXPECT_EQ(fen_of(pos), before) << san;
        }
    }
    char none[SAN_SIZE] = "x";
    ASSERT_TRUE(board_from_fen(pos, START_FEN));
    EXPECT_EQ(last_move_to_san(pos, none), 0);
    EXPECT_STREQ(none, "");
}

}  // namespace
