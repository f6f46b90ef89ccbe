// Pawn structure: single-pawn terms, entry totals, attack sets and the pawn
// hash table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "eval/pawns.h"
#include "eval_support.h"
#include "position/geometry.h"
#include "position_fixture.h"

namespace {

using namespace eval_support;

using PawnStructure = PositionTest;

// The entry computed afresh for pos.
pawn_entry_t fresh_entry(position_t &pos) {
    pawn_entry_t entry;
    std::memset(&entry, 0x5A, sizeof(entry));  // every field must be written
    pawn_entry_fill(pos, &entry);
    return entry;
}

namespace w = weight;

// Pawn terms by the rank seen from the pawn's side, 0 for the first rank.
constexpr int passed(int rank) { return w::PASSED_PAWN + rank; }
constexpr int candidate(int rank) { return w::CANDIDATE_PAWN + rank; }
constexpr int doubled(int rank) { return w::DOUBLED_PAWN + rank; }
constexpr int isolated(int rank) { return w::ISOLATED_PAWN + rank; }
constexpr int backward(int rank) { return w::BACKWARD_PAWN + rank; }
constexpr int hanging(int rank) { return w::HANGING_PAWN + rank; }

TEST_F(PawnStructure, EntryTotals) {
    struct Case {
        const char *fen;
        int colour;
        score_pair_t total;
    };
    // The same three structures for each colour; black's squares mirror white's.
    const auto lone = [](int c) {  // e4: passed, isolated
        return pair_sum({{psq(PAWN, c, relative_square(c, E4)), 1}, {passed(3), 1}, {isolated(3), -1}});
    };
    const auto duo = [](int c) {  // d4 and e4: passed, connected, each with pawns on one side only
        return pair_sum({{psq(PAWN, c, relative_square(c, D4)), 1}, {psq(PAWN, c, relative_square(c, E4)), 1},
                         {passed(3), 2}, {w::CONNECTED_PASSER, 2}, {hanging(3), -2}});
    };
    const auto pair = [](int c) {  // e2 and e3: passed, isolated, the front one doubled
        return pair_sum({{psq(PAWN, c, relative_square(c, E2)), 1}, {psq(PAWN, c, relative_square(c, E3)), 1},
                         {passed(1), 1}, {passed(2), 1}, {isolated(1), -1}, {isolated(2), -1}, {doubled(2), -1}});
    };
    const Case cases[] = {
        {"4k3/8/8/8/4P3/8/8/4K3 w - - 0 1", WHITE, lone(WHITE)},
        {"4k3/8/8/8/3PP3/8/8/4K3 w - - 0 1", WHITE, duo(WHITE)},
        {"4k3/8/8/8/8/4P3/4P3/4K3 w - - 0 1", WHITE, pair(WHITE)},
        {"4k3/8/8/4p3/8/8/8/4K3 w - - 0 1", BLACK, lone(BLACK)},
        {"4k3/8/8/3pp3/8/8/8/4K3 w - - 0 1", BLACK, duo(BLACK)},
        {"4k3/4p3/4p3/8/8/8/8/4K3 w - - 0 1", BLACK, pair(BLACK)},
    };
    for (const Case &c : cases) {
        set_fen(c.fen);
        const pawn_entry_t e = fresh_entry(pos);
        EXPECT_EQ(e.mg[c.colour], c.total.mg) << c.fen;
        EXPECT_EQ(e.eg[c.colour], c.total.eg) << c.fen;
        EXPECT_EQ(e.mg[1 - c.colour], 0) << c.fen;
        EXPECT_EQ(e.eg[1 - c.colour], 0) << c.fen;
        EXPECT_EQ(e.key, pos.pawn_key) << c.fen;
        const pawn_entry_t *probed = pawn_probe(pos, pawns);
        EXPECT_EQ(std::memcmp(probed, &e, sizeof(e)), 0) << c.fen;
    }
}

// One pawn's values, scored into an empty entry.
TEST_F(PawnStructure, SinglePawnTerms) {
    struct Case {
        const char *what;
        const char *fen;
        int sq;
        std::vector<counted_t> terms;  // besides the pawn's piece-square entry
    };
    const Case cases[] = {
        {"doubled pawn in front", "4k3/8/8/8/8/4P3/4P3/4K3 w - - 0 1", E3, {{passed(2), 1}, {doubled(2), -1}, {isolated(2), -1}}},
        {"rearmost pawn not doubled", "4k3/8/8/8/8/4P3/4P3/4K3 w - - 0 1", E2, {{passed(1), 1}, {isolated(1), -1}}},
        // Both neighbours' pawns are passed; backward on a file open to rooks.
        {"backward between two passers", "4k3/8/8/8/2P1P3/3P4/8/4K3 w - - 0 1", D3,
         {{passed(2), 1}, {w::CONNECTED_PASSER, 2}, {backward(2), -1}, {w::BACKWARD_OPEN, -1}}},
        {"defended passer", "4k3/8/8/8/2P1P3/3P4/8/4K3 w - - 0 1", C4,
         {{passed(3), 1}, {w::DEFENDED_PASSER, 1}, {w::CONNECTED_PASSER, 1}, {hanging(3), -1}}},
        // Own pawns on the right file only: hanging and backward.
        {"right neighbour ahead", "4k3/8/8/8/4P3/3P4/8/4K3 w - - 0 1", D3,
         {{passed(2), 1}, {w::CONNECTED_PASSER, 1}, {hanging(2), -1}, {backward(2), -1}}},
        // Own pawns on the left file only: never backward.
        {"left neighbour ahead", "4k3/8/8/8/2P5/3P4/8/4K3 w - - 0 1", D3,
         {{passed(2), 1}, {w::CONNECTED_PASSER, 1}, {hanging(2), -1}}},
        // d5 is attacked once (e6) and defended twice (c4, e4).
        {"candidate", "4k3/8/4p3/8/2PPP3/8/8/4K3 w - - 0 1", D4, {{candidate(3), 1}}},
        // Attacked once, defended once: no candidate.
        {"not a candidate", "4k3/8/4p3/8/2PP4/8/8/4K3 w - - 0 1", D4, {{hanging(3), -1}}},
        // Edge file: a5 attacked by b6, b4 stands behind it on the b-file.
        {"edge candidate", "4k3/8/1p6/8/PP6/8/8/4K3 w - - 0 1", A4, {{candidate(3), 1}}},
        {"edge isolated", "4k3/8/8/8/P7/8/8/4K3 w - - 0 1", A4, {{passed(3), 1}, {isolated(3), -1}}},
        {"edge backward", "4k3/8/8/8/1P6/P7/8/4K3 w - - 0 1", A3,
         {{passed(2), 1}, {backward(2), -1}, {w::CONNECTED_PASSER, 1}}},
        {"seventh rank", "1k6/4P3/8/8/8/8/8/4K3 w - - 0 1", E7, {{passed(6), 1}, {isolated(6), -1}}},
        // Black mirrors of the cases above.
        {"black backward", "4k3/8/3p4/2p1p3/8/8/8/4K3 w - - 0 1", D6,
         {{passed(2), 1}, {w::CONNECTED_PASSER, 2}, {backward(2), -1}, {w::BACKWARD_OPEN, -1}}},
        {"black candidate", "4k3/8/8/2ppp3/8/4P3/8/4K3 w - - 0 1", D5, {{candidate(3), 1}}},
        {"black edge candidate", "4k3/8/8/pp6/8/1P6/8/4K3 w - - 0 1", A5, {{candidate(3), 1}}},
        // The connected-passer test looks at the lowest pawn of the neighbour
        // file for black too: c2 (passed), not c6 (stopped by b4).
        {"black connected passer, lowest pawn", "4k3/8/2p5/3p4/1P6/8/2p5/4K3 w - - 0 1", D5,
         {{passed(3), 1}, {w::DEFENDED_PASSER, 1}, {w::CONNECTED_PASSER, 1}, {hanging(3), -1}}},
    };
    for (const Case &c : cases) {
        set_fen(c.fen);
        // The entry scored into carries the attack sets, which the candidate test reads.
        pawn_entry_t e{};
        std::memcpy(e.attacks, pawn_probe(pos, pawns)->attacks, sizeof e.attacks);
        const int colour = piece_colour(pos.piece_on(c.sq));
        ASSERT_EQ(piece_type(pos.piece_on(c.sq)), PAWN) << c.what;
        if (colour == WHITE) eval_white_pawn(pos, c.sq, &e);
        else eval_black_pawn(pos, c.sq, &e);
        score_pair_t expected = eval_weights[psq(PAWN, colour, c.sq)];
        for (const counted_t &t : c.terms) {
            expected.mg += t.count * eval_weights[t.index].mg;
            expected.eg += t.count * eval_weights[t.index].eg;
        }
        EXPECT_EQ(e.mg[colour], expected.mg) << c.what;
        EXPECT_EQ(e.eg[colour], expected.eg) << c.what;
        EXPECT_EQ(e.mg[1 - colour], 0) << c.what;
        EXPECT_EQ(e.eg[1 - colour], 0) << c.what;
    }
}

TEST_F(PawnStructure, AttackSets) {
    set_fen("4k3/p6p/8/3p4/3P4/8/P6P/4K3 w - - 0 1");
    const pawn_entry_t *e = pawn_probe(pos, pawns);
    const auto bit = [](int sq) { return 1ULL << rsz[sq]; };
    EXPECT_EQ(e->attacks[WHITE], bit(B3) | bit(G3) | bit(C5) | bit(E5));
    EXPECT_EQ(e->attacks[BLACK], bit(B6) | bit(G6) | bit(C4) | bit(E4));
}

TEST_F(PawnStructure, PawnlessPositionHasAnEmptyEntry) {
    set_fen("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    ASSERT_EQ(pos.pawn_key, 0u);
    const pawn_entry_t *e = pawn_probe(pos, pawns);
    EXPECT_EQ(e->mg[WHITE] | e->mg[BLACK] | e->eg[WHITE] | e->eg[BLACK], 0);
    EXPECT_EQ(e->attacks[WHITE] | e->attacks[BLACK], 0u);
    const pawn_entry_t fresh = fresh_entry(pos);
    EXPECT_EQ(std::memcmp(e, &fresh, sizeof(fresh)), 0);
}

TEST_F(PawnStructure, ProbeHitsAndReplaces) {
    set_fen("4k3/pp6/8/8/8/8/PP6/4K3 w - - 0 1");
    pawn_entry_t *slot = &pawns.entries[pos.pawn_key & (PAWN_TABLE_ENTRIES - 1)];
    // A foreign key in the slot is replaced by the right entry.
    slot->key = ~pos.pawn_key;
    slot->mg[WHITE] = 1234;
    const pawn_entry_t *e = pawn_probe(pos, pawns);
    EXPECT_EQ(e, slot);
    EXPECT_EQ(e->key, pos.pawn_key);
    const pawn_entry_t fresh = fresh_entry(pos);
    EXPECT_EQ(std::memcmp(e, &fresh, sizeof(fresh)), 0);
    // A matching key is used as it stands: the probe does not recompute.
    slot->mg[WHITE] = 777;
    EXPECT_EQ(pawn_probe(pos, pawns)->mg[WHITE], 777);
}

TEST_F(PawnStructure, Masks) {
    EXPECT_EQ(passer_mask[WHITE][rsz[B6]], (1ULL << rsz[A7]) | (1ULL << rsz[B7]) | (1ULL << rsz[C7]));
    EXPECT_EQ(passer_mask[BLACK][rsz[H3]], (1ULL << rsz[G2]) | (1ULL << rsz[H2]));
    EXPECT_EQ(passer_mask[WHITE][rsz[E7]], 0u);
    EXPECT_EQ(passer_mask[BLACK][rsz[E2]], 0u);
    EXPECT_EQ(isolated_mask[0], file_mask[1]);
    EXPECT_EQ(isolated_mask[7], file_mask[6]);
    EXPECT_EQ(isolated_mask[3], file_mask[2] | file_mask[4]);
}

}  // namespace
