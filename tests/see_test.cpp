// Static exchange evaluation: plain exchanges, x-rays, pins, kings and
// discovered checks, and the moves it leaves alone.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "moves/move.h"
#include "position_fixture.h"
#include "search/see.h"

namespace {

constexpr uint8_t CAP = MOVE_CAPTURE;

struct SeeCase {
    const char *name;
    const char *fen;
    uint8_t from, to, flags, promotion;
    int score;  // ordering score passed in
    int expected;
};

const SeeCase see_cases[] = {
    // Plain exchanges.
    {"pawn takes undefended knight", "4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", E4, D5, CAP, 0, 0, 321},
    {"rook takes pawn defended by pawn", "4k3/8/4p3/3p4/8/8/8/3RK3 w - - 0 1", D1, D5, CAP, 0, 0, -400},
    {"black rook takes pawn defended by pawn", "3rk3/8/8/8/3P4/4P3/8/4K3 b - - 0 1", D8, D4, CAP, 0, 0, -400},
    {"queen takes pawn defended by pawn", "4k3/8/4p3/3p4/8/8/8/3QK3 w - - 0 1", D1, D5, CAP, 0, 0, -850},
    {"rook takes rook defended by pawn", "4k3/8/2p5/3r4/8/8/8/3RK3 w - - 0 1", D1, D5, CAP, 0, 0, 0},
    // RxP, RxR, PxR, QxP: every side stops even.
    {"four captures ending even", "3r2k1/8/8/3p3q/4P3/8/8/3R2K1 w - - 0 1", D1, D5, CAP, 0, 0, 0},

    // X-rays: a line piece behind a capturer joins once the capturer has gone.
    {"rook defended by rook alone", "3rk3/8/8/3p4/8/8/3R4/4K3 w - - 0 1", D2, D5, CAP, 0, 0, -400},
    {"queen behind the rook backs it up", "3rk3/8/8/3p4/8/8/3R4/3QK3 w - - 0 1", D2, D5, CAP, 0, 0, 100},
    // A piece of the other side behind the capturer joins that side.
    {"enemy rook behind the capturer recaptures", "4k3/8/8/3p4/8/3R3K/8/3r4 w - - 0 1", D3, D5, CAP, 0, 0, -400},
    {"enemy rook behind the capturer, pawn first", "4k3/8/4p3/3p4/8/3R3K/8/3r4 w - - 0 1", D3, D5, CAP, 0, 0,
     -400},
    {"own rook behind the recapturer", "3R4/3r4/8/3p4/8/3R3K/8/k7 w - - 0 1", D3, D5, CAP, 0, 0, 100},

    // Pins.
    {"bishop pinned by rook leaves the file", "4k3/8/8/8/4r3/3n4/4B3/4K3 w - - 0 1", E2, D3, CAP, 0, 0, -30000},
    {"black bishop pinned by rook leaves the file", "4k3/4b3/8/2N5/8/8/8/4R1K1 b - - 0 1", E7, C5, CAP, 0, 0,
     -30000},
    {"bishop pinned by queen leaves the diagonal", "4k3/8/8/8/7q/4n3/5B2/4K3 w - - 0 1", F2, E3, CAP, 0, 0,
     -30000},
    {"bishop pinned by queen takes the queen", "4k3/8/8/8/7q/8/5B2/4K3 w - - 0 1", F2, H4, CAP, 0, 0, 950},
    {"queen pinned by rook takes the rook", "4k3/8/8/8/4r3/8/4Q3/4K3 w - - 0 1", E2, E4, CAP, 0, 0, 500},
    {"queen pinned by rook takes between along the file", "4k3/4r3/8/8/4n3/8/4Q3/4K3 w - - 0 1", E2, E4, CAP, 0,
     0, -629},
    {"pinned pawn cannot recapture", "2k5/8/4p3/3p4/6B1/8/8/3RK3 w - - 0 1", D1, D5, CAP, 0, 0, 100},
    // Of two equal recapturers the first found is tried; pinned, it ends the exchange.
    {"first of two rooks is pinned", "R2r3k/8/8/3p3r/8/8/8/3RK3 w - - 0 1", D1, D5, CAP, 0, 0, 100},

    // Kings.
    {"king takes piece defended by knight", "4k3/8/8/8/2n5/8/3b4/4K3 w - - 0 1", E1, D2, CAP, 0, 0, -30000},
    {"king takes undefended piece", "4k3/8/8/8/8/8/3b4/4K3 w - - 0 1", E1, D2, CAP, 0, 0, 325},
    {"king recaptures an undefended square", "8/8/8/3pk3/8/8/8/3RK3 w - - 0 1", D1, D5, CAP, 0, 0, -400},
    {"king may not recapture a defended square", "8/8/8/3pk3/8/8/3R4/3QK3 w - - 0 1", D2, D5, CAP, 0, 0, 100},

    // Discovered checks: an attacker whose king is in check may not recapture.
    {"knight takes pawn defended by pawn", "4k3/2p5/3p4/8/4N3/8/8/7K w - - 0 1", E4, D6, CAP, 0, 0, -221},
    {"discovered check stops the recapture", "4k3/2p5/3p4/8/4N3/8/8/4R2K w - - 0 1", E4, D6, CAP, 0, 0, 100},
    {"in check only the king recaptures", "8/2p1k3/3p4/8/4N3/8/8/4R2K w - - 0 1", E4, D6, CAP, 0, 0, -221},
    // The knight's recapture uncovers the rook on h8 against the king on h1.
    {"recapture with discovered check", "k6r/8/8/5p2/4P2n/8/8/5R1K w - - 0 1", E4, F5, CAP, 0, 0, 0},
    {"in check the king may not take a defended piece", "8/2p1k3/3p4/8/1B2N3/8/8/4R2K w - - 0 1", E4, D6, CAP, 0,
     0, 100},

    // Moves that are no plain capture keep the score passed in.
    {"quiet move", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", E1, E2, 0, 0, 77, 77},
    {"capturing promotion", "3rk3/4P3/8/8/8/8/8/4K3 w - - 0 1", E7, D8, MOVE_CAPTURE | MOVE_PROMOTION, W_QUEEN,
     123, 123},
    {"en passant", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", E5, D6, MOVE_CAPTURE | MOVE_EP, 0, -5, -5},
};

using See = PositionTest;

TEST_F(See, Cases) {
    for (const SeeCase &c : see_cases) {
        ASSERT_TRUE(board_from_fen(pos, c.fen)) << c.name;
        const auto before = std::make_unique<position_t>(pos);
        const uint32_t word = move_word(move_t{c.from, c.to, c.flags, c.promotion, 0});
        EXPECT_EQ(see(pos, word, c.score), c.expected) << c.name;
        EXPECT_EQ(std::memcmp(before.get(), &pos, sizeof(position_t)), 0) << c.name << ": the board changed";
    }
}

}  // namespace
