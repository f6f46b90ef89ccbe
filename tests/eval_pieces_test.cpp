// Piece terms and king safety: shelter and zones, rook and bishop patterns,
// outposts, mobility and square control.
#include <gtest/gtest.h>

#include <string>

#include "eval/pawns.h"
#include "eval/pieces.h"
#include "eval_support.h"
#include "position/board.h"

namespace {

using namespace eval_support;

void set(const std::string &fen) { ASSERT_TRUE(board_from_fen(fen.c_str())) << fen; }

TEST(KingSafety, ShelterAndZone) {
    struct Case {
        const char *what;
        const char *fen;
        int colour;
        int shelter;
        king_zone_t zone;
    };
    const Case cases[] = {
        {"castling right, pawn in front", "4k3/8/8/8/8/8/4P3/4K2R w K - 0 1", WHITE, -15, ZONE_EMPTY},
        {"castling right, both diagonal pawns", "4k3/8/8/8/8/8/3P1P2/4K2R w K - 0 1", WHITE, -15, ZONE_EMPTY},
        {"castling right, one diagonal pawn", "4k3/8/8/8/8/8/3P4/4K2R w K - 0 1", WHITE, -27, ZONE_EMPTY},
        {"castled, pawns unmoved", "4k3/8/8/8/8/8/5PPP/6K1 w - - 0 1", WHITE, 12, ZONE_KINGSIDE},
        {"castled, g-pawn pushed", "4k3/8/8/8/8/6P1/5P1P/6K1 w - - 0 1", WHITE, 0, ZONE_KINGSIDE},
        {"castled, no pawns, two storming", "4k3/8/8/8/7p/6p1/8/6K1 w - - 0 1", WHITE, -80, ZONE_KINGSIDE},
        {"king on h1", "4k3/8/8/8/8/8/8/7K w - - 0 1", WHITE, -72, ZONE_KINGSIDE},
        {"castled long", "4k3/8/8/8/8/8/PPP5/1K6 w - - 0 1", WHITE, 12, ZONE_QUEENSIDE},
        // 3 x S(c3) + 2 x S(b2) + S(a-file empty) - 4 x (a3 storm pawn).
        {"castled long, c-pawn pushed", "4k3/8/8/8/8/p1P5/1P6/2K5 w - - 0 1", WHITE, -12 + 4 - 12 - 4, ZONE_QUEENSIDE},
        {"king in the centre", "4k3/8/8/8/8/8/8/3K4 w - - 0 1", WHITE, -20, ZONE_EMPTY},
        {"black castling right", "4k2r/4p3/8/8/8/8/8/4K3 w k - 0 1", BLACK, -15, ZONE_EMPTY},
        {"black castling right, open", "4k2r/8/8/8/8/8/8/4K3 w k - 0 1", BLACK, -27, ZONE_EMPTY},
        {"black castled", "6k1/5ppp/8/8/8/8/8/4K3 w - - 0 1", BLACK, 12, ZONE_KINGSIDE},
        {"black castled, g-pawn pushed", "6k1/5p1p/6p1/8/8/8/8/4K3 w - - 0 1", BLACK, 0, ZONE_KINGSIDE},
        {"black castled, two storming", "6k1/8/6P1/7P/8/8/8/4K3 w - - 0 1", BLACK, -80, ZONE_KINGSIDE},
        {"black castled long", "1k6/ppp5/8/8/8/8/8/4K3 w - - 0 1", BLACK, 12, ZONE_QUEENSIDE},
        {"black king in the centre", "8/8/8/4k3/8/8/8/4K3 w - - 0 1", BLACK, -20, ZONE_EMPTY},
    };
    for (const Case &c : cases) {
        set(c.fen);
        const king_safety_t k = c.colour == WHITE ? eval_white_king_safety() : eval_black_king_safety();
        EXPECT_EQ(k.shelter, c.shelter) << c.what;
        EXPECT_EQ(k.zone, c.zone) << c.what;
    }
}

TEST(PieceTerms, Rook) {
    struct Case {
        const char *what;
        const char *fen;
        int sq;
        int value;
    };
    const Case cases[] = {
        {"seventh, open, doubled, centre", "4k3/3R4/3R4/8/8/8/8/4K3 w - - 0 1", D7, 20 + 5 + 4 + 5},
        {"open, centre, nothing behind", "4k3/3R4/3R4/8/8/8/8/4K3 w - - 0 1", D6, 5 + 5},
        {"half-open centre file", "4k3/4p3/8/8/8/8/8/4RK2 w - - 0 1", E1, 7 + 5},
        {"own pawn on the file", "4k3/8/8/8/8/8/P7/R3K3 w - - 0 1", A1, 0},
        {"shut in by the king, king side", "4k3/8/8/8/8/8/7P/6KR w - - 0 1", H1, -50},
        {"shut in by the king, queen side", "4k3/8/8/8/8/8/P7/R2K4 w - - 0 1", A1, -50},
        {"king on e1 shuts nothing in", "4k3/8/8/8/8/8/P6P/R3K2R w - - 0 1", H1, 0},
        // In a Chess960 array a rook that can still castle is not shut in.
        {"Chess960, the right to castle kept", "4k3/8/8/8/8/8/7P/6KR w H - 0 1", H1, 0},
        {"Chess960, the queen side right kept", "4k3/8/8/8/8/8/P7/RK6 w A - 0 1", A1, 0},
        {"Chess960, the right of the other rook", "4k3/8/8/8/8/8/P6P/RK5R w H - 0 1", A1, -50},
        {"black second rank, open, doubled", "4k3/8/8/8/8/3r4/3r4/4K3 w - - 0 1", D2, 20 + 5 + 4 + 5},
        {"black doubled the wrong way", "4k3/8/8/8/8/3r4/3r4/4K3 w - - 0 1", D3, 5 + 5},
        {"black half-open file", "r3k3/8/8/8/8/8/P7/4K3 w - - 0 1", A8, 7},
        {"black shut in", "6kr/7p/8/8/8/8/8/4K3 w - - 0 1", H8, -50},
    };
    for (const Case &c : cases) {
        set(c.fen);
        const int code = square[c.sq];
        ASSERT_EQ(piece_type(code), ROOK) << c.what;
        EXPECT_EQ(piece_colour(code) == WHITE ? eval_white_rook(c.sq) : eval_black_rook(c.sq), c.value) << c.what;
    }
}

TEST(PieceTerms, BishopPatterns) {
    struct Case {
        const char *fen;
        int sq;
        int value;
    };
    const Case cases[] = {
        {"4k3/B7/1p6/8/8/8/8/4K3 w - - 0 1", A7, -80},
        {"4k3/B7/8/1p6/8/8/8/4K3 w - - 0 1", A7, 0},
        {"4k3/7B/6p1/8/8/8/8/4K3 w - - 0 1", H7, -80},
        {"1B2k3/2p5/8/8/8/8/8/4K3 w - - 0 1", B8, -80},
        {"4k1B1/5p2/8/8/8/8/8/4K3 w - - 0 1", G8, -80},
        {"4k3/8/B7/1p6/8/8/8/4K3 w - - 0 1", A6, -40},
        {"4k3/8/7B/6p1/8/8/8/4K3 w - - 0 1", H6, -40},
        {"4k3/8/8/8/8/3P4/3P4/2B1K3 w - - 0 1", C1, -50},
        {"4k3/8/8/8/8/3n4/3P4/2B1K3 w - - 0 1", C1, -50},  // any piece blocks d3
        {"4k3/8/8/8/8/8/3P4/2B1K3 w - - 0 1", C1, 0},
        {"4k3/8/8/8/8/4N3/4P3/4KB2 w - - 0 1", F1, -50},
        {"4k3/8/8/8/8/1P6/b7/4K3 w - - 0 1", A2, -80},
        {"4k3/8/8/8/6P1/7b/8/4K3 w - - 0 1", H3, -40},
        {"4k3/8/8/8/8/8/5P2/4K1b1 w - - 0 1", G1, -80},
        {"2b1k3/3p4/3p4/8/8/8/8/4K3 w - - 0 1", C8, -50},
        {"4kb2/4p3/8/8/8/8/8/4K3 w - - 0 1", F8, 0},
    };
    for (const Case &c : cases) {
        set(c.fen);
        const int code = square[c.sq];
        ASSERT_EQ(piece_type(code), BISHOP) << c.fen;
        EXPECT_EQ(piece_colour(code) == WHITE ? eval_white_bishop(c.sq) : eval_black_bishop(c.sq), c.value) << c.fen;
    }
}

TEST(PieceTerms, Outposts) {
    struct Case {
        const char *what;
        const char *fen;
        int colour;
        int sq;
        int knight, bishop;
    };
    const Case cases[] = {
        {"d5 defended", "4k3/8/8/8/4P3/8/8/4K3 w - - 0 1", WHITE, D5, 24, 12},
        {"d5 alone", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", WHITE, D5, 12, 6},
        {"d5 attacked", "4k3/8/2p5/8/4P3/8/8/4K3 w - - 0 1", WHITE, D5, 0, 0},
        {"c6", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", WHITE, C6, 4, 2},
        {"own half", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", WHITE, D3, 0, 0},
        {"black d4 defended", "4k3/8/8/4p3/8/8/8/4K3 w - - 0 1", BLACK, D4, 24, 12},
        {"black e5 alone", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", BLACK, E5, 10, 5},
        {"black f3", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", BLACK, F3, 4, 2},
        {"black d4 attacked", "4k3/8/8/4p3/8/2P5/8/4K3 w - - 0 1", BLACK, D4, 0, 0},
    };
    use_pawn_table();
    for (const Case &c : cases) {
        set(c.fen);
        const pawn_entry_t &pawns = *pawn_probe();
        EXPECT_EQ(eval_knight_outpost(pawns, c.colour, c.sq), c.knight) << c.what;
        EXPECT_EQ(eval_bishop_outpost(pawns, c.colour, c.sq), c.bishop) << c.what;
    }
}

// The whole piece sum of one colour for lone pieces, where every part can be
// counted by hand.
TEST(PieceTerms, MobilityAndSquareControl) {
    struct Case {
        const char *what;
        const char *fen;
        int colour;
        int value;
    };
    const Case cases[] = {
        // psq -20, reaches b3 and c2 (no control value), mobility -2.
        {"knight in the corner", "7K/8/7k/8/8/8/8/N7 w - - 0 1", WHITE, -20 - 2},
        // psq 10, control 4 x 2, mobility 4, outpost 10.
        {"knight in the centre", "7K/8/7k/8/3N4/8/8/8 w - - 0 1", WHITE, 10 + 8 + 4 + 10},
        {"black knight in the centre", "7K/8/7k/3n4/8/8/8/8 w - - 0 1", BLACK, 10 + 8 + 4 + 10},
        // psq 8, control 28, the black king's queen-side zone d8, d7, a7 12,
        // 27 squares give mobility 0.
        {"queen reaching 27 squares", "1k6/7K/8/8/3Q4/8/8/8 w - - 0 1", WHITE, 8 + 28 + 12 + 0},
        // The own king on g7 takes g7 and h8 away: 25 squares, mobility 7.
        {"queen reaching 25 squares", "1k6/6K1/8/8/3Q4/8/8/8 w - - 0 1", WHITE, 8 + 28 + 12 + 7},
        // psq -1, reaches a2, the knight on a3, b1, c1, d1: mobility -1;
        // open file 5.
        {"rook stopped by a piece of each colour", "4k3/8/8/8/8/n7/8/R3K3 w - - 0 1", WHITE, -1 - 1 + 5},
        // psq 2; the own king on h8 stops it at g7: b2 to g7, control 12
        // (c3, d4, e5, f6), 6 squares, mobility 1.
        {"bishop stopped by its own king", "7K/8/8/8/8/8/8/B1k5 w - - 0 1", WHITE, 2 + 12 + 1},
    };
    use_pawn_table();
    for (const Case &c : cases) {
        set(c.fen);
        const pawn_entry_t &pawns = *pawn_probe();
        const king_safety_t white = eval_white_king_safety(), black = eval_black_king_safety();
        const int v = c.colour == WHITE ? eval_white_pieces(board_, pawns, black.zone)
                                        : eval_black_pieces(board_, pawns, white.zone);
        EXPECT_EQ(v, c.value) << c.what;
    }
}

}  // namespace
