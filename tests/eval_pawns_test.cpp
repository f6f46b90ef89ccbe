// Pawn structure: single-pawn terms, entry totals, attack sets and the pawn
// hash table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "eval/pawns.h"
#include "eval_support.h"
#include "position/board.h"

namespace {

using namespace eval_support;

void set(const std::string &fen) { ASSERT_TRUE(board_from_fen(fen.c_str())) << fen; }

// The entry computed afresh for the current position.
pawn_entry_t fresh_entry() {
    pawn_entry_t entry;
    std::memset(&entry, 0x5A, sizeof(entry));  // every field must be written
    pawn_entry_fill(&entry);
    return entry;
}

TEST(PawnStructure, EntryTotals) {
    struct Case {
        const char *fen;
        int mg_white, eg_white, mg_black, eg_black;
    };
    const Case cases[] = {
        // psq 16, passed 15 / 20, isolated 10 / 12.
        {"4k3/8/8/8/4P3/8/8/4K3 w - - 0 1", 21, 24, 0, 0},
        // Each: psq 16, passed 15 / 20, connected passer 18 / 25, one-sided neighbour 3 / 4.
        {"4k3/8/8/8/3PP3/8/8/4K3 w - - 0 1", 92, 114, 0, 0},
        // e2 -12 + 5 - 6 and -12 + 5 - 8; e3 4 + 10 - 10 (doubled) - 8 and 4 + 10 - 12 - 10.
        {"4k3/8/8/8/8/4P3/4P3/4K3 w - - 0 1", -17, -23, 0, 0},
        // The same structures for black.
        {"4k3/8/8/4p3/8/8/8/4K3 w - - 0 1", 0, 0, 21, 24},
        {"4k3/8/8/3pp3/8/8/8/4K3 w - - 0 1", 0, 0, 92, 114},
        {"4k3/4p3/4p3/8/8/8/8/4K3 w - - 0 1", 0, 0, -17, -23},
    };
    use_pawn_table();
    for (const Case &c : cases) {
        set(c.fen);
        const pawn_entry_t e = fresh_entry();
        EXPECT_EQ(e.mg[WHITE], c.mg_white) << c.fen;
        EXPECT_EQ(e.eg[WHITE], c.eg_white) << c.fen;
        EXPECT_EQ(e.mg[BLACK], c.mg_black) << c.fen;
        EXPECT_EQ(e.eg[BLACK], c.eg_black) << c.fen;
        EXPECT_EQ(e.key, board->pawn_key) << c.fen;
        const pawn_entry_t *probed = pawn_probe();
        EXPECT_EQ(std::memcmp(probed, &e, sizeof(e)), 0) << c.fen;
    }
}

// One pawn's values, scored into an empty entry.
TEST(PawnStructure, SinglePawnTerms) {
    struct Case {
        const char *what;
        const char *fen;
        int sq;
        int mg, eg;
    };
    const Case cases[] = {
        {"doubled pawn in front", "4k3/8/8/8/8/4P3/4P3/4K3 w - - 0 1", E3, -4, -8},
        {"rearmost pawn not doubled", "4k3/8/8/8/8/4P3/4P3/4K3 w - - 0 1", E2, -13, -15},
        // psq 4, passed 10, both neighbours' pawns passed 2 x 18 / 2 x 25,
        // backward 6 / 8, open file 2 / 3.
        {"backward between two passers", "4k3/8/8/8/2P1P3/3P4/8/4K3 w - - 0 1", D3, 42, 53},
        // psq 4, passed 15, defended passer 10 / 15, connected 18 / 25, hanging 3 / 4.
        {"defended passer", "4k3/8/8/8/2P1P3/3P4/8/4K3 w - - 0 1", C4, 44, 60},
        // Own pawns on the right file only: hanging and backward.
        {"right neighbour ahead", "4k3/8/8/8/4P3/3P4/8/4K3 w - - 0 1", D3, 24, 28},
        // Own pawns on the left file only: never backward.
        {"left neighbour ahead", "4k3/8/8/8/2P5/3P4/8/4K3 w - - 0 1", D3, 30, 36},
        // d5 is attacked once (e6) and defended twice (c4, e4): candidate 12 / 15.
        {"candidate", "4k3/8/4p3/8/2PPP3/8/8/4K3 w - - 0 1", D4, 28, 31},
        // Attacked once, defended once: no candidate; hanging 3 / 4.
        {"not a candidate", "4k3/8/4p3/8/2PP4/8/8/4K3 w - - 0 1", D4, 13, 12},
        // Edge file: a5 attacked by b6, b4 stands behind it on the b-file.
        {"edge candidate", "4k3/8/1p6/8/PP6/8/8/4K3 w - - 0 1", A4, 12, 15},
        // Edge file: psq 0, passed 15 / 20, isolated 10 / 12 (a-file: rank 4).
        {"edge isolated", "4k3/8/8/8/P7/8/8/4K3 w - - 0 1", A4, 5, 8},
        // a3 with b4 ahead: backward 6 / 8, connected passer 18 / 25, passed 10.
        {"edge backward", "4k3/8/8/8/1P6/P7/8/4K3 w - - 0 1", A3, 22, 27},
        // Seventh rank: always passed, psq 90 + 30 / 50, isolated 6 / 8.
        {"seventh rank", "1k6/4P3/8/8/8/8/8/4K3 w - - 0 1", E7, 114, 132},
        // Black mirrors of the cases above.
        {"black backward", "4k3/8/3p4/2p1p3/8/8/8/4K3 w - - 0 1", D6, 42, 53},
        {"black candidate", "4k3/8/8/2ppp3/8/4P3/8/4K3 w - - 0 1", D5, 28, 31},
        {"black edge candidate", "4k3/8/8/pp6/8/1P6/8/4K3 w - - 0 1", A5, 12, 15},
        // The connected-passer test looks at the lowest pawn of the neighbour
        // file for black too: c2 (passed), not c6 (stopped by b4). psq 16,
        // passed 15 / 20, defended by c6 10 / 15, connected 18 / 25, hanging 3 / 4.
        {"black connected passer, lowest pawn", "4k3/8/2p5/3p4/1P6/8/2p5/4K3 w - - 0 1", D5, 56, 72},
    };
    use_pawn_table();
    for (const Case &c : cases) {
        set(c.fen);
        // The entry scored into carries the attack sets, which the candidate test reads.
        pawn_entry_t e{};
        std::memcpy(e.attacks, pawn_probe()->attacks, sizeof e.attacks);
        const int colour = piece_colour(square[c.sq]);
        ASSERT_EQ(piece_type(square[c.sq]), PAWN) << c.what;
        if (colour == WHITE) eval_white_pawn(c.sq, &e);
        else eval_black_pawn(c.sq, &e);
        EXPECT_EQ(e.mg[colour], c.mg) << c.what;
        EXPECT_EQ(e.eg[colour], c.eg) << c.what;
        EXPECT_EQ(e.mg[1 - colour], 0) << c.what;
        EXPECT_EQ(e.eg[1 - colour], 0) << c.what;
    }
}

TEST(PawnStructure, AttackSets) {
    use_pawn_table();
    set("4k3/p6p/8/3p4/3P4/8/P6P/4K3 w - - 0 1");
    const pawn_entry_t *e = pawn_probe();
    const auto bit = [](int sq) { return 1ULL << rsz[sq]; };
    EXPECT_EQ(e->attacks[WHITE], bit(B3) | bit(G3) | bit(C5) | bit(E5));
    EXPECT_EQ(e->attacks[BLACK], bit(B6) | bit(G6) | bit(C4) | bit(E4));
}

TEST(PawnStructure, PawnlessPositionHasAnEmptyEntry) {
    use_pawn_table();
    set("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    ASSERT_EQ(board->pawn_key, 0u);
    const pawn_entry_t *e = pawn_probe();
    EXPECT_EQ(e->mg[WHITE] | e->mg[BLACK] | e->eg[WHITE] | e->eg[BLACK], 0);
    EXPECT_EQ(e->attacks[WHITE] | e->attacks[BLACK], 0u);
    const pawn_entry_t fresh = fresh_entry();
    EXPECT_EQ(std::memcmp(e, &fresh, sizeof(fresh)), 0);
}

TEST(PawnStructure, ProbeHitsAndReplaces) {
    use_pawn_table();
    set("4k3/pp6/8/8/8/8/PP6/4K3 w - - 0 1");
    pawn_entry_t *slot = &pnt[board->pawn_key & (PAWN_TABLE_ENTRIES - 1)];
    // A foreign key in the slot is replaced by the right entry.
    slot->key = ~board->pawn_key;
    slot->mg[WHITE] = 1234;
    const pawn_entry_t *e = pawn_probe();
    EXPECT_EQ(e, slot);
    EXPECT_EQ(e->key, board->pawn_key);
    const pawn_entry_t fresh = fresh_entry();
    EXPECT_EQ(std::memcmp(e, &fresh, sizeof(fresh)), 0);
    // A matching key is used as it stands: the probe does not recompute.
    slot->mg[WHITE] = 777;
    EXPECT_EQ(pawn_probe()->mg[WHITE], 777);
    slot->key = ~board->pawn_key;  // leave no doctored entry behind
}

TEST(PawnStructure, Masks) {
    EXPECT_EQ(passer_mask[WHITE][rsz[B6]], (1ULL << rsz[A7]) | (1ULL << rsz[B7]) | (1ULL << rsz[C7]));
    EXPECT_EQ(passer_mask[BLACK][rsz[H3]], (1ULL << rsz[G2]) | (1ULL << rsz[H2]));
    EXPECT_EQ(passer_mask[WHITE][rsz[E7]], 0u);
    EXPECT_EQ(passer_mask[BLACK][rsz[E2]], 0u);
    EXPECT_EQ(isolated_mask[0], file_mask[1]);
    EXPECT_EQ(isolated_mask[7], file_mask[6]);
    EXPECT_EQ(isolated_mask[3], file_mask[2] | file_mask[4]);
}

}  // namespace
