// Piece terms and king safety: shelter and zones, rook and bishop patterns,
// outposts, mobility and square control.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eval/pawns.h"
#include "eval/pieces.h"
#include "eval_support.h"
#include "position_fixture.h"

namespace {

using namespace eval_support;

using KingSafety = PositionTest;
using PieceTerms = PositionTest;

namespace w = weight;

// The shelter weight of a file whose rearmost own pawn stands on the rank
// seen from the king's side (0 for no pawn).
constexpr int S(int rank) { return w::SHELTER_RANK + rank; }

TEST_F(KingSafety, ShelterAndZone) {
    struct Case {
        const char *what;
        const char *fen;
        int colour;
        score_pair_t shelter;
        king_zone_t zone;
    };
    const Case cases[] = {
        {"castling right, pawn in front", "4k3/8/8/8/8/8/4P3/4K2R w K - 0 1", WHITE,
         pair_sum({{w::SHELTER_CASTLE_COVERED, 1}}), ZONE_EMPTY},
        {"castling right, both diagonal pawns", "4k3/8/8/8/8/8/3P1P2/4K2R w K - 0 1", WHITE,
         pair_sum({{w::SHELTER_CASTLE_COVERED, 1}}), ZONE_EMPTY},
        {"castling right, one diagonal pawn", "4k3/8/8/8/8/8/3P4/4K2R w K - 0 1", WHITE,
         pair_sum({{w::SHELTER_CASTLE_OPEN, 1}}), ZONE_EMPTY},
        {"castled, pawns unmoved", "4k3/8/8/8/8/8/5PPP/6K1 w - - 0 1", WHITE, pair_sum({{S(1), 6}}), ZONE_KINGSIDE},
        {"castled, g-pawn pushed", "4k3/8/8/8/8/6P1/5P1P/6K1 w - - 0 1", WHITE, pair_sum({{S(1), 4}, {S(2), 2}}),
         ZONE_KINGSIDE},
        {"castled, no pawns, two storming", "4k3/8/8/8/7p/6p1/8/6K1 w - - 0 1", WHITE,
         pair_sum({{S(0), 6}, {w::STORM_PAWN, 2}}), ZONE_KINGSIDE},
        {"king on h1", "4k3/8/8/8/8/8/8/7K w - - 0 1", WHITE, pair_sum({{S(0), 6}}), ZONE_KINGSIDE},
        {"castled long", "4k3/8/8/8/8/8/PPP5/1K6 w - - 0 1", WHITE, pair_sum({{S(1), 6}}), ZONE_QUEENSIDE},
        // 3 x S(c3) + 2 x S(b2) + S(a-file empty) and the a3 storm pawn.
        {"castled long, c-pawn pushed", "4k3/8/8/8/8/p1P5/1P6/2K5 w - - 0 1", WHITE,
         pair_sum({{S(2), 3}, {S(1), 2}, {S(0), 1}, {w::STORM_PAWN, 1}}), ZONE_QUEENSIDE},
        {"king in the centre", "4k3/8/8/8/8/8/8/3K4 w - - 0 1", WHITE, pair_sum({{w::SHELTER_CENTRE, 1}}), ZONE_EMPTY},
        {"black castling right", "4k2r/4p3/8/8/8/8/8/4K3 w k - 0 1", BLACK, pair_sum({{w::SHELTER_CASTLE_COVERED, 1}}),
         ZONE_EMPTY},
        {"black castling right, open", "4k2r/8/8/8/8/8/8/4K3 w k - 0 1", BLACK, pair_sum({{w::SHELTER_CASTLE_OPEN, 1}}),
         ZONE_EMPTY},
        {"black castled", "6k1/5ppp/8/8/8/8/8/4K3 w - - 0 1", BLACK, pair_sum({{S(1), 6}}), ZONE_KINGSIDE},
        {"black castled, g-pawn pushed", "6k1/5p1p/6p1/8/8/8/8/4K3 w - - 0 1", BLACK, pair_sum({{S(1), 4}, {S(2), 2}}),
         ZONE_KINGSIDE},
        {"black castled, two storming", "6k1/8/6P1/7P/8/8/8/4K3 w - - 0 1", BLACK,
         pair_sum({{S(0), 6}, {w::STORM_PAWN, 2}}), ZONE_KINGSIDE},
        {"black castled long", "1k6/ppp5/8/8/8/8/8/4K3 w - - 0 1", BLACK, pair_sum({{S(1), 6}}), ZONE_QUEENSIDE},
        {"black king in the centre", "8/8/8/4k3/8/8/8/4K3 w - - 0 1", BLACK, pair_sum({{w::SHELTER_CENTRE, 1}}),
         ZONE_EMPTY},
    };
    for (const Case &c : cases) {
        set_fen(c.fen);
        const king_safety_t k = c.colour == WHITE ? eval_white_king_safety(pos) : eval_black_king_safety(pos);
        EXPECT_EQ(k.shelter, c.shelter) << c.what;
        EXPECT_EQ(k.zone, c.zone) << c.what;
    }
}

TEST_F(PieceTerms, Rook) {
    struct Case {
        const char *what;
        const char *fen;
        int sq;
        score_pair_t value;
    };
    const score_pair_t none{0, 0};
    const Case cases[] = {
        {"seventh, open, doubled, centre", "4k3/3R4/3R4/8/8/8/8/4K3 w - - 0 1", D7,
         pair_sum({{w::ROOK_ON_SEVENTH, 1}, {w::ROOK_OPEN_FILE, 1}, {w::ROOKS_DOUBLED_OPEN, 1}, {w::ROOK_CENTRE_FILE, 1}})},
        {"open, centre, nothing behind", "4k3/3R4/3R4/8/8/8/8/4K3 w - - 0 1", D6,
         pair_sum({{w::ROOK_OPEN_FILE, 1}, {w::ROOK_CENTRE_FILE, 1}})},
        {"half-open centre file", "4k3/4p3/8/8/8/8/8/4RK2 w - - 0 1", E1,
         pair_sum({{w::ROOK_HALF_OPEN_FILE, 1}, {w::ROOK_CENTRE_FILE, 1}})},
        {"own pawn on the file", "4k3/8/8/8/8/8/P7/R3K3 w - - 0 1", A1, none},
        {"shut in by the king, king side", "4k3/8/8/8/8/8/7P/6KR w - - 0 1", H1, pair_sum({{w::ROOK_TRAPPED, 1}})},
        {"shut in by the king, queen side", "4k3/8/8/8/8/8/P7/R2K4 w - - 0 1", A1, pair_sum({{w::ROOK_TRAPPED, 1}})},
        {"king on e1 shuts nothing in", "4k3/8/8/8/8/8/P6P/R3K2R w - - 0 1", H1, none},
        // In a Chess960 array a rook that can still castle is not shut in.
        {"Chess960, the right to castle kept", "4k3/8/8/8/8/8/7P/6KR w H - 0 1", H1, none},
        {"Chess960, the queen side right kept", "4k3/8/8/8/8/8/P7/RK6 w A - 0 1", A1, none},
        {"Chess960, the right of the other rook", "4k3/8/8/8/8/8/P6P/RK5R w H - 0 1", A1, pair_sum({{w::ROOK_TRAPPED, 1}})},
        {"black second rank, open, doubled", "4k3/8/8/8/8/3r4/3r4/4K3 w - - 0 1", D2,
         pair_sum({{w::ROOK_ON_SEVENTH, 1}, {w::ROOK_OPEN_FILE, 1}, {w::ROOKS_DOUBLED_OPEN, 1}, {w::ROOK_CENTRE_FILE, 1}})},
        {"black doubled the wrong way", "4k3/8/8/8/8/3r4/3r4/4K3 w - - 0 1", D3,
         pair_sum({{w::ROOK_OPEN_FILE, 1}, {w::ROOK_CENTRE_FILE, 1}})},
        {"black half-open file", "r3k3/8/8/8/8/8/P7/4K3 w - - 0 1", A8, pair_sum({{w::ROOK_HALF_OPEN_FILE, 1}})},
        {"black shut in", "6kr/7p/8/8/8/8/8/4K3 w - - 0 1", H8, pair_sum({{w::ROOK_TRAPPED, 1}})},
    };
    for (const Case &c : cases) {
        set_fen(c.fen);
        const int code = pos.piece_on(c.sq);
        ASSERT_EQ(piece_type(code), ROOK) << c.what;
        EXPECT_EQ(piece_colour(code) == WHITE ? eval_white_rook(pos, c.sq) : eval_black_rook(pos, c.sq), c.value) << c.what;
    }
}

TEST_F(PieceTerms, BishopPatterns) {
    struct Case {
        const char *fen;
        int sq;
        int index;  // the weight that counts, -1 for none
    };
    const Case cases[] = {
        {"4k3/B7/1p6/8/8/8/8/4K3 w - - 0 1", A7, w::BISHOP_TRAPPED_DEEP},
        {"4k3/B7/8/1p6/8/8/8/4K3 w - - 0 1", A7, -1},
        {"4k3/7B/6p1/8/8/8/8/4K3 w - - 0 1", H7, w::BISHOP_TRAPPED_DEEP},
        {"1B2k3/2p5/8/8/8/8/8/4K3 w - - 0 1", B8, w::BISHOP_TRAPPED_DEEP},
        {"4k1B1/5p2/8/8/8/8/8/4K3 w - - 0 1", G8, w::BISHOP_TRAPPED_DEEP},
        {"4k3/8/B7/1p6/8/8/8/4K3 w - - 0 1", A6, w::BISHOP_TRAPPED},
        {"4k3/8/7B/6p1/8/8/8/4K3 w - - 0 1", H6, w::BISHOP_TRAPPED},
        {"4k3/8/8/8/8/3P4/3P4/2B1K3 w - - 0 1", C1, w::BISHOP_BLOCKED},
        {"4k3/8/8/8/8/3n4/3P4/2B1K3 w - - 0 1", C1, w::BISHOP_BLOCKED},  // any piece blocks d3
        {"4k3/8/8/8/8/8/3P4/2B1K3 w - - 0 1", C1, -1},
        {"4k3/8/8/8/8/4N3/4P3/4KB2 w - - 0 1", F1, w::BISHOP_BLOCKED},
        {"4k3/8/8/8/8/1P6/b7/4K3 w - - 0 1", A2, w::BISHOP_TRAPPED_DEEP},
        {"4k3/8/8/8/6P1/7b/8/4K3 w - - 0 1", H3, w::BISHOP_TRAPPED},
        {"4k3/8/8/8/8/8/5P2/4K1b1 w - - 0 1", G1, w::BISHOP_TRAPPED_DEEP},
        {"2b1k3/3p4/3p4/8/8/8/8/4K3 w - - 0 1", C8, w::BISHOP_BLOCKED},
        {"4kb2/4p3/8/8/8/8/8/4K3 w - - 0 1", F8, -1},
    };
    for (const Case &c : cases) {
        set_fen(c.fen);
        const int code = pos.piece_on(c.sq);
        ASSERT_EQ(piece_type(code), BISHOP) << c.fen;
        const score_pair_t expected = c.index < 0 ? score_pair_t{0, 0} : eval_weights[c.index];
        EXPECT_EQ(piece_colour(code) == WHITE ? eval_white_bishop(pos, c.sq) : eval_black_bishop(pos, c.sq), expected) << c.fen;
    }
}

TEST_F(PieceTerms, Outposts) {
    struct Case {
        const char *what;
        const char *fen;
        int colour;
        int sq;
        int entry;  // of the outpost blocks (rank 6 first, seen from the piece's side), -1 for none
        int count;  // 2 when defended
    };
    const Case cases[] = {
        {"d5 defended", "4k3/8/8/8/4P3/8/8/4K3 w - - 0 1", WHITE, D5, 11, 2},
        {"d5 alone", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", WHITE, D5, 11, 1},
        {"d5 attacked", "4k3/8/2p5/8/4P3/8/8/4K3 w - - 0 1", WHITE, D5, -1, 0},
        {"c6", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", WHITE, C6, 2, 1},
        {"own half", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", WHITE, D3, -1, 0},
        {"black d4 defended", "4k3/8/8/4p3/8/8/8/4K3 w - - 0 1", BLACK, D4, 11, 2},
        {"black e5 alone", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", BLACK, E5, 20, 1},
        {"black f3", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", BLACK, F3, 5, 1},
        {"black d4 attacked", "4k3/8/8/4p3/8/2P5/8/4K3 w - - 0 1", BLACK, D4, -1, 0},
    };
    for (const Case &c : cases) {
        set_fen(c.fen);
        const pawn_entry_t &entry = *pawn_probe(pos, pawns);
        const score_pair_t none{0, 0};
        EXPECT_EQ(eval_knight_outpost(entry, c.colour, c.sq),
                  c.entry < 0 ? none : pair_sum({{w::KNIGHT_OUTPOST + c.entry, c.count}}))
            << c.what;
        EXPECT_EQ(eval_bishop_outpost(entry, c.colour, c.sq),
                  c.entry < 0 ? none : pair_sum({{w::BISHOP_OUTPOST + c.entry, c.count}}))
            << c.what;
    }
}

// The squares a lone piece reaches, counted through the trace: its mobility
// entry, and each reached square that is worth something (square control on
// ranks 3 to 6 from the piece's side, the enemy king's zone).
TEST_F(PieceTerms, MobilityAndSquareControl) {
    struct Case {
        const char *what;
        const char *fen;
        int colour;
        int mobility;                   // index of the piece's mobility entry
        std::vector<int> valued;        // reached squares of weight
    };
    const Case cases[] = {
        // Reaches b3 and c2: b3 is on its third rank. (A pawn far away keeps
        // the balance from being a draw, which has no terms at all.)
        {"knight in the corner", "7K/7p/7k/8/8/8/8/N7 w - - 0 1", WHITE, w::MOBILITY_KNIGHT + 2,
         {w::SQUARE_CONTROL + 25}},
        {"knight in the centre", "7K/7p/7k/8/3N4/8/8/8 w - - 0 1", WHITE, w::MOBILITY_KNIGHT + 8,
         {w::SQUARE_CONTROL + 2, w::SQUARE_CONTROL + 4, w::SQUARE_CONTROL + 9, w::SQUARE_CONTROL + 13,
          w::SQUARE_CONTROL + 25, w::SQUARE_CONTROL + 29}},
        // The same seen from black's side: d5 is black's fourth rank.
        {"black knight in the centre", "7K/8/7k/3n4/8/8/7P/8 w - - 0 1", BLACK, w::MOBILITY_KNIGHT + 8,
         {w::SQUARE_CONTROL + 2, w::SQUARE_CONTROL + 4, w::SQUARE_CONTROL + 9, w::SQUARE_CONTROL + 13,
          w::SQUARE_CONTROL + 25, w::SQUARE_CONTROL + 29}},
        // 27 squares; of the black king's queen-side zone it reaches d8, d7 and a7.
        {"queen reaching 27 squares", "1k6/7K/8/8/3Q4/8/8/8 w - - 0 1", WHITE, w::MOBILITY_QUEEN + 27, {}},
        // The own king on g7 takes g7 and h8 away: 25 squares.
        {"queen reaching 25 squares", "1k6/6K1/8/8/3Q4/8/8/8 w - - 0 1", WHITE, w::MOBILITY_QUEEN + 25, {}},
        // Reaches a2, the knight on a3, b1, c1, d1.
        {"rook stopped by a piece of each colour", "4k3/8/8/8/8/n7/8/R3K3 w - - 0 1", WHITE, w::MOBILITY_ROOK + 5,
         {w::SQUARE_CONTROL + 24}},
        // The own king on h8 stops it at g7: b2 to g7, 6 squares.
        {"bishop stopped by its own king", "7K/p7/8/8/8/8/8/B1k5 w - - 0 1", WHITE, w::MOBILITY_BISHOP + 6,
         {w::SQUARE_CONTROL + 26, w::SQUARE_CONTROL + 19, w::SQUARE_CONTROL + 12, w::SQUARE_CONTROL + 5}},
    };
    for (const Case &c : cases) {
        set_fen(c.fen);
        const eval_trace_t t = traced(pos);
        const int sign = c.colour == WHITE ? 1 : -1;
        EXPECT_EQ(t.coefficient[c.mobility] * sign, 1) << c.what;
        for (const int index : c.valued) EXPECT_EQ(t.coefficient[index] * sign, 1) << c.what << " " << index;
        if (!c.valued.empty() && pos.piece_count[1 - c.colour] == 0) {  // the other side reaches none
            int control = 0;
            for (int i = w::SQUARE_CONTROL; i <= w::SQUARE_CONTROL_LAST; ++i) control += t.coefficient[i] * sign;
            EXPECT_EQ(control, static_cast<int>(c.valued.size())) << c.what;
        }
        // The engine's sum, with or without the popcount instruction, is the traced one.
        const pawn_entry_t &entry = *pawn_probe(pos, pawns);
        const king_safety_t white = eval_white_king_safety(pos), black = eval_black_king_safety(pos);
        const score_pair_t v = c.colour == WHITE ? eval_white_pieces(pos, entry, black.zone)
                                                 : eval_black_pieces(pos, entry, white.zone);
        EXPECT_EQ(v, eval_pieces_without_popcount(pos, entry, c.colour, c.colour == WHITE ? black.zone : white.zone))
            << c.what;
    }
    // The queen's reach into the black king's queen-side zone (its first two
    // ranks, seen from black's side, the second rank first): a7, d7 and g7
    // are the entries 0, 3 and 6, d8 and h8 the entries 11 and 15.
    set_fen("1k6/7K/8/8/3Q4/8/8/8 w - - 0 1");
    const eval_trace_t t = traced(pos);
    int zone = 0;
    for (int i = w::KING_ZONE_QUEENSIDE; i <= w::KING_ZONE_QUEENSIDE_LAST; ++i) zone += t.coefficient[i];
    EXPECT_EQ(zone, 5);
    for (const int entry : {0, 3, 6, 11, 15}) EXPECT_EQ(t.coefficient[w::KING_ZONE_QUEENSIDE + entry], 1) << entry;
}

// Threats by lesser pieces and the king danger, as the trace counts them:
// every entry of the two blocks, so that a threat or an attack unit counted
// for the wrong colour or piece shows. Attack units: 2 for a knight or a
// bishop, 3 for a rook, 5 for a queen, and one for each square of the king's
// zone (its square, those next to it and the rank in front of those) that
// the piece attacks.
TEST_F(PieceTerms, ThreatsAndKingDanger) {
    struct Case {
        const char *what;
        const char *fen;
        std::vector<counted_t> terms;  // white's counts, black's negative
    };
    const auto threat = [](int entry) { return w::THREAT + entry; };
    const auto danger = [](int units) { return w::KING_DANGER + units; };
    const Case cases[] = {
        // The black rook alone reaches the white king's zone (e3, e2, e1).
        {"pawn forks knight and rook", "4k3/8/2n1r3/3P4/8/8/8/4K3 w - - 0 1", {{threat(0), 1}, {threat(2), 1}}},
        {"black pawn forks bishop and queen", "7k/8/8/8/3p4/2B1Q3/8/4K3 b - - 0 1",
         {{threat(1), -1}, {threat(3), -1}}},
        {"knight on rook and queen, rook on queen", "1r1q3k/8/2N5/8/8/8/8/3R3K w - - 0 1",
         {{threat(4), 1}, {threat(5), 1}, {threat(6), 1}}},
        {"bishop on queen", "4k3/8/8/1q6/8/8/4B3/4K3 w - - 0 1", {{threat(5), 1}}},
        // Queen h5: h6, h7, g6, f7, 5 + 4; knight g5: f7, h7, 2 + 2.
        {"queen and knight on the castled king", "6k1/5ppp/8/6NQ/8/8/8/6K1 w - - 0 1", {{danger(13), 1}}},
        {"queen alone", "6k1/5ppp/8/7Q/8/8/8/6K1 w - - 0 1", {}},
        {"black queen and knight", "6k1/8/8/8/6nq/8/5PPP/6K1 b - - 0 1", {{danger(13), -1}}},
        // Three queens, 10 + 11 + 10, and the knight's 4: the last entry.
        {"more units than entries", "6k1/4N3/5QQQ/8/8/8/8/4K3 b - - 0 1", {{w::KING_DANGER_LAST, 1}}},
    };
    for (const Case &c : cases) {
        set_fen(c.fen);
        const eval_trace_t t = traced(pos);
        int wanted[w::COUNT] = {};
        for (const counted_t &term : c.terms) wanted[term.index] += term.count;
        for (int i = w::KING_DANGER; i <= w::THREAT_LAST; ++i)
            EXPECT_EQ(t.coefficient[i], wanted[i]) << c.what << " " << i;
        const pawn_entry_t &entry = *pawn_probe(pos, pawns);
        const king_safety_t white = eval_white_king_safety(pos), black = eval_black_king_safety(pos);
        EXPECT_EQ(eval_white_pieces(pos, entry, black.zone),
                  eval_pieces_without_popcount(pos, entry, WHITE, black.zone)) << c.what;
        EXPECT_EQ(eval_black_pieces(pos, entry, white.zone),
                  eval_pieces_without_popcount(pos, entry, BLACK, white.zone)) << c.what;
    }
}

}  // namespace
