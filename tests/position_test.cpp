// The position record: FEN reading and writing, keys, lists and counts,
// refused positions, the geometry tables and attack detection.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "move_test_support.h"
#include "position/attack.h"
#include "position/geometry.h"
#include "position_fixture.h"

namespace {

using Fen = PositionTest;
using Attack = PositionTest;

TEST_F(Fen, RoundTripsOverPositions) {
    const char *fens[] = {
        START_FEN,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
        "4k3/8/8/8/8/8/8/4K2R b K - 99 120",
        "8/8/8/8/8/8/6k1/4K2R w K - 0 1",
    };
    for (const char *fen : fens) {
        ASSERT_TRUE(board_from_fen(pos, fen)) << fen;
        EXPECT_EQ(fen_of(pos), fen);
        EXPECT_TRUE(board_is_consistent(pos)) << fen;
    }
}

TEST_F(Fen, StartPositionRecord) {
    ASSERT_TRUE(board_from_fen(pos, START_FEN));
    EXPECT_EQ(pos.pawn_count, 16);
    EXPECT_EQ(pos.nonpawn_total, 6484);
    EXPECT_EQ(pos.piece_mat[0], 3242);
    EXPECT_EQ(pos.piece_mat[1], 3242);
    EXPECT_EQ(pos.piece_count[0], 7);
    EXPECT_EQ(pos.piece_count[1], 7);
    EXPECT_EQ(pos.code_count[W_KNIGHT], 2);
    EXPECT_EQ(pos.code_count[W_KING], 0);
    EXPECT_EQ(pos.pawn_bb[0], 0xFF00ULL);
    EXPECT_EQ(pos.pawn_bb[1], 0xFF000000000000ULL);
    EXPECT_EQ(move_test::list_of(pos, W_KNIGHT), (std::vector<int>{G1, B1}));
    EXPECT_EQ(pos.piece[249].next, E1);
    EXPECT_EQ(pos.king_square(BLACK), E8);
    EXPECT_EQ(pos.ply, 0);
    EXPECT_EQ(pos.hist_count, 0);

    uint64_t key = zobrist_castle[15];
    uint64_t pawn_key = 0;
    for (int sq = 0; sq < 128; ++sq) {
        if (!on_board(sq) || pos.piece_on(sq) == EMPTY) continue;
        key ^= zobrist_psq[pos.piece_on(sq)][sq];
        if (piece_type(pos.piece_on(sq)) == PAWN) pawn_key ^= zobrist_psq[pos.piece_on(sq)][sq];
    }
    EXPECT_EQ(pos.hash_key, key);
    EXPECT_EQ(pos.pawn_key, pawn_key);
}

TEST_F(Fen, KeysFollowTheComposition) {
    // Side, castling and en-passant each enter the key exactly once.
    ASSERT_TRUE(board_from_fen(pos, "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3"));
    const uint64_t with_ep = pos.hash_key;
    EXPECT_EQ(pos.ep, F6);
    ASSERT_TRUE(board_from_fen(pos, "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq - 0 3"));
    EXPECT_EQ(with_ep ^ pos.hash_key, zobrist_ep[F6]);
    const uint64_t white = pos.hash_key;
    ASSERT_TRUE(board_from_fen(pos, "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 3"));
    EXPECT_EQ(white ^ pos.hash_key, zobrist_side[1]);
    ASSERT_TRUE(board_from_fen(pos, "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR b Kq - 0 3"));
    EXPECT_EQ(pos.hash_key, board_compute_hash_key(pos));
    EXPECT_EQ(pos.castle, CASTLE_WK | CASTLE_BQ);
}

TEST_F(Fen, LenientFields) {
    struct Case {
        const char *fen;
        const char *written;
    };
    const Case cases[] = {
        // Ranks wrap by themselves: slashes are optional.
        {"rnbqkbnrpppppppp8888PPPPPPPPRNBQKBNR w KQkq - 0 1", START_FEN},
        // Reading stops after a complete castling field.
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 0"},
        // An en-passant field not closed by a blank is not stored.
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 0"},
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"},
        // Upper-case side letters, extra blanks.
        {"4k3/8/8/8/8/8/8/4K3  W  -  -  7  9", "4k3/8/8/8/8/8/8/4K3 w - - 7 9"},
        // Missing clock fields.
        {"4k3/8/8/8/8/8/8/4K3 b - -", "4k3/8/8/8/8/8/8/4K3 b - - 0 0"},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(board_from_fen(pos, c.fen)) << c.fen;
        EXPECT_EQ(fen_of(pos), c.written) << c.fen;
        EXPECT_TRUE(board_is_consistent(pos)) << c.fen;
    }
}

TEST_F(Fen, RefusedFenKeepsThePosition) {
    const char *kept = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
    const char *refused[] = {
        "",
        "x",
        "rnbqkbnr/pppppppp/8/8",                                       // ends inside the placement
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR",                  // no side to move
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1",     // bad side letter
        "8/8/8/8/8/8/8/8 w - - 0 1",                                    // no kings
        "4k3/8/8/8/8/8/8/8 w - - 0 1",                                  // no white king
        "4k3/8/8/8/8/8/8/3KK3 w - - 0 1",                               // two white kings
        "4k3/8/8/8/8/8/4R3/4K3 w - - 0 1",                              // black, not to move, in check
        "4k3/8/8/8/8/8/8/P3K3 w - - 0 1",                               // pawn on the first rank
        "4k2P/8/8/8/8/8/8/4K3 w - - 0 1",                               // pawn on the last rank
        "4k3/8/8/8/8/PPPPPPPP/P7/4K3 w - - 0 1",                        // nine pawns
        "NNNNNNNN/NNNNNNNN/N7/8/8/8/8/k6K w - - 0 1",                  // seventeen white men
        "rnbqkbnrr/pppppppp99999999999999999999999999999999 w - - 0 1", // runs off the board
        "rnbqkbnr/ppppXppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",     // no piece is called X
        "rnbqkbnr/pppp.ppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",     // nor .
        "4k3/8/8/8/8/8/8/4K2x w - - 0 1",                               // on the last square read
    };
    for (const char *fen : refused) {
        ASSERT_TRUE(board_from_fen(pos, kept));
        const auto before = std::make_unique<position_t>(pos);
        EXPECT_FALSE(board_from_fen(pos, fen)) << fen;
        EXPECT_EQ(std::memcmp(before.get(), &pos, sizeof(position_t)), 0) << fen;
        EXPECT_EQ(fen_of(pos), kept) << fen;
    }
}

TEST_F(Fen, ContradictedRightsAndEnPassantAreDropped) {
    struct Case {
        const char *fen;
        const char *written;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 w KQkq - 0 1", "4k3/8/8/8/8/8/8/4K3 w - - 0 1"},
        {"r3k3/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "r3k3/8/8/8/8/8/8/R3K2R w KQq - 0 1"},
        {"r3k2r/8/8/8/8/8/8/R2K3R w KQkq - 0 1", "r3k2r/8/8/8/8/8/8/R2K3R w KQkq - 0 1"},  // a Chess960 array
        {"r3k2r/8/8/8/8/8/8/2RK3R w KQkq - 0 1", "r3k2r/8/8/8/8/8/8/2RK3R w KQkq - 0 1"},
        {"r3k2r/8/8/8/8/8/4K3/R6R w KQkq - 0 1", "r3k2r/8/8/8/8/8/4K3/R6R w kq - 0 1"},  // the king off its first rank
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkqCFbg - 0 1", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"},  // no rooks there
        {"r3k2r/8/8/8/8/8/8/R3K1RR w GKQkq - 0 1", "r3k2r/8/8/8/8/8/8/R3K1RR w GQkq - 0 1"},  // one right a side
        {"4k3/8/8/8/8/8/8/4K3 w AHah - 0 1", "4k3/8/8/8/8/8/8/4K3 w - - 0 1"},
        // No pawn stands in front of the square.
        {"4k3/8/8/8/8/8/8/4K3 b - e3 0 1", "4k3/8/8/8/8/8/8/4K3 b - - 0 1"},
        // Wrong rank for the side to move.
        {"4k3/8/8/8/4P3/8/8/4K3 w - e3 0 1", "4k3/8/8/8/4P3/8/8/4K3 w - - 0 1"},
        // Kept: the pawn can just have come from e2, whether or not it can be taken.
        {"4k3/8/8/8/4P3/8/8/4K3 b - e3 0 1", "4k3/8/8/8/4P3/8/8/4K3 b - e3 0 1"},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(board_from_fen(pos, c.fen)) << c.fen;
        EXPECT_EQ(fen_of(pos), c.written) << c.fen;
        EXPECT_EQ(pos.hash_key, board_compute_hash_key(pos)) << c.fen;
    }
}

TEST_F(Fen, HalfMoveClockIsCappedAsPlayCapsIt) {
    // Play stops the counter at 127; a FEN's clock once kept only its low
    // byte (300 read as 44, 150 as 0).
    struct Case {
        const char *clock;
        int fifty;
    };
    const Case cases[] = {
        {"0", 0}, {"99", 99}, {"127", 127}, {"128", 127}, {"150", 127}, {"200", 127}, {"256", 127},
        {"300", 127}, {"1000", 127}, {"99999999999999999999", 127},
    };
    for (const Case &c : cases) {
        const std::string fen = std::string("4k3/8/8/8/8/8/8/4K3 w - - ") + c.clock + " 9";
        ASSERT_TRUE(board_from_fen(pos, fen.c_str())) << fen;
        EXPECT_EQ(pos.fifty, c.fifty) << fen;
        EXPECT_EQ(fen_of(pos), "4k3/8/8/8/8/8/8/4K3 w - - " + std::to_string(c.fifty) + " 9") << fen;
    }
}

TEST_F(Fen, NegativeFiftyIsWrittenAsZero) {
    ASSERT_TRUE(board_from_fen(pos, START_FEN));
    pos.fifty = -3;
    EXPECT_EQ(fen_of(pos), START_FEN);
    EXPECT_EQ(pos.fifty, 0);
}

TEST(Geometry, ListedEntries) {
    EXPECT_EQ(distance_table[A1][H8], 7);
    EXPECT_EQ(distance_table[E4][E4], 0);
    EXPECT_EQ(distance_table[A1][B3], 2);
    EXPECT_EQ(direction[E1][E8], 16);
    EXPECT_EQ(direction[E8][E1], -16);
    EXPECT_EQ(direction[A1][H8], 17);
    EXPECT_EQ(direction[H1][A8], 15);
    EXPECT_EQ(direction[A1][B3], 0);
    EXPECT_EQ(direction[E4][E4], 0);
    struct Case {
        int target, from, mask, step;
    };
    const Case cases[] = {
        {E1, E8, 2, -16}, {A1, H8, 4, -17}, {A1, B3, 8, -33}, {A1, C5, 8, -33},
        {A1, D7, 8, -33}, {A1, B4, 0, 0},   {A1, A1, 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(attack_vector[c.target][c.from].mask, c.mask) << c.target << " " << c.from;
        EXPECT_EQ(attack_vector[c.target][c.from].step, c.step) << c.target << " " << c.from;
    }
}

TEST(Geometry, AttackVectorCounts) {
    int line = 0, diag = 0, knight = 0, multi_jump = 0;
    for (int a = 0; a < 128; ++a)
        for (int b = 0; b < 128; ++b) {
            const attack_entry_t e = attack_vector[a][b];
            line += e.mask == 2;
            diag += e.mask == 4;
            knight += e.mask == 8;
            multi_jump += e.mask == 8 && b + e.step != a;
            EXPECT_TRUE(e.mask == 0 || e.mask == 2 || e.mask == 4 || e.mask == 8);
        }
    EXPECT_EQ(line, 896);
    EXPECT_EQ(diag, 560);
    EXPECT_EQ(knight, 608);
    EXPECT_EQ(multi_jump, 272);
}

TEST_F(Attack, StartPosition) {
    ASSERT_TRUE(board_from_fen(pos, START_FEN));
    for (int file = 0; file < 8; ++file) {
        EXPECT_TRUE(is_sq_attacked_w(pos, static_cast<uint8_t>(0x20 + file)));
        EXPECT_TRUE(is_sq_attacked_b(pos, static_cast<uint8_t>(0x50 + file)));
        for (int rank = 3; rank < 8; ++rank) EXPECT_FALSE(is_sq_attacked_w(pos, static_cast<uint8_t>(rank * 16 + file)));
        for (int rank = 0; rank < 5; ++rank) EXPECT_FALSE(is_sq_attacked_b(pos, static_cast<uint8_t>(rank * 16 + file)));
    }
}

TEST_F(Attack, Cases) {
    struct Case {
        const char *fen;
        int sq;
        bool white, black;
    };
    const Case cases[] = {
        {"1k6/8/8/8/8/8/8/R6K w - - 0 1", A7, true, true},  // the rook sees up the file; the king b8 too
        {"r6k/8/8/8/8/8/8/R6K w - - 0 1", A8, true, false}, // an occupied target is attacked alike
        {"n6k/8/8/8/8/8/P7/R6K w - - 0 1", A8, false, false},
        {"7k/8/8/2N5/8/8/8/K7 w - - 0 1", A1, false, false}, // two knight jumps away
        {"7k/8/8/2N5/8/8/8/K7 w - - 0 1", B3, true, false},
        {"7k/8/8/8/8/8/7P/K7 w - - 0 1", G3, true, false},
        {"7k/8/8/8/8/8/7P/K7 w - - 0 1", A3, false, false},  // not across the board edge
        {"7k/8/8/8/8/8/P7/7K w - - 0 1", H3, false, false},
        {"7k/8/8/8/8/8/P7/7K w - - 0 1", B1, false, false},  // a first-rank target
        {"8/8/8/8/8/8/8/K1k5 w - - 0 1", B1, true, true},    // kings one square apart
        {"7k/8/8/8/3b4/8/8/K7 w - - 0 1", A1, false, true},  // bishop along the long diagonal
        {"7k/8/8/8/3b4/8/1P6/K7 w - - 0 1", A1, false, false},
        {"7k/8/8/8/3q4/8/8/K7 w - - 0 1", D8, false, true},
        {"7k/8/8/8/8/8/2p5/K7 w - - 0 1", B1, true, true},   // black pawn c2 hits b1; the king too
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(board_from_fen(pos, c.fen)) << c.fen;
        EXPECT_EQ(is_sq_attacked_w(pos, static_cast<uint8_t>(c.sq)), c.white) << c.fen << " sq " << c.sq;
        EXPECT_EQ(is_sq_attacked_b(pos, static_cast<uint8_t>(c.sq)), c.black) << c.fen << " sq " << c.sq;
    }
}

}  // namespace
