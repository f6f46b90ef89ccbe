// Make and undo: every incremental field kept in step, the legality test,
// castling conditions, the bookkeeping of captures, en passant, promotion
// and castling rights, and the limit of the undo history.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "move_test_support.h"
#include "moves/evasion.h"
#include "moves/makemove.h"
#include "moves/move.h"
#include "moves/movegen.h"
#include "position_fixture.h"

namespace {

using namespace move_test;

using MakeUndo = PositionTest;

// The generated move with this text, as a move word; 0 when there is none.
uint32_t find_move(position_t &pos, const char *text) {
    move_t parsed;
    if (!parse_move(pos, text, &parsed)) return 0;
    move_t list[MAX_MOVES];
    const int n = move_gen(pos, list);
    for (int i = 0; i < n; ++i)
        if (list[i].from == parsed.from && list[i].to == parsed.to && list[i].promotion == parsed.promotion)
            return move_word(list[i]);
    return 0;
}

bool play(position_t &pos, const char *text) {
    const uint32_t m = find_move(pos, text);
    return m != 0 && move_make(pos, m);
}

const char *const POSITIONS[] = {
    START_FEN,
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "8/8/1k6/2b5/2pP4/8/5K2/8 b - d3 0 1",
    "r3k2r/8/3Q4/8/8/5q2/8/R3K2R b KQkq - 0 1",
};

// Makes and takes back every generated move, and replies to the given
// depth, and compares the whole record with what it was. Below the last
// level, captures among the replies may have reordered any list, so the
// lists are then compared as sets.
void check_make_undo(position_t &pos, int plies) {
    move_t list[MAX_MOVES];
    const int n = move_gen(pos, list);
    for (int i = 0; i < n; ++i) {
        const snapshot_t before = take_snapshot(pos);
        const std::vector<int> reordered = plies > 1 ? ALL_CODES : reordered_by(pos, list[i]);
        const std::string fen = fen_of(pos);
        const std::string move = text_of(move_word(list[i]));
        if (move_make(pos, move_word(list[i]))) {
            ASSERT_TRUE(board_is_consistent(pos)) << fen << " " << move;
            EXPECT_EQ(pos.hist_count, before.hist_count + 1);
            EXPECT_EQ(pos.ply, before.ply + 1);
            EXPECT_EQ(pos.hs[before.hist_count].move, move_word(list[i]));
            EXPECT_EQ(pos.hs[before.hist_count].hash_key, before.hash_key);
            EXPECT_EQ(pos.hs[before.hist_count].pawn_key, before.pawn_key);
            if (plies > 1) check_make_undo(pos, plies - 1);
            ASSERT_TRUE(move_undo(pos));
        }
        ASSERT_EQ(snapshot_diff(before, take_snapshot(pos), reordered), "") << fen << " " << move;
    }
}

TEST_F(MakeUndo, RestoresEveryField) {
    for (const char *fen : POSITIONS) {
        ASSERT_TRUE(board_from_fen(pos, fen)) << fen;
        check_make_undo(pos, 1);
        check_make_undo(pos, 2);
    }
}

TEST_F(MakeUndo, StartPositionListsKeepTheirOrder) {
    ASSERT_TRUE(board_from_fen(pos, START_FEN));
    const snapshot_t before = take_snapshot(pos);
    move_t list[MAX_MOVES];
    const int n = move_gen(pos, list);
    ASSERT_EQ(n, 20);
    for (int i = 0; i < n; ++i) {
        ASSERT_TRUE(move_make(pos, move_word(list[i])));
        ASSERT_TRUE(move_undo(pos));
        EXPECT_EQ(snapshot_diff(before, take_snapshot(pos)), "") << i;
    }
}

TEST_F(MakeUndo, DoublePushSetsTheEnPassantSquare) {
    ASSERT_TRUE(board_from_fen(pos, START_FEN));
    ASSERT_TRUE(play(pos, "e2e4"));
    EXPECT_EQ(pos.ep, E3);
    EXPECT_EQ(pos.hash_key, board_compute_hash_key(pos));
    ASSERT_TRUE(board_from_fen(pos, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"));
    const uint64_t without_ep = pos.hash_key;
    ASSERT_TRUE(board_from_fen(pos, START_FEN));
    ASSERT_TRUE(play(pos, "e2e4"));
    EXPECT_EQ(pos.hash_key, without_ep ^ zobrist_ep[E3]);
    EXPECT_EQ(pos.fifty, 0);
    EXPECT_EQ(pos.move_number, 1);
    // The square goes with the next move, whatever it is.
    ASSERT_TRUE(play(pos, "g8f6"));
    EXPECT_EQ(pos.ep, 0);
    EXPECT_EQ(pos.move_number, 2);
    EXPECT_EQ(pos.fifty, 1);
    ASSERT_TRUE(move_undo(pos));
    EXPECT_EQ(pos.ep, E3);
    EXPECT_EQ(pos.move_number, 1);
    EXPECT_EQ(pos.fifty, 0);
}

TEST_F(MakeUndo, CastlingConditions) {
    struct Case {
        const char *fen;
        const char *move;
        bool allowed;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", true},
        {"4kr2/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", false},     // f1 attacked
        {"k5r1/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", false},     // g1 attacked
        {"k3r3/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", false},     // in check
        {"k6r/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", true},       // only the rook's square attacked
        {"1r5k/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", true},      // b1 attacked
        {"2r4k/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", false},     // c1 attacked
        {"3r3k/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", false},     // d1 attacked
        {"r3k3/8/8/8/8/8/8/7K b q - 0 1", "e8c8", true},
        {"r3k3/8/8/8/8/8/8/3R3K b q - 0 1", "e8c8", false},     // d8 attacked
        {"4k2r/8/8/8/8/8/8/K4R2 b k - 0 1", "e8g8", false},     // f8 attacked
        {"4k2r/8/8/8/8/8/8/K7 b k - 0 1", "e8g8", true},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(board_from_fen(pos, c.fen)) << c.fen;
        const snapshot_t before = take_snapshot(pos);
        const uint32_t m = find_move(pos, c.move);
        ASSERT_NE(m, 0u) << c.fen;
        EXPECT_EQ(move_make(pos, m), c.allowed) << c.fen;
        if (!c.allowed) {
            EXPECT_EQ(snapshot_diff(before, take_snapshot(pos)), "") << c.fen;
            continue;
        }
        EXPECT_TRUE(board_is_consistent(pos)) << c.fen;
        EXPECT_EQ(pos.hs[0].castle, before.castle) << c.fen;
        EXPECT_EQ(pos.castle, 0) << c.fen;
        ASSERT_TRUE(move_undo(pos));
        EXPECT_EQ(snapshot_diff(before, take_snapshot(pos)), "") << c.fen;
    }
    // The rook lands beside the king.
    ASSERT_TRUE(board_from_fen(pos, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"));
    ASSERT_TRUE(play(pos, "e1g1"));
    EXPECT_EQ(pos.piece_on(F1), W_ROOK);
    EXPECT_EQ(pos.piece_on(H1), EMPTY);
    EXPECT_EQ(pos.piece_on(G1), W_KING);
    EXPECT_EQ(pos.castle, CASTLE_BK | CASTLE_BQ);
    ASSERT_TRUE(play(pos, "e8c8"));
    EXPECT_EQ(pos.piece_on(D8), B_ROOK);
    EXPECT_EQ(pos.piece_on(A8), EMPTY);
    EXPECT_EQ(pos.castle, 0);
    EXPECT_TRUE(board_is_consistent(pos));
}

TEST_F(MakeUndo, EnPassantBookkeeping) {
    ASSERT_TRUE(board_from_fen(pos, "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 9"));
    const snapshot_t before = take_snapshot(pos);
    const uint32_t m = find_move(pos, "e5d6");
    ASSERT_EQ(move_flags(m), MOVE_EP | MOVE_CAPTURE);
    ASSERT_TRUE(move_make(pos, m));
    EXPECT_EQ(pos.piece_on(D5), EMPTY);
    EXPECT_EQ(pos.piece_on(D6), W_PAWN);
    EXPECT_EQ(pos.piece_on(E5), EMPTY);
    EXPECT_EQ(pos.pawn_mat[1], 0);
    EXPECT_EQ(pos.pawn_count, 1);
    EXPECT_EQ(pos.code_count[B_PAWN], 0);
    EXPECT_EQ(pos.pawn_bb[1], 0u);
    EXPECT_EQ(pos.hs[0].captured, B_PAWN);
    EXPECT_TRUE(board_is_consistent(pos));
    ASSERT_TRUE(move_undo(pos));
    EXPECT_EQ(pos.piece_on(D5), B_PAWN);
    EXPECT_EQ(pos.piece_on(D6), EMPTY);
    EXPECT_EQ(snapshot_diff(before, take_snapshot(pos)), "");
}

TEST_F(MakeUndo, PromotionBookkeeping) {
    ASSERT_TRUE(board_from_fen(pos, "8/4P1P1/8/8/8/8/k6P/4K2Q w - - 5 30"));
    const snapshot_t before = take_snapshot(pos);
    EXPECT_EQ(list_of(pos, W_PAWN), (std::vector<int>{G7, E7, H2}));
    ASSERT_TRUE(play(pos, "e7e8q"));
    EXPECT_EQ(pos.code_count[W_PAWN], 2);
    EXPECT_EQ(pos.code_count[W_QUEEN], 2);
    EXPECT_EQ(pos.nonpawn_total, before.nonpawn_total + 950);
    EXPECT_EQ(pos.piece_mat[0], before.piece_mat[0] + 950);
    EXPECT_EQ(pos.pawn_count, before.pawn_count - 1);
    EXPECT_EQ(pos.pawn_mat[0], before.pawn_mat[0] - 100);
    EXPECT_EQ(pos.piece_count[0], before.piece_count[0] + 1);
    EXPECT_EQ(pos.fifty, 0);
    EXPECT_EQ(list_of(pos, W_QUEEN), (std::vector<int>{E8, H1}));
    EXPECT_EQ(pos.hs[0].moved, W_PAWN);
    EXPECT_TRUE(board_is_consistent(pos));
    ASSERT_TRUE(move_undo(pos));
    // The pawn comes back at the front of its list, and the clock to its old value.
    EXPECT_EQ(list_of(pos, W_PAWN), (std::vector<int>{E7, G7, H2}));
    EXPECT_EQ(pos.fifty, 5);
    EXPECT_EQ(snapshot_diff(before, take_snapshot(pos), {W_PAWN}), "");

    // A capture that promotes, by black.
    ASSERT_TRUE(board_from_fen(pos, "4k3/8/8/8/8/8/6p1/K6R b - - 0 1"));
    const snapshot_t start = take_snapshot(pos);
    ASSERT_TRUE(play(pos, "g2h1n"));
    EXPECT_EQ(pos.piece_on(H1), B_KNIGHT);
    EXPECT_EQ(pos.code_count[W_ROOK], 0);
    EXPECT_EQ(pos.piece_mat[0], 0);
    EXPECT_EQ(pos.piece_mat[1], 321);
    EXPECT_TRUE(board_is_consistent(pos));
    ASSERT_TRUE(move_undo(pos));
    EXPECT_EQ(snapshot_diff(start, take_snapshot(pos), {B_PAWN, W_ROOK}), "");
}

TEST_F(MakeUndo, CastlingRights) {
    struct Case {
        const char *fen;
        const char *move;
        uint8_t after;     // rights after the move
        uint8_t recorded;  // the record's castle
    };
    const Case cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "h1h2", 14, 15},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "a1b1", 13, 15},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1d1", 12, 15},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "h8h1", 10, 15},  // a rook taken on its corner loses its right
        {"r3k2r/8/8/8/8/8/6b1/R3K2R b KQkq - 0 1", "g2h1", 14, 15},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "a1a8", 5, 15},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1f1", 0, 3},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1e2", 12, 15},
        {"4k3/8/8/8/8/8/8/R3K2R w - - 0 1", "e1e2", 0, 0},          // no rights: the record keeps 0
        {"r3k2r/8/8/8/8/8/7R/R3K3 w Qkq - 0 1", "h2h1", 14, 0},     // a rook reaching the corner gains nothing
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(board_from_fen(pos, c.fen)) << c.fen;
        const snapshot_t before = take_snapshot(pos);
        const uint32_t m = find_move(pos, c.move);
        ASSERT_TRUE(m != 0 && move_make(pos, m)) << c.fen << " " << c.move;
        EXPECT_EQ(pos.castle, c.after) << c.fen << " " << c.move;
        EXPECT_EQ(pos.hs[0].castle, c.recorded) << c.fen << " " << c.move;
        EXPECT_TRUE(board_is_consistent(pos)) << c.fen << " " << c.move;
        ASSERT_TRUE(move_undo(pos));
        EXPECT_EQ(snapshot_diff(before, take_snapshot(pos), {B_ROOK, W_ROOK}), "") << c.fen << " " << c.move;
    }
}

TEST_F(MakeUndo, CornerCaptureThenAnotherRookCannotCastle) {
    // Black's bishop takes the rook on h1; white's other rook comes to h1.
    ASSERT_TRUE(board_from_fen(pos, "4k3/p7/8/8/8/8/6bR/4K2R b K - 0 1"));
    ASSERT_TRUE(play(pos, "g2h1"));
    EXPECT_EQ(pos.castle & CASTLE_WK, 0);
    ASSERT_TRUE(play(pos, "h2h1"));
    ASSERT_TRUE(play(pos, "a7a6"));
    EXPECT_EQ(find_move(pos, "e1g1"), 0u);
    EXPECT_TRUE(board_is_consistent(pos));
}

TEST_F(MakeUndo, RefusedMovesChangeNothing) {
    struct Case {
        const char *fen;
        const char *move;
    };
    const Case cases[] = {
        {"4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1", "e2c3"},             // pinned knight
        {"4k3/4r3/8/8/8/8/8/3K4 w - - 0 1", "d1e1"},               // into check
        {"4k3/8/8/8/8/8/3q4/4K3 w - - 0 1", "e1f2"},               // away from a checking queen along its line
        {"4k3/8/8/8/1b6/8/3B4/4K3 w - - 0 1", "d2e3"},             // pinned bishop leaving the line
        {"8/8/8/KPp4r/8/8/8/7k w - c6 0 1", "b5c6"},               // en passant exposing the king on the rank
        {"4k3/8/8/8/8/5n2/8/4K3 w - - 0 1", "e1d2"},               // a king step that stays in check
        {"4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1", "e2g1"},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(board_from_fen(pos, c.fen)) << c.fen;
        const snapshot_t before = take_snapshot(pos);
        const uint32_t m = find_move(pos, c.move);
        ASSERT_NE(m, 0u) << c.fen << " " << c.move;
        EXPECT_FALSE(move_make(pos, m)) << c.fen << " " << c.move;
        EXPECT_EQ(snapshot_diff(before, take_snapshot(pos), {B_PAWN}), "") << c.fen << " " << c.move;
    }
    ASSERT_TRUE(board_from_fen(pos, START_FEN));
    const snapshot_t start = take_snapshot(pos);
    EXPECT_FALSE(move_undo(pos));
    EXPECT_EQ(snapshot_diff(start, take_snapshot(pos)), "");
}

TEST_F(MakeUndo, FiftyMoveClock) {
    ASSERT_TRUE(board_from_fen(pos, "4k3/8/8/8/8/8/4P3/R3K3 w - - 7 20"));
    ASSERT_TRUE(play(pos, "a1a5"));
    EXPECT_EQ(pos.fifty, 8);
    ASSERT_TRUE(play(pos, "e8d7"));
    EXPECT_EQ(pos.fifty, 9);
    ASSERT_TRUE(play(pos, "e2e3"));
    EXPECT_EQ(pos.fifty, 0);
    // Taking back a move restores the clock it found, a pawn move's included.
    ASSERT_TRUE(move_undo(pos));
    EXPECT_EQ(pos.fifty, 9);
    ASSERT_TRUE(move_undo(pos));
    ASSERT_TRUE(move_undo(pos));
    EXPECT_EQ(pos.fifty, 7);
    EXPECT_EQ(fen_of(pos), "4k3/8/8/8/8/8/4P3/R3K3 w - - 7 20");
}

// Long random games: after every move the incremental record must equal what
// a fresh reading of the squares gives, and its keys must equal those of its
// own FEN read afresh. Moves are taken back now and then along the way.
TEST_F(MakeUndo, RandomPlayouts) {
    std::mt19937 rng(20240611);
    int made = 0;
    for (int game = 0; game < 24; ++game) {
        ASSERT_TRUE(board_from_fen(pos, game % 3 == 1 ? POSITIONS[1] : game % 3 == 2 ? POSITIONS[4] : START_FEN));
        std::vector<snapshot_t> trail;
        for (int ply = 0; ply < 300; ++ply) {
            const std::vector<uint32_t> legal = legal_moves(pos);
            if (legal.empty()) break;
            trail.push_back(take_snapshot(pos));
            const uint32_t m = legal[rng() % legal.size()];
            ASSERT_TRUE(move_make(pos, m));
            ++made;
            ASSERT_TRUE(board_is_consistent(pos)) << game << " " << ply;
            bool read = false;
            const uint64_t key = fresh_key(pos, &read);
            ASSERT_TRUE(read) << fen_of(pos);
            ASSERT_EQ(pos.hash_key, key) << fen_of(pos);
            if (rng() % 8 == 0) {
                const int back = 1 + static_cast<int>(rng() % 3);
                for (int i = 0; i < back && !trail.empty(); ++i) {
                    ASSERT_TRUE(move_undo(pos));
                    // Several take-backs may reorder any list, so compare them as sets.
                    ASSERT_EQ(snapshot_diff(trail.back(), take_snapshot(pos), ALL_CODES, false), "") << game << " " << ply;
                    trail.pop_back();
                }
            }
        }
    }
    EXPECT_GT(made, 3000);
}

// The history holds 1024 moves; once full, make refuses and changes nothing.
// The null move passes the turn: the en-passant square goes, the clock
// restarts, the key is the one the position reached by passing has from
// scratch, and undo gives back the whole record.
TEST_F(MakeUndo, NullMove) {
    for (const char *fen : {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 7 30"}) {
        ASSERT_TRUE(board_from_fen(pos, fen)) << fen;
        const move_test::snapshot_t before = move_test::take_snapshot(pos);
        const null_move_state_t saved = make_null_move(pos);
        EXPECT_EQ(pos.side, 1 - before.side) << fen;
        EXPECT_EQ(pos.xside, before.side) << fen;
        EXPECT_EQ(pos.ep, 0) << fen;
        EXPECT_EQ(pos.fifty, 0) << fen;
        EXPECT_EQ(pos.castle, before.castle) << fen;
        EXPECT_EQ(pos.ply, before.ply + 1) << fen;
        EXPECT_EQ(pos.hist_count, before.hist_count) << fen;
        EXPECT_EQ(pos.hash_key, move_test::fresh_key(pos)) << fen;
        undo_null_move(pos, saved);
        EXPECT_EQ(move_test::snapshot_diff(before, move_test::take_snapshot(pos)), "") << fen;
    }
}

TEST_F(MakeUndo, HistoryLimit) {
    ASSERT_TRUE(board_from_fen(pos, START_FEN));
    const char *const shuffle[4] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    for (int i = 0; i < HIST_SIZE; ++i) ASSERT_TRUE(play(pos, shuffle[i % 4])) << i;
    EXPECT_EQ(pos.hist_count, HIST_SIZE);
    EXPECT_EQ(pos.move_number, 1 + HIST_SIZE / 2);
    const snapshot_t full = take_snapshot(pos);
    const auto after_last = std::make_unique<position_t>(pos);
    const uint32_t m = find_move(pos, "e2e4");
    ASSERT_NE(m, 0u);
    EXPECT_FALSE(move_make(pos, m));
    EXPECT_EQ(snapshot_diff(full, take_snapshot(pos)), "");
    EXPECT_EQ(std::memcmp(after_last.get(), &pos, sizeof pos), 0);
    EXPECT_FALSE(make_if_legal(pos, m));
    ASSERT_TRUE(move_undo(pos));
    EXPECT_EQ(pos.hist_count, HIST_SIZE - 1);
    EXPECT_TRUE(play(pos, "f6g8"));
    EXPECT_TRUE(board_is_consistent(pos));
}

}  // namespace
