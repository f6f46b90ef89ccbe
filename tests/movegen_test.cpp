// Pseudo-legal move generation: the fixed order of the moves, promotions,
// castling from the rights alone, en passant, and the move notation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "move_test_support.h"
#include "frontend/options.h"
#include "moves/move.h"
#include "moves/movegen.h"
#include "position_fixture.h"

namespace {

using move_test::texts_of;
using strings = std::vector<std::string>;
using MoveGen = PositionTest;
using MoveText = PositionTest;

// Loads the FEN into the caller's pos and returns the generated moves as text, in generator order.
// The position stays loaded, so a test can call move_gen on it again for the fields that the text
// leaves out.
strings generated(position_t &pos, const char *fen) {
    EXPECT_TRUE(board_from_fen(pos, fen)) << fen;
    move_t list[MAX_MOVES];
    const int n = move_gen(pos, list);
    return texts_of(list, n);
}

// Clamped to the list's size, so a generator that returns too few moves gives a plain mismatch in
// the comparison instead of a read past the end.
strings first(const strings &all, std::size_t n) { return strings(all.begin(), all.begin() + std::min(n, all.size())); }

// Pawns run from the h-file to the a-file, the single step before the double, and then the g1
// knight comes before the b1 knight.
TEST_F(MoveGen, StartPositionOrder) {
    const strings expected = {"h2h3", "h2h4", "g2g3", "g2g4", "f2f3", "f2f4", "e2e3", "e2e4", "d2d3", "d2d4",
                              "c2c3", "c2c4", "b2b3", "b2b4", "a2a3", "a2a4", "g1f3", "g1h3", "b1a3", "b1c3"};
    EXPECT_EQ(generated(pos, START_FEN), expected);
    move_t list[MAX_MOVES];
    // Generated a second time because the texts carry neither flags nor score. Double pawn steps
    // such as e2e4 must have flags 0 as well: they get no mark of their own.
    const int n = move_gen(pos, list);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(list[i].flags, 0) << i;
        EXPECT_EQ(list[i].promotion, 0) << i;
        EXPECT_EQ(list[i].score, 0) << i;
    }
}

TEST_F(MoveGen, OrderCases) {
    struct Case {
        const char *name;
        const char *fen;
        strings expected;  // the whole list, or its start when prefix is set
        // With prefix set, moves beyond the expected ones are ignored, so an empty expected list
        // proves something only when prefix is false, as in the last case.
        bool prefix;
    };
    const Case cases[] = {
        {"rook rays nearest first, up before right", "7k/8/8/8/8/8/7K/R7 w - - 0 1",
         {"a1a2", "a1a3", "a1a4", "a1a5", "a1a6", "a1a7", "a1a8", "a1b1", "a1c1", "a1d1", "a1e1", "a1f1", "a1g1", "a1h1"},
         true},
        {"a ray ends with its capture", "7k/8/8/8/8/8/r7/R6K w - - 0 1", {"a1a2", "a1b1", "a1c1", "a1d1", "a1e1", "a1f1", "a1g1"}, true},
        {"kinds in order: pawns, queens, rooks, bishops, knights, king", "7k/8/8/8/8/8/P7/KNBRQ3 w - - 0 1",
         {"a2a3", "a2a4", "e1f2", "e1g3", "e1h4", "e1d2", "e1c3", "e1b4", "e1a5", "e1e2", "e1e3", "e1e4", "e1e5",
          "e1e6", "e1e7", "e1e8", "e1f1", "e1g1", "e1h1", "d1d2", "d1d3", "d1d4", "d1d5", "d1d6", "d1d7", "d1d8",
          "c1d2", "c1e3", "c1f4", "c1g5", "c1h6", "c1b2", "c1a3", "b1a3", "b1c3", "b1d2", "a1b2"},
         false},
        {"capture promotions left, right, then the push", "r1r1k3/1P6/8/8/8/8/8/4K3 w - - 0 1",
         {"b7a8Q", "b7a8R", "b7a8B", "b7a8N", "b7c8Q", "b7c8R", "b7c8B", "b7c8N", "b7b8Q", "b7b8R", "b7b8B", "b7b8N"},
         true},
        {"black promotes downward", "4k3/8/8/8/8/8/6p1/K6R b - - 0 1",
         {"g2h1Q", "g2h1R", "g2h1B", "g2h1N", "g2g1Q", "g2g1R", "g2g1B", "g2g1N"}, true},
        {"en passant last, d4 before f4", "4k3/8/8/8/3pPp2/8/8/4K3 b - e3 0 1",
         {"f4f3", "d4d3", "e8f8", "e8d8", "e8e7", "e8f7", "e8d7", "d4e3", "f4e3"}, false},
        {"no en passant without a pawn beside", "4k3/8/8/8/4P3/8/8/4K3 b - e3 0 1",
         {"e8f8", "e8d8", "e8e7", "e8f7", "e8d7"}, false},
        {"lists run from the highest square; castling last, king side first", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
         {"h1h2", "h1h3", "h1h4", "h1h5", "h1h6", "h1h7", "h1h8", "h1g1", "h1f1", "a1a2", "a1a3", "a1a4", "a1a5",
          "a1a6", "a1a7", "a1a8", "a1b1", "a1c1", "a1d1", "e1f1", "e1d1", "e1e2", "e1d2", "e1f2", "e1g1", "e1c1"},
         false},
        {"no moves at all", "QQQKQQRR/PPPPPPPP/8/8/8/8/8/k7 w - - 0 1", {}, false},
    };
    for (const Case &c : cases) {
        const strings all = generated(pos, c.fen);
        EXPECT_EQ(c.prefix ? first(all, c.expected.size()) : all, c.expected) << c.name;
    }
}

// Each target square yields four moves in a row, queen, rook, bishop, knight, so i % 4 picks the
// piece: entry 5 is b7c8R. Entries 0 to 7 are the captures on a8 and c8, entries 8 to 11 the
// pushes to b8, hence the change of flags at 8.
TEST_F(MoveGen, FlagsAndPromotionCodes) {
    ASSERT_TRUE(board_from_fen(pos, "r1r1k3/1P6/8/8/8/8/8/4K3 w - - 0 1"));
    move_t list[MAX_MOVES];
    // Fatal on a short list, because the loop below reads twelve entries and move_gen fills only
    // as many as it returns.
    ASSERT_GE(move_gen(pos, list), 12);
    const int codes[4] = {W_QUEEN, W_ROOK, W_BISHOP, W_KNIGHT};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(list[i].flags, i < 8 ? 0x60 : 0x40) << i;
        EXPECT_EQ(list[i].promotion, codes[i % 4]) << i;
    }
    ASSERT_TRUE(board_from_fen(pos, "4k3/8/8/8/8/8/6p1/K6R b - - 0 1"));
    ASSERT_GE(move_gen(pos, list), 8);
    // Entries 0 to 3 capture on h1 and 4 to 7 push to g1, so 0 is a queen and 7 a knight, both
    // with black's codes.
    EXPECT_EQ(list[0].promotion, B_QUEEN);
    EXPECT_EQ(list[7].promotion, B_KNIGHT);

    ASSERT_TRUE(board_from_fen(pos, "4k3/8/8/8/3pPp2/8/8/4K3 b - e3 0 1"));
    const int n = move_gen(pos, list);
    // En passant carries the capture flag too, though its target square e3 is empty. reordered_by
    // relies on this: it looks at MOVE_EP only once MOVE_CAPTURE is set.
    EXPECT_EQ(list[n - 1].flags, MOVE_EP | MOVE_CAPTURE);
    EXPECT_EQ(list[n - 2].flags, MOVE_EP | MOVE_CAPTURE);

    // Castling moves close the list, so they are found from its end, king side at m - 2. Their
    // flags also hold the bit of the right used, which tells the two sides apart.
    ASSERT_TRUE(board_from_fen(pos, "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1"));
    const int m = move_gen(pos, list);
    ASSERT_GE(m, 2);
    EXPECT_EQ(move_test::text_of(move_word(list[m - 2])), "e8g8");
    EXPECT_EQ(list[m - 2].flags, MOVE_CASTLE | CASTLE_BK);
    EXPECT_EQ(move_test::text_of(move_word(list[m - 1])), "e8c8");
    EXPECT_EQ(list[m - 1].flags, MOVE_CASTLE | CASTLE_BQ);
}

// Castling follows the rights and the squares between king and rook only.
TEST_F(MoveGen, CastlingConditions) {
    // A right held means its king and rook stand on their start squares (the
    // reader drops any other, and make keeps it so): the generator looks at
    // the rights and the squares between alone.
    struct Case {
        const char *fen;
        // Whether the generator lists the move, not whether it is legal: the last case expects
        // both although the rook on f8 attacks f1.
        bool king_side, queen_side;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", true, true},
        {"4k3/8/8/8/8/8/8/R3Kb1R w KQ - 0 1", false, true},    // a black bishop on f1
        {"4k3/8/8/8/8/8/8/R3K1NR w KQ - 0 1", false, true},    // g1 occupied
        {"4k3/8/8/8/8/8/8/RN2K2R w KQ - 0 1", true, false},    // b1 must be empty too
        {"4k3/8/8/8/8/8/8/R3K3 w KQ - 0 1", false, true},      // no rook on the king side: no right read
        {"4k3/8/8/8/8/8/8/R3K2R w - - 0 1", false, false},     // no rights
        {"5r2/4k3/8/8/8/8/8/R3K2R w KQ - 0 1", true, true},    // f1 attacked: make refuses, not the generator
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(board_from_fen(pos, c.fen)) << c.fen;
        move_t list[MAX_MOVES];
        const int n = move_gen(pos, list);
        bool king_side = false, queen_side = false;
        for (int i = 0; i < n; ++i) {
            // The whole flags value is compared, so a castling move with any further bit set would
            // count as absent.
            if (list[i].flags == (MOVE_CASTLE | CASTLE_WK)) king_side = true;
            if (list[i].flags == (MOVE_CASTLE | CASTLE_WQ)) queen_side = true;
        }
        EXPECT_EQ(king_side, c.king_side) << c.fen;
        EXPECT_EQ(queen_side, c.queen_side) << c.fen;
    }
}

TEST_F(MoveText, PrintAndParse) {
    char text[8];
    const uint32_t queen = move_word(move_t{E7, E8, MOVE_PROMOTION, W_QUEEN, 0});
    // The count includes the trailing blank: five characters for e7e8Q and one more. With the
    // terminating zero that takes seven of the buffer's eight bytes.
    EXPECT_EQ(move_to_text(queen, text), 6);
    EXPECT_STREQ(text, "e7e8Q ");
    // The comma operator runs move_to_text first and then hands over the refilled buffer. Black's
    // knight prints as a capital N too: the letter's case follows the notation, not the colour.
    EXPECT_STREQ((move_to_text(move_word(move_t{A2, B1, 0x60, B_KNIGHT, 0}), text), text), "a2b1N ");
    EXPECT_STREQ((move_to_text(move_word(move_t{E2, E4, 0, 0, 0}), text), text), "e2e4 ");
    // The UCI protocol spells promotions in lower case.
    EXPECT_STREQ((move_to_text(queen, text, notation_t::uci), text), "e7e8q ");
    EXPECT_STREQ((move_to_text(move_word(move_t{A2, B1, 0x60, B_KNIGHT, 0}), text, notation_t::uci), text), "a2b1n ");

    struct Case {
        const char *text;
        // The side to move decides the colour of the promotion piece: e7e8q gives 5 for side 0 and
        // 13 for side 1.
        int side;
        bool ok;
        int from, to, promotion;
    };
    // A blank or newline ends the move and what follows is ignored, while a stray fifth letter as
    // in e2e4x is refused. Legality is not tested: e7e8q parses for black too, whose pawns promote
    // on the first rank.
    const Case cases[] = {
        {"e2e4", 0, true, E2, E4, 0},       {"E2E4", 0, true, E2, E4, 0},     {"e2e4\n", 0, true, E2, E4, 0},
        {"e2e4 xyz", 0, true, E2, E4, 0},   {"e7e8q", 0, true, E7, E8, 5},    {"e7e8Q", 0, true, E7, E8, 5},
        {"e7e8q", 1, true, E7, E8, 13},     {"a2a1n", 1, true, A2, A1, 10},   {"e1g1", 0, true, E1, G1, 0},
        {"e2e4x", 0, false, 0, 0, 0},       {"e2e9", 0, false, 0, 0, 0},      {"i2i4", 0, false, 0, 0, 0},
        {"e2", 0, false, 0, 0, 0},          {"", 0, false, 0, 0, 0},
    };
    for (const Case &c : cases) {
        pos.side = static_cast<int8_t>(c.side);
        // Filled with non-zero junk so that a field parse_move leaves untouched shows up below:
        // flags would stay 3 and score 5.
        move_t m{1, 2, 3, 4, 5};
        EXPECT_EQ(parse_move(pos, c.text, &m), c.ok) << c.text;
        // For refused text only the return value is checked; nothing is expected of m.
        if (!c.ok) continue;
        EXPECT_EQ(m.from, c.from) << c.text;
        EXPECT_EQ(m.to, c.to) << c.text;
        EXPECT_EQ(m.promotion, c.promotion) << c.text;
        // Zero even for e1g1 and e7e8q: the parsed move lacks the castling and promotion flags
        // that move_gen sets, so the two records are not equal as they stand.
        EXPECT_EQ(m.flags, 0) << c.text;
        EXPECT_EQ(m.score, 0) << c.text;
    }
}

}  // namespace
