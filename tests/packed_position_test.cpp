// The 32-byte training records of the network (tools/data/packed_position.h).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "data/packed_position.h"

// Packs FEN positions with their score, result and flags through pack_fen, then reads them back
// through unpack_position and packed_fen. The second test damages copies of a good record and
// expects unpack_position to refuse each one.
TEST(PackedPosition, EveryFieldRoundTrips) {
    struct case_t {
        const char *fen;
        int score;
        float result;
        uint8_t flags;
        int in_check;
    };
    const case_t cases[] = {
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", 31, 0.5f, PACKED_GAME_START, 0},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w Kq - 7 1", -1234, 0.0f, 0, 0},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", 12, 1.0f, PACKED_NOISY_BEST, 0},
        {"4k3/1P6/8/8/8/8/6p1/4K3 b - - 99 1", 40000, 0.0f, 0, 0},      // clamped to the limit
        {"4k3/8/8/8/8/8/8/4K2r w - - 100 1", -40000, 1.0f, 0, 1},       // in check
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0, 0.5f, 0, 0},
    };
    for (const case_t &c : cases) {
        packed_position_t p;
        ASSERT_TRUE(pack_fen(c.fen, c.score, c.result, c.flags, &p)) << c.fen;
        EXPECT_EQ(p.reserved, 0);
        unpacked_position_t u;
        ASSERT_TRUE(unpack_position(p, &u)) << c.fen;
        // Comparing the whole text covers board, side to move, castling rights, en passant square
        // and both counters at once.
        EXPECT_EQ(packed_fen(u), c.fen);
        // Scores beyond the limit come back as the limit with their sign kept: 40000 returns as
        // PACKED_SCORE_LIMIT, -40000 as its negative.
        const int clamped = c.score > PACKED_SCORE_LIMIT ? PACKED_SCORE_LIMIT
                            : c.score < -PACKED_SCORE_LIMIT ? -PACKED_SCORE_LIMIT : c.score;
        EXPECT_EQ(u.score, clamped) << c.fen;
        EXPECT_EQ(u.result, c.result) << c.fen;
        // The check bit comes from the position, not the caller: the case with the rook on h1
        // passes flags 0 and must return PACKED_IN_CHECK.
        EXPECT_EQ(u.flags, c.flags | (c.in_check ? PACKED_IN_CHECK : 0)) << c.fen;
    }
}

TEST(PackedPosition, RecordsNoWriterMakesAreRefused) {
    packed_position_t good;
    ASSERT_TRUE(pack_fen("4k3/8/8/8/8/8/8/4K2R w K - 0 1", 0, 0.5f, 0, &good));
    unpacked_position_t u;
    // The undamaged record has to unpack first, or the refusals below could have another cause
    // than the damage.
    ASSERT_TRUE(unpack_position(good, &u));

    packed_position_t bad = good;
    bad.pieces[0] = 0x00;  // an empty code on an occupied square
    EXPECT_FALSE(unpack_position(bad, &u));
    bad = good;
    bad.pieces[1] = (good.pieces[1] & 0xF0) | 0x0E;  // the second piece turned into a black king: two of them
    bad.pieces[0] = static_cast<uint8_t>((good.pieces[0] & 0x0F) | 0x60);
    EXPECT_FALSE(unpack_position(bad, &u));
    bad = good;
    bad.side_ep = 65;
    EXPECT_FALSE(unpack_position(bad, &u));
    bad = good;
    bad.result = 3;
    EXPECT_FALSE(unpack_position(bad, &u));
    // Packing reports text that is no FEN by returning false too.
    EXPECT_FALSE(pack_fen("not a position", 0, 0.5f, 0, &bad));
}
