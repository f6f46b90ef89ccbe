// The position as an object: positions side by side that do not touch each
// other, and each counting the perft suite.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "book/book.h"
#include "frontend/game_result.h"
#include "move_test_support.h"
#include "moves/evasion.h"
#include "moves/makemove.h"
#include "moves/movegen.h"
#include "moves/perft.h"
#include "moves/san.h"
#include "position/attack.h"
#include "position_fixture.h"
#include "search/see.h"

namespace {

constexpr const char *KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
constexpr const char *ENDGAME = "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1";

// Plays every legal move of pos to the given depth and takes it back,
// checking the record after each make and undo.
void walk(position_t &pos, int depth) {
    if (depth == 0) return;
    move_t list[MAX_MOVES];
    const int n = move_gen(pos, list);
    for (int i = 0; i < n; ++i) {
        if (!move_make(pos, move_word(list[i]))) continue;
        ASSERT_TRUE(board_is_consistent(pos)) << fen_of(pos);
        walk(pos, depth - 1);
        ASSERT_TRUE(move_undo(pos));
        ASSERT_TRUE(board_is_consistent(pos)) << fen_of(pos);
    }
}

// Three positions side by side: moves made and taken back on one leave the
// others exactly as they were, byte for byte.
TEST(PositionObject, MovesOnOnePositionLeaveTheOthersUntouched) {
    auto c = position_of(ENDGAME);
    const std::string c_fen = fen_of(*c);
    const move_test::snapshot_t c_before = move_test::take_snapshot(*c);

    auto a = position_of(START_FEN);
    auto b = position_of(KIWIPETE);
    auto b_copy = std::make_unique<position_t>(*b);

    walk(*a, 3);
    EXPECT_EQ(fen_of(*a), START_FEN);
    EXPECT_EQ(a->hist_count, 0);
    EXPECT_EQ(std::memcmp(b.get(), b_copy.get(), sizeof(position_t)), 0);
    EXPECT_EQ(move_test::snapshot_diff(c_before, move_test::take_snapshot(*c)), "");
    EXPECT_EQ(fen_of(*c), c_fen);

    // A move left made on one position is that position's alone.
    move_t list[MAX_MOVES];
    ASSERT_GT(move_gen(*b, list), 0);
    ASSERT_TRUE(make_if_legal(*b, move_word(list[0])));
    EXPECT_EQ(b->hist_count, 1);
    EXPECT_NE(b->hash_key, b_copy->hash_key);
    EXPECT_EQ(a->hist_count, 0);
    EXPECT_EQ(c->hist_count, 0);
    ASSERT_TRUE(move_undo(*b));
    EXPECT_EQ(fen_of(*b), KIWIPETE);
    EXPECT_FALSE(move_undo(*b));

    // A refused FEN keeps the position whole; a good one replaces it.
    EXPECT_FALSE(board_from_fen(*a, "8/8/8/8/8/8/8/8 w - - 0 1"));
    EXPECT_EQ(fen_of(*a), START_FEN);
    EXPECT_TRUE(board_from_fen(*a, ENDGAME));
    EXPECT_EQ(fen_of(*a), ENDGAME);
    EXPECT_EQ(fen_of(*c), c_fen);
}

// The null move and the check test on a position of its own.
TEST(PositionObject, NullMoveAndCheckTestOnTheirOwnPosition) {
    auto start = position_of(START_FEN);
    auto pos = position_of("4k3/8/8/8/8/8/4r3/4K3 w - - 0 1");
    EXPECT_TRUE(in_check(*pos));
    EXPECT_FALSE(in_check(*start));
    const uint64_t key = pos->hash_key;
    const uint64_t expected = key_after_null(*pos);
    const null_move_state_t saved = make_null_move(*pos);
    EXPECT_EQ(pos->hash_key, expected);
    EXPECT_EQ(pos->side, BLACK);
    undo_null_move(*pos, saved);
    EXPECT_EQ(pos->hash_key, key);
    EXPECT_EQ(start->side, WHITE);
    EXPECT_EQ(fen_of(*pos), "4k3/8/8/8/8/8/4r3/4K3 w - - 0 1");
}

// Each check note answers only for the position it was taken of, whoever
// keeps it.
TEST(PositionObject, CheckNotesBelongToTheirKeepers) {
    auto checked = position_of("4k3/8/8/8/8/8/4r3/4K3 w - - 0 1");
    auto quiet = position_of("4k3/8/8/8/8/8/3r4/4K3 w - - 0 1");
    check_note_t note_a{}, note_b{};
    EXPECT_TRUE(in_check_noting(*checked, note_a));
    EXPECT_FALSE(in_check_noting(*quiet, note_b));
    EXPECT_TRUE(in_check_noted(*checked, note_a));
    EXPECT_FALSE(in_check_noted(*quiet, note_a));
    EXPECT_TRUE(in_check_noted(*checked, note_b));
    EXPECT_EQ(note_a.key, checked->hash_key);
    EXPECT_EQ(note_b.key, quiet->hash_key);
}

// The perft counts of the quick suite, each position set up on an object of
// its own while another object stands in the middle of a game: the counts
// are the file's up to depth 3, both objects come back as they were, and
// neither count depends on the other object.
TEST(PositionObject, EachObjectCountsThePerftSuite) {
    std::ifstream in(std::string(QUOLL_TEST_DATA) + "/quick.epd");
    auto other = position_of(KIWIPETE);
    move_t list[MAX_MOVES];
    ASSERT_GT(move_gen(*other, list), 0);
    ASSERT_TRUE(make_if_legal(*other, move_word(list[0])));  // a game under way, its move still made
    const std::string other_fen = fen_of(*other);
    perft_table_t table, other_table;
    ASSERT_TRUE(table.allocate());
    ASSERT_TRUE(other_table.allocate());
    int checked = 0;
    for (std::string line; std::getline(in, line);) {
        const std::size_t semi = line.find(';');
        if (semi == std::string::npos) continue;
        std::string fen = line.substr(0, semi);
        while (!fen.empty() && fen.back() == ' ') fen.pop_back();
        SCOPED_TRACE(fen);
        auto pos = std::make_unique<position_t>();
        if (!board_from_fen(*pos, fen.c_str())) continue;  // the file holds one the reader refuses
        const uint64_t other_count = perft_count(*other, other_table, 2);
        for (std::size_t at = line.find(";D"); at != std::string::npos; at = line.find(";D", at + 1)) {
            const int depth = std::atoi(line.c_str() + at + 2);
            const uint64_t expected = std::strtoull(line.c_str() + line.find(' ', at) + 1, nullptr, 10);
            if (depth > 3) continue;
            EXPECT_EQ(perft_count(*pos, table, depth), expected) << "depth " << depth;
            ++checked;
        }
        EXPECT_EQ(fen_of(*pos), fen);
        EXPECT_EQ(pos->hist_count, 0);
        EXPECT_EQ(perft_count(*other, other_table, 2), other_count);
        EXPECT_EQ(fen_of(*other), other_fen);
    }
    EXPECT_GT(checked, 60);
}

}  // namespace
