// The position as an object: positions side by side that do not touch each
// other or the engine's global one, and every layer below the search giving
// the same answers on a position of its own as on the global position.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "book/book.h"
#include "eval/eval.h"
#include "eval/pawns.h"
#include "eval_support.h"
#include "frontend/game_result.h"
#include "move_test_support.h"
#include "moves/evasion.h"
#include "moves/makemove.h"
#include "moves/movegen.h"
#include "moves/perft.h"
#include "moves/san.h"
#include "position/attack.h"
#include "test_position.h"
#include "search/see.h"

namespace {

constexpr const char *KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
constexpr const char *ENDGAME = "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1";

// A position of its own, set up from a FEN; a position is too large for a
// test's stack frame to hold several.
std::unique_ptr<position_t> position_of(const char *fen) {
    auto pos = std::make_unique<position_t>();
    EXPECT_TRUE(board_from_fen(*pos, fen)) << fen;
    return pos;
}

std::string fen_of(position_t &pos) {
    char fen[256];
    board_to_fen(pos, fen);
    return fen;
}

std::vector<uint32_t> words_of(const move_t *list, int n) {
    std::vector<uint32_t> words;
    for (int i = 0; i < n; ++i) words.push_back(move_word(list[i]));
    return words;
}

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

// Two positions and the global one side by side: moves made and taken back
// on one leave the others exactly as they were, byte for byte.
TEST(PositionObject, MovesOnOnePositionLeaveTheOthersUntouched) {
    ASSERT_TRUE(board_from_fen(ENDGAME));
    const std::string global_fen = move_test::current_fen();
    const move_test::snapshot_t global_before = move_test::take_snapshot();

    auto a = position_of(START_FEN);
    auto b = position_of(KIWIPETE);
    auto b_copy = std::make_unique<position_t>(*b);

    walk(*a, 3);
    EXPECT_EQ(fen_of(*a), START_FEN);
    EXPECT_EQ(a->hist_count, 0);
    EXPECT_EQ(std::memcmp(b.get(), b_copy.get(), sizeof(position_t)), 0);
    EXPECT_EQ(move_test::snapshot_diff(global_before, move_test::take_snapshot()), "");
    EXPECT_EQ(move_test::current_fen(), global_fen);

    // A move left made on one position is that position's alone.
    move_t list[MAX_MOVES];
    ASSERT_GT(move_gen(*b, list), 0);
    ASSERT_TRUE(make_if_legal(*b, move_word(list[0])));
    EXPECT_EQ(b->hist_count, 1);
    EXPECT_NE(b->hash_key, b_copy->hash_key);
    EXPECT_EQ(a->hist_count, 0);
    EXPECT_EQ(board_.hist_count, 0);
    ASSERT_TRUE(move_undo(*b));
    EXPECT_EQ(fen_of(*b), KIWIPETE);
    EXPECT_FALSE(move_undo(*b));

    // A refused FEN keeps the position whole; a good one replaces it.
    EXPECT_FALSE(board_from_fen(*a, "8/8/8/8/8/8/8/8 w - - 0 1"));
    EXPECT_EQ(fen_of(*a), START_FEN);
    EXPECT_TRUE(board_from_fen(*a, ENDGAME));
    EXPECT_EQ(fen_of(*a), ENDGAME);
    EXPECT_EQ(move_test::current_fen(), global_fen);
}

// The null move and the check test on a position of its own.
TEST(PositionObject, NullMoveAndCheckTestOnTheirOwnPosition) {
    ASSERT_TRUE(board_from_fen(START_FEN));
    auto pos = position_of("4k3/8/8/8/8/8/4r3/4K3 w - - 0 1");
    EXPECT_TRUE(in_check(*pos));
    EXPECT_FALSE(in_check());
    const uint64_t key = pos->hash_key;
    const uint64_t expected = key_after_null(*pos);
    const null_move_state_t saved = make_null_move(*pos);
    EXPECT_EQ(pos->hash_key, expected);
    EXPECT_EQ(pos->side, BLACK);
    undo_null_move(*pos, saved);
    EXPECT_EQ(pos->hash_key, key);
    EXPECT_EQ(board_.side, WHITE);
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

// Random games played on the global position and on a position of its own
// in step: at every ply generation, evaluation (with a pawn table of its own),
// exchange values, notation, the book key and the game result agree.
TEST(PositionObject, AgreesWithTheGlobalPositionAlongRandomGames) {
    eval_support::use_pawn_table();
    pawn_table_t own_table;
    ASSERT_TRUE(pawn_table_init(own_table));
    eval_support::rng_t rng{0xC0FFEE1234567ULL};
    auto pos = std::make_unique<position_t>();
    int plies = 0;
    for (const std::string &fen : eval_support::quick_epd_fens()) {
        if (!board_from_fen(fen.c_str())) continue;  // the file holds one the reader refuses
        ASSERT_TRUE(board_from_fen(*pos, fen.c_str()));
        for (int ply = 0; ply < 60; ++ply, ++plies) {
            SCOPED_TRACE(move_test::current_fen());
            ASSERT_EQ(fen_of(*pos), move_test::current_fen());
            ASSERT_EQ(pos->hash_key, board_.hash_key);
            ASSERT_EQ(pos->pawn_key, board_.pawn_key);

            move_t mine[MAX_MOVES], theirs[MAX_MOVES];
            const int n = move_gen(*pos, mine);
            ASSERT_EQ(words_of(mine, n), words_of(theirs, move_gen(theirs)));
            ASSERT_EQ(words_of(mine, move_gen_captures(*pos, mine)), words_of(theirs, move_gen_captures(theirs)));
            ASSERT_EQ(in_check(*pos), in_check());
            if (in_check(*pos)) {
                ASSERT_EQ(words_of(mine, move_gen_evasions(*pos, mine)), words_of(theirs, move_gen_evasions(theirs)));
            }

            ASSERT_EQ(static_eval(*pos, own_table), static_eval());
            ASSERT_EQ(static_eval(*pos, own_table), static_eval());
            ASSERT_EQ(book_key(*pos), book_key());
            ASSERT_EQ(insufficient_material(*pos), insufficient_material());
            ASSERT_EQ(game_result(*pos), game_result());
            ASSERT_EQ(pinned_pieces(*pos), pinned_pieces());

            std::vector<uint32_t> legal;
            const int count = move_gen(*pos, mine);
            for (int i = 0; i < count; ++i) {
                const uint32_t word = move_word(mine[i]);
                ASSERT_EQ(see(*pos, word, 0), see(word, 0));
                ASSERT_EQ(key_after(*pos, mine[i]), key_after(mine[i]));
                // Both positions make and take back the same moves, which
                // keeps their piece lists, and so their move order, in step.
                const bool made = move_make(*pos, word);
                if (made) move_undo(*pos);
                ASSERT_EQ(move_make(word), made);
                if (!made) continue;
                move_undo();
                legal.push_back(word);
                char own_san[SAN_SIZE], global_san[SAN_SIZE];
                move_to_san(*pos, word, own_san);
                move_to_san(word, global_san);
                ASSERT_STREQ(own_san, global_san);
            }
            if (legal.empty()) break;
            const uint32_t move = legal[static_cast<std::size_t>(rng.below(static_cast<int>(legal.size())))];
            ASSERT_TRUE(move_make(*pos, move));
            ASSERT_TRUE(move_make(move));
        }
    }
    EXPECT_GT(plies, 500);
}

// Perft on positions of their own counts what the global position counts,
// and what the perft file holds.
TEST(PositionObject, PerftOnItsOwnPositionMatchesTheGlobalOne) {
    struct Case {
        const char *fen;
        uint64_t depth3;
    };
    const Case cases[] = {
        {START_FEN, 8902},
        {KIWIPETE, 97862},
        {ENDGAME, 2812},
        {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 9467},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fen);
        ASSERT_TRUE(board_from_fen(c.fen));
        perft_table_t global_table;
        ASSERT_TRUE(global_table.allocate());
        const uint64_t global_count = perft_count(board_, global_table, 3);

        // The global position holds another position meanwhile.
        ASSERT_TRUE(board_from_fen(START_FEN));
        auto pos = position_of(c.fen);
        perft_table_t table;
        ASSERT_TRUE(table.allocate());
        EXPECT_EQ(perft_count(*pos, table, 3), c.depth3);
        EXPECT_EQ(global_count, c.depth3);
        EXPECT_EQ(fen_of(*pos), c.fen);
        EXPECT_EQ(move_test::current_fen(), START_FEN);
    }
}

// Two pawn tables are two caches: a probe fills the one it is given only.
TEST(PositionObject, PawnTablesAreSeparate) {
    pawn_table_t first, second;
    ASSERT_TRUE(pawn_table_init(first));
    ASSERT_TRUE(pawn_table_init(second));
    auto pos = position_of(KIWIPETE);
    const pawn_entry_t *entry = pawn_probe(*pos, first);
    const std::size_t slot = pos->pawn_key & (PAWN_TABLE_ENTRIES - 1);
    EXPECT_EQ(entry, &first.entries[slot]);
    EXPECT_EQ(first.entries[slot].key, pos->pawn_key);
    EXPECT_NE(second.entries[slot].key, pos->pawn_key);
    EXPECT_EQ(static_eval(*pos, first), static_eval(*pos, second));
    EXPECT_EQ(std::memcmp(&first.entries[slot], &second.entries[slot], sizeof(pawn_entry_t)), 0);
}

}  // namespace
