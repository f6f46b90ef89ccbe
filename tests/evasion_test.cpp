// Check evasions against the full generator, their order in the cases that
// show it, the temporary-move legality test and make_if_legal.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "move_test_support.h"
#include "moves/evasion.h"
#include "moves/makemove.h"
#include "moves/move.h"
#include "moves/movegen.h"
#include "position/attack.h"
#include "position_fixture.h"

namespace {

using namespace move_test;
using strings = std::vector<std::string>;
using Evasions = PositionTest;
using IsLegal = PositionTest;
using MakeIfLegal = PositionTest;

// Leaves the position of fen set on pos, so a caller can go on testing it. The texts are not
// sorted here, which lets callers compare the generator's order as well as its content.
strings evasion_texts(position_t &pos, const char *fen) {
    EXPECT_TRUE(board_from_fen(pos, fen)) << fen;
    move_t list[MAX_MOVES];
    const int n = move_gen_evasions(pos, list);
    return texts_of(list, n);
}

// The evasion list of a position in check must hold each legal move once,
// carry the same move words as the full generator, and hold nothing else but
// en-passant captures that move_make refuses. Returns a failure text.
std::string evasions_disagree(position_t &pos) {
    move_t list[MAX_MOVES];
    const int n = move_gen_evasions(pos, list);
    std::vector<uint32_t> evasions;
    for (int i = 0; i < n; ++i) {
        const uint32_t m = move_word(list[i]);
        if (list[i].score != 0) return "score not cleared";
        // Each move is tried on pos itself and undone only when it was made. After a refusal there
        // is no undo, so this relies on move_make having put the position back before it returns
        // false.
        if (move_make(pos, m)) {
            move_undo(pos);
            evasions.push_back(m);
        } else if (!(list[i].flags & MOVE_EP)) {
            return "illegal evasion " + text_of(m);
        }
    }
    std::vector<uint32_t> legal = legal_moves(pos);
    // The two generators may list moves in different orders, so both lists are sorted before they
    // are compared. The duplicate test and the binary searches below need sorted input too.
    std::sort(evasions.begin(), evasions.end());
    std::sort(legal.begin(), legal.end());
    // Duplicates are reported first because the difference text could not show them: a move listed
    // twice is still found in both lists, so it would be neither missing nor extra.
    if (std::adjacent_find(evasions.begin(), evasions.end()) != evasions.end()) return "duplicate evasion";
    if (evasions != legal) {
        std::string d = "evasions differ:";
        for (uint32_t m : legal)
            if (!std::binary_search(evasions.begin(), evasions.end(), m)) d += " missing " + text_of(m);
        for (uint32_t m : evasions)
            if (!std::binary_search(legal.begin(), legal.end(), m)) d += " extra " + text_of(m);
        return d;
    }
    return "";
}

TEST_F(Evasions, OrderCases) {
    struct Case {
        const char *name;
        const char *fen;
        strings expected;
    };
    // The expected lists are in exact order, with king moves last. In the double check case the
    // rook on a3 could take the knight on d3, but the rook on e8 would still give check, so no
    // capture is listed. In the case of the checking line, e4e3 is left out because the king would
    // stay on the e-file, where only its own old square shielded e3.
    const Case cases[] = {
        {"promotions capturing the checker, then blocking, then the king", "r3K3/1P6/8/8/8/8/8/7k w - - 0 1",
         {"b7a8Q", "b7a8R", "b7a8B", "b7a8N", "b7b8Q", "b7b8R", "b7b8B", "b7b8N", "e8e7", "e8f7", "e8d7"}},
        {"a rook blocks on the check line only", "4r2k/8/8/8/R7/8/8/4K3 w - - 0 1",
         {"a4e4", "e1f1", "e1d1", "e1d2", "e1f2"}},
        {"en passant listed although it does not answer the check", "k1b5/8/8/3pP3/8/7K/8/8 w - d6 0 2",
         {"e5d6", "e5e6", "h3g3", "h3h4", "h3h2", "h3g2"}},
        {"double check: the king alone", "4r2k/8/8/8/8/R2n4/8/4K3 w - - 0 1", {"e1f1", "e1d1", "e1d2"}},
        {"knight check: capture it, no blocking", "4k3/8/8/8/8/3n4/R7/1B2K3 w - - 0 1",
         {"b1d3", "e1f1", "e1d1", "e1e2", "e1d2"}},
        {"pawn check: the king takes it", "4k3/8/8/8/8/8/3p4/4K3 w - - 0 1", {"e1f1", "e1d1", "e1e2", "e1d2", "e1f2"}},
        {"pinned defender may not capture", "7k/8/8/b7/8/8/3N4/1r2K3 w - - 0 1", {"e1e2", "e1f2"}},
        {"king takes an undefended checker", "4k3/8/8/8/8/8/4r3/4K3 w - - 0 1", {"e1f1", "e1d1", "e1e2"}},
        {"king may not take a defended checker", "4k3/8/8/8/8/4r3/4r3/4K3 w - - 0 1", {"e1f1", "e1d1"}},
        {"no step away along the checking line", "4r2k/8/8/8/4K3/8/8/8 w - - 0 1",
         {"e4f4", "e4d4", "e4d5", "e4f3", "e4f5", "e4d3"}},
        {"captures by each kind, queens first", "3qk3/8/8/8/8/2Q2N2/3q4/2BRK3 w - - 0 1",
         {"c3d2", "d1d2", "c1d2", "f3d2", "e1f1"}},
        {"a pawn takes the checker", "4k3/8/8/8/1b6/P7/8/4K3 w - - 0 1", {"a3b4", "e1f1", "e1d1", "e1e2", "e1f2"}},
        {"pawns block with a single and a double push", "4k3/8/8/q7/8/8/1PP5/4K3 w - - 0 1",
         {"c2c3", "b2b4", "e1f1", "e1d1", "e1e2", "e1f2"}},
        {"black blocks with a pawn", "4k3/2p5/8/1B6/8/8/8/4K3 b - - 0 1", {"c7c6", "e8f8", "e8d8", "e8e7", "e8f7"}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(evasion_texts(pos, c.fen), c.expected) << c.name;
        // Uses the position that evasion_texts has just set up, so this has to follow the line
        // above.
        EXPECT_EQ(evasions_disagree(pos), "") << c.name;
    }
}

TEST_F(Evasions, FlagsOfTheListedMoves) {
    ASSERT_TRUE(board_from_fen(pos, "r3K3/1P6/8/8/8/8/8/7k w - - 0 1"));
    move_t list[MAX_MOVES];
    // Four promotions capturing on a8, four promotions by a push to b8, and three king moves make
    // eleven.
    ASSERT_EQ(move_gen_evasions(pos, list), 11);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(list[i].flags, i < 4 ? 0x60 : 0x40) << i;
        // The piece counts down from the queen in both groups of four: i = 5 gives W_QUEEN - 1,
        // the rook of b7b8R.
        EXPECT_EQ(list[i].promotion, (i < 4 ? W_QUEEN - i : W_QUEEN - (i - 4))) << i;
    }
    EXPECT_EQ(list[8].flags, 0);
    ASSERT_TRUE(board_from_fen(pos, "k1b5/8/8/3pP3/8/7K/8/8 w - d6 0 2"));
    ASSERT_EQ(move_gen_evasions(pos, list), 6);
    EXPECT_EQ(list[0].flags, MOVE_EP | MOVE_CAPTURE);
    // The pawn would land on d6, off the bishop's line from c8 through d7, e6, f5 and g4 to h3, so
    // the king stays in check. The generator lists the capture and leaves the refusal to
    // move_make.
    EXPECT_FALSE(move_make(pos, move_word(list[0])));
}

// Positions in check, found by random play from a few starts, each compared
// with the full generator.
TEST_F(Evasions, AgreeWithTheFullGeneratorInPlayouts) {
    const char *const starts[] = {
        START_FEN,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
        "8/3k4/8/2pPp3/8/8/8/3K4 w - c6 0 1",
        "8/8/8/K2pP2q/8/8/8/7k w - d6 0 1",
    };
    // With a fixed seed, and a plain remainder instead of a library distribution, the generator's
    // picks are the same on every run.
    std::mt19937 rng(7);
    int checked = 0, double_checks = 0;
    for (int game = 0; game < 300; ++game) {
        // The 7 must match the number of starts. The games take the starts in turn, so each is
        // played 42 or 43 times.
        ASSERT_TRUE(board_from_fen(pos, starts[game % 7]));
        for (int ply = 0; ply < 200; ++ply) {
            // Other positions are skipped, since without a check the evasion list holds king moves
            // alone and would not match the full list.
            if (in_check(pos)) {
                ASSERT_EQ(evasions_disagree(pos), "") << fen_of(pos);
                ++checked;
                // Count the double checks met on the way.
                move_t list[MAX_MOVES];
                const int n = move_gen_evasions(pos, list);
                // A position counts when its list is not empty and every move starts from the
                // king's square. That includes a single check that only the king can answer, and
                // leaves out mates with an empty list.
                bool only_king = n > 0;
                for (int i = 0; i < n; ++i) only_king = only_king && list[i].from == pos.king_square(pos.side);
                double_checks += only_king;
            }
            const std::vector<uint32_t> legal = legal_moves(pos);
            // Mate or stalemate ends the game, and the remainder below must not be taken by zero.
            if (legal.empty()) break;
            ASSERT_TRUE(move_make(pos, legal[rng() % legal.size()]));
        }
    }
    // These floors keep the test from passing on playouts that hardly ever reach a check.
    EXPECT_GT(checked, 2000);
    EXPECT_GT(double_checks, 20);
}

// Without a check only the legal king moves come out.
TEST_F(Evasions, OutsideCheckOnlyKingMoves) {
    EXPECT_EQ(evasion_texts(pos, START_FEN), strings{});
    // The king and rook have a clear path for castling, yet e1c1 is absent, as are the rook and
    // pawn moves.
    EXPECT_EQ(evasion_texts(pos, "4k3/8/8/8/8/8/4P3/R3K3 w Q - 0 1"), (strings{"e1f1", "e1d1", "e1d2", "e1f2"}));
}

TEST_F(IsLegal, TemporaryMovesLeaveThePosition) {
    ASSERT_TRUE(board_from_fen(pos, "4k3/4r3/8/8/1b6/8/3NB3/4K3 w - - 0 1"));
    const snapshot_t before = take_snapshot(pos);
    struct Case {
        // test is the square examined for attack: the king's own square when another piece moves,
        // and its destination when the king moves.
        int from, to, test;
        bool legal;
    };
    const Case cases[] = {
        {D2, F3, E1, false},  // the knight is pinned by the bishop
        {E2, D3, E1, false},  // the bishop is pinned by the rook
        {E1, F1, F1, true},
        {E1, F2, F2, true},
        {E1, D1, D1, true},
        {D2, B3, E1, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(is_legal(pos, c.from, c.to, c.test, BLACK), c.legal) << c.from << "-" << c.to;
        // All cases share one position that is never set up again, so each call must restore it
        // exactly for the next to be meaningful.
        EXPECT_EQ(snapshot_diff(before, take_snapshot(pos)), "") << c.from << "-" << c.to;
    }
    // A piece taken for the test goes back at the front of its list.
    ASSERT_TRUE(board_from_fen(pos, "4k3/8/8/8/8/8/3r1r2/4K3 w - - 0 1"));
    EXPECT_EQ(list_of(pos, B_ROOK), (std::vector<int>{F2, D2}));
    // The rook on f2 guards d2 across the empty e2, so the capture is illegal even with the rook
    // on d2 taken off.
    EXPECT_FALSE(is_legal(pos, E1, D2, D2, BLACK));
    EXPECT_EQ(list_of(pos, B_ROOK), (std::vector<int>{D2, F2}));
    EXPECT_EQ(pos.piece_on(D2), B_ROOK);
    EXPECT_EQ(pos.piece_on(E1), W_KING);
    EXPECT_TRUE(board_is_consistent(pos));
}

TEST_F(MakeIfLegal, PlaysTheGeneratedMove) {
    ASSERT_TRUE(board_from_fen(pos, START_FEN));
    const snapshot_t start = take_snapshot(pos);
    // No pawn move reaches e5 from e2, so nothing generated matches.
    EXPECT_FALSE(make_if_legal(pos, move_word(move_t{E2, E5, 0, 0, 0})));
    EXPECT_EQ(snapshot_diff(start, take_snapshot(pos)), "");
    EXPECT_TRUE(make_if_legal(pos, move_word(move_t{E2, E4, 0, 0, 0})));
    EXPECT_EQ(pos.ep, E3);
    EXPECT_EQ(fen_of(pos), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");

    // Flags are taken from the generated move; the promotion must match.
    ASSERT_TRUE(board_from_fen(pos, "r3k2r/1P6/8/8/8/8/8/R3K2R w KQkq - 0 1"));
    // The castling move is passed with no flags; the rook arriving on f1 shows that it was still
    // played as castling.
    EXPECT_TRUE(make_if_legal(pos, move_word(move_t{E1, G1, 0, 0, 0})));
    EXPECT_EQ(pos.piece_on(F1), W_ROOK);
    // Brings back White's castling rights as well, which the last check on this position counts
    // on.
    ASSERT_TRUE(move_undo(pos));
    // A promotion of 0 matches none of the generated promotions, although the squares are right.
    EXPECT_FALSE(make_if_legal(pos, move_word(move_t{B7, A8, 0, 0, 0})));
    EXPECT_TRUE(make_if_legal(pos, move_word(move_t{B7, A8, 0, W_KNIGHT, 0})));
    EXPECT_EQ(pos.piece_on(A8), W_KNIGHT);
    // Taking the rook on a8 removes Black's queenside right and leaves the other three.
    EXPECT_EQ(pos.castle, CASTLE_WK | CASTLE_WQ | CASTLE_BK);
    // A move that exposes the king is refused and changes nothing.
    ASSERT_TRUE(board_from_fen(pos, "4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1"));
    const snapshot_t pinned = take_snapshot(pos);
    // Unlike e2e5 above, this is a proper knight move; it fails only because the rook on e7 pins
    // the knight to the king.
    EXPECT_FALSE(make_if_legal(pos, move_word(move_t{E2, C3, 0, 0, 0})));
    EXPECT_EQ(snapshot_diff(pinned, take_snapshot(pos)), "");
}

}  // namespace
