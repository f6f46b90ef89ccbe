// The attack-set answers against the ray walks they replaced, on many
// positions: the perft suites' positions, seeded random playouts from them,
// and positions built around pins, x-rays, en passant and promotions. Every
// square is tested for attacks by both colours, every piece's reached squares
// (its mobility) compared, every capture's exchange value, the capture list
// against the full move list, and the quick legality test of the last perft
// ply checked against move_make.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "move_test_support.h"
#include "moves/evasion.h"
#include "moves/makemove.h"
#include "moves/movegen.h"
#include "position/attack.h"
#include "position/bitboard.h"
#include "position_fixture.h"
#include "ray_walk_reference.h"
#include "search/see.h"

namespace {

// Positions built around the cases where a ray walk and a set query could part.
const char *const special_fens[] = {
    // Pins: a bishop pinned by a queen, a knight by a rook, a pawn that may
    // capture its pinner, a rook pinned along a rank.
    "4k3/8/8/1q6/8/3B4/4K3/8 w - - 0 1",
    "4k3/4r3/8/8/4N3/8/8/4K3 w - - 0 1",
    "4k3/8/8/8/8/2b5/3P4/4K3 w - - 0 1",
    "8/8/8/r2R2K1/8/8/8/k7 w - - 0 1",
    // X-rays: batteries of rooks and queens, bishops behind a queen, pieces
    // of both colours behind the first capturer.
    "3r2k1/3r4/8/3p4/8/3R4/3R4/3Q2K1 w - - 0 1",
    "6k1/8/5b2/4q3/3P4/2B5/1Q6/6K1 b - - 0 1",
    "4k3/8/8/3p4/8/3R3K/8/3r4 w - - 0 1",
    "3R4/3r4/8/3p4/8/3R3K/8/k7 w - - 0 1",
    // En passant, also the capture that would expose the king on a rank.
    "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2",
    "8/8/8/K2pP2r/8/8/8/7k w - d6 0 2",
    "4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1",
    // Promotions, with captures on the last rank and a king in the corner.
    "1r2k3/P7/8/8/8/8/7p/4K1R1 w - - 0 1",
    "r3k2r/1P6/8/8/8/8/1p6/R3K2R b KQkq - 0 1",
    // Discovered and double checks, a king beside the exchange square.
    "4k3/8/8/8/4r3/8/4N3/4K3 w - - 0 1",
    "4k3/8/8/2b5/8/4N3/8/4K2r w - - 0 1",
    "8/8/3k4/3p4/4K3/8/8/8 w - - 0 1",
};

// A small deterministic generator, so that every run plays the same games.
struct rng_t {
    uint64_t state;
    uint64_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
};

std::vector<std::string> suite_fens() {
    std::vector<std::string> fens;
    for (const char *file : {"/quick.epd", "/deep.epd"}) {
        std::ifstream in(std::string(QUOLL_TEST_DATA) + file);
        std::string line;
        while (std::getline(in, line)) {
            std::string fen = line.substr(0, line.find(';'));
            while (!fen.empty() && fen.back() == ' ') fen.pop_back();
            if (!fen.empty()) fens.push_back(fen);
        }
    }
    return fens;
}

// Every start position and the positions of a seeded random game from each.
std::vector<std::string> all_positions() {
    const auto owned = std::make_unique<position_t>();
    position_t &pos = *owned;
    std::vector<std::string> starts = suite_fens();
    EXPECT_GE(starts.size(), 50u) << "the perft suites were not found";
    for (const char *fen : special_fens) {
        EXPECT_TRUE(board_from_fen(pos, fen)) << fen;
        starts.push_back(fen);
    }
    std::vector<std::string> out;
    rng_t rng{0x9E3779B97F4A7C15ULL};
    for (const std::string &fen : starts) {
        // The suites hold a few positions the reader refuses on purpose.
        if (!board_from_fen(pos, fen.c_str())) continue;
        out.push_back(fen);
        for (int ply = 0; ply < 60; ++ply) {
            const std::vector<uint32_t> legal = move_test::legal_moves(pos);
            if (legal.empty()) break;
            EXPECT_TRUE(move_make(pos, legal[rng.next() % legal.size()]));
            out.push_back(fen_of(pos));
        }
    }
    return out;
}

// The lookup tables against the ray-by-ray sets for every square and every
// set of blockers on its lines, with pieces elsewhere added at random (they
// must not matter), and the board's edge squares blocking too.
TEST(SliderTables, EqualTheRaysForEveryBlockerSet) {
    rng_t rng{0x2545F4914F6CDD1DULL};
    for (int s = 0; s < 64; ++s)
        for (const bool rook : {true, false}) {
            const uint64_t lines = rook ? rook_lines_bb[s] : bishop_lines_bb[s];
            uint64_t sub = 0;
            do {
                const uint64_t elsewhere = rng.next() & ~lines & ~(uint64_t(1) << s);
                for (const uint64_t occ : {sub, sub | elsewhere}) {
                    const uint64_t got = rook ? rook_attacks(s, occ) : bishop_attacks(s, occ);
                    const uint64_t want = rook ? rook_rays(s, occ) : bishop_rays(s, occ);
                    ASSERT_EQ(got, want) << (rook ? "rook" : "bishop") << " on " << s << " blockers " << occ;
                }
                sub = (sub - lines) & lines;  // the next subset of the lines, edges included
            } while (sub != 0);
        }
}

// The squares that must be free of enemy pawns for a pawn to be passed: its
// file and the files beside it in front of it, short of the promotion rank.
TEST(PawnSpans, PasserMaskCoversTheFilesInFront) {
    const auto bits = [](std::initializer_list<int> squares) {
        uint64_t set = 0;
        for (const int sq : squares) set |= sq_bit(sq);
        return set;
    };
    struct Case {
        const char *what;
        int colour, sq;
        uint64_t expected;
    };
    const Case cases[] = {
        {"white b6", WHITE, B6, bits({A7, B7, C7})},
        {"white a5, on the edge", WHITE, A5, bits({A6, B6, A7, B7})},
        {"white e2", WHITE, E2, bits({D3, E3, F3, D4, E4, F4, D5, E5, F5, D6, E6, F6, D7, E7, F7})},
        {"black h3, on the edge", BLACK, H3, bits({G2, H2})},
        {"black d5", BLACK, D5, bits({C4, D4, E4, C3, D3, E3, C2, D2, E2})},
        {"white e7, next to promotion", WHITE, E7, 0},
        {"black e2, next to promotion", BLACK, E2, 0},
    };
    for (const Case &c : cases) EXPECT_EQ(passer_mask[c.colour][sq64(c.sq)], c.expected) << c.what;
}

class AttackSets : public PositionTest {
protected:
    static void SetUpTestSuite() { positions_ = new std::vector<std::string>(all_positions()); }
    static void TearDownTestSuite() { delete positions_; }
    static std::vector<std::string> *positions_;
};
std::vector<std::string> *AttackSets::positions_ = nullptr;

TEST_F(AttackSets, BitSetsFollowMakeAndUndo) {
    for (const std::string &fen : *positions_) {
        ASSERT_TRUE(board_from_fen(pos, fen.c_str()));
        for (const uint32_t m : move_test::legal_moves(pos)) {
            ASSERT_TRUE(move_make(pos, m));
            ASSERT_TRUE(board_is_consistent(pos)) << fen << " after " << move_test::text_of(m);
            move_undo(pos);
        }
        ASSERT_TRUE(board_is_consistent(pos)) << fen;
    }
}

TEST_F(AttackSets, SquareAttacksEqualTheRayWalk) {
    for (const std::string &fen : *positions_) {
        ASSERT_TRUE(board_from_fen(pos, fen.c_str()));
        for (int s = 0; s < 64; ++s) {
            const int sq = rsu[s];
            EXPECT_EQ(is_sq_attacked(pos, sq, WHITE), ray_walk::attacked(pos, sq, WHITE)) << fen << " square " << sq;
            EXPECT_EQ(is_sq_attacked(pos, sq, BLACK), ray_walk::attacked(pos, sq, BLACK)) << fen << " square " << sq;
            // The attackers set names exactly the pieces that attack.
            const uint64_t set = attackers_to(pos, s, pos.occupied_bb());
            EXPECT_EQ((set & pos.colour_bb[WHITE]) != 0, ray_walk::attacked(pos, sq, WHITE)) << fen << " square " << sq;
            EXPECT_EQ((set & pos.colour_bb[BLACK]) != 0, ray_walk::attacked(pos, sq, BLACK)) << fen << " square " << sq;
        }
    }
}

TEST_F(AttackSets, MobilityEqualsTheRayWalk) {
    for (const std::string &fen : *positions_) {
        ASSERT_TRUE(board_from_fen(pos, fen.c_str()));
        const uint64_t occ = pos.occupied_bb();
        for (int s = 0; s < 64; ++s) {
            const int code = pos.piece_on(rsu[s]);
            if (code == EMPTY) continue;
            const int type = piece_type(code);
            if (type == PAWN || type == KING) continue;
            uint64_t set = type == KNIGHT ? knight_attacks_bb[s] : 0;
            if (type == ROOK || type == QUEEN) set |= rook_attacks(s, occ);
            if (type == BISHOP || type == QUEEN) set |= bishop_attacks(s, occ);
            set &= ~pos.colour_bb[piece_colour(code)];
            const uint64_t walked = ray_walk::reached(pos, rsu[s]);
            EXPECT_EQ(set, walked) << fen << " piece on " << rsu[s];
            EXPECT_EQ(std::popcount(set), std::popcount(walked));
        }
    }
}

TEST_F(AttackSets, ExchangeValuesEqualTheRayWalk) {
    int captures = 0;
    for (const std::string &fen : *positions_) {
        ASSERT_TRUE(board_from_fen(pos, fen.c_str()));
        move_t list[MAX_MOVES];
        const int n = move_gen(pos, list);
        for (int i = 0; i < n; ++i) {
            if (!(list[i].flags & MOVE_CAPTURE)) continue;
            const uint32_t m = move_word(list[i]);
            EXPECT_EQ(see(pos, m, 7), ray_walk::see(pos, m, 7)) << fen << " " << move_test::text_of(m);
            ++captures;
        }
    }
    EXPECT_GT(captures, 1000);
}

// The quiescence generator finds first pieces from the ray sets; its list
// must be the full list's captures and promotions, in the same order, since
// the order decides ties in move ordering.
TEST_F(AttackSets, CaptureListIsTheFullListFiltered) {
    int promotions = 0, en_passant = 0;
    for (const std::string &fen : *positions_) {
        ASSERT_TRUE(board_from_fen(pos, fen.c_str()));
        move_t all[MAX_MOVES], captures[MAX_MOVES];
        const int n = move_gen(pos, all);
        std::vector<uint32_t> expected;
        for (int i = 0; i < n; ++i)
            if (all[i].flags & (MOVE_CAPTURE | MOVE_PROMOTION)) expected.push_back(move_word(all[i]));
        const int m = move_gen_captures(pos, captures);
        std::vector<uint32_t> got;
        for (int i = 0; i < m; ++i) {
            got.push_back(move_word(captures[i]));
            EXPECT_EQ(captures[i].score, 0) << fen;
            promotions += (captures[i].flags & MOVE_PROMOTION) != 0;
            en_passant += (captures[i].flags & MOVE_EP) != 0;
        }
        EXPECT_EQ(got, expected) << fen;
    }
    EXPECT_GT(promotions, 0);
    EXPECT_GT(en_passant, 0);
}

TEST_F(AttackSets, QuickLegalityEqualsMakeMove) {
    for (const std::string &fen : *positions_) {
        ASSERT_TRUE(board_from_fen(pos, fen.c_str()));
        if (in_check(pos)) continue;
        const uint64_t pinned = pinned_pieces(pos);
        move_t list[MAX_MOVES];
        const int n = move_gen(pos, list);
        for (int i = 0; i < n; ++i) {
            if (list[i].flags & (MOVE_CASTLE | MOVE_EP)) continue;
            const uint32_t m = move_word(list[i]);
            const bool made = move_make(pos, m);
            if (made) move_undo(pos);
            EXPECT_EQ(keeps_king_safe(pos, list[i], pinned), made) << fen << " " << move_test::text_of(m);
        }
    }
}

}  // namespace
