// Move ordering scores and the pick-best selection step.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "moves/move.h"
#include <memory>

#include "position/position.h"
#include "search/ordering.h"
#include "search/searchinfo.h"
#include "search/worker.h"

namespace {

constexpr uint8_t CAP = MOVE_CAPTURE;
constexpr uint8_t PROMO = MOVE_PROMOTION;
constexpr uint8_t EP = MOVE_CAPTURE | MOVE_EP;

// One move scored on its own in one position. Scores uses every row, and
// CaptureScoringMatchesFullOrdering uses the captures and promotions that are not the hash move,
// so an expected value there binds both scoring functions.
struct OrderingCase {
    const char *name;
    const char *fen;
    move_t move;
    bool is_hash_move;
    int expected;
};

// The rows fit values of 100, 321, 325, 500 and 950 from pawn to queen. Pawn takes queen is 40000
// + 950 - 100 = 40850, knight takes bishop 30000 - 321 = 29679, and a queen promotion taking a
// rook 500000 + 950 + 500 = 501450. In the even exchange on d5 the captures run 100 - 500 + 500 -
// 100 = 0, and the score is 30000 - 500. The queen taking a defended pawn gets the bare result,
// 100 - 950 = -850. Castling falls short of 5000 by 1, 2, 4 or 8.
const OrderingCase ordering_cases[] = {
    {"hash move that captures", "4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1", {E4, D5, CAP, 0, 0}, true, 1000000},
    {"pawn takes queen", "4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1", {E4, D5, CAP, 0, 0}, false, 40850},
    {"hash move that promotes", "r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1", {B7, A8, CAP | PROMO, W_QUEEN, 0}, true,
     1000000},
    {"queen promotion taking a rook", "r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1", {B7, A8, CAP | PROMO, W_QUEEN, 0}, false,
     501450},
    {"black queen promotion taking a rook", "4k3/8/8/8/8/8/1p6/R3K3 b - - 0 1", {B2, A1, CAP | PROMO, B_QUEEN, 0},
     false, 501450},
    {"knight promotion", "r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1", {B7, B8, PROMO, W_KNIGHT, 0}, false, 500321},
    {"queen takes pawn defended by pawn", "4k3/8/4p3/3p4/8/8/8/3QK3 w - - 0 1", {D1, D5, CAP, 0, 0}, false, -850},
    {"queen takes undefended rook", "4k3/8/8/3r4/8/8/8/3QK3 w - - 0 1", {D1, D5, CAP, 0, 0}, false, 40500},
    {"rook takes pawn, exchange ends even", "3r2k1/8/8/3p3q/4P3/8/8/3R2K1 w - - 0 1", {D1, D5, CAP, 0, 0}, false,
     29500},
    {"pinned bishop takes pawn", "4k3/8/8/8/4r3/3p4/4B3/4K3 w - - 0 1", {E2, D3, CAP, 0, 0}, false, -30000},
    {"knight takes bishop", "4k3/8/8/3b4/8/4N3/8/4K3 w - - 0 1", {E3, D5, CAP, 0, 0}, false, 29679},
    {"bishop takes knight", "4k3/8/8/3n4/8/8/6B1/4K3 w - - 0 1", {G2, D5, CAP, 0, 0}, false, 29675},
    {"rook takes rook", "3rk3/8/8/8/8/8/8/3RK3 w - - 0 1", {D1, D8, CAP, 0, 0}, false, 29500},
    {"pawn takes pawn", "4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", {E4, D5, CAP, 0, 0}, false, 29900},
    // The king's ordering value is 0: every king capture looks winning.
    {"king takes defended bishop", "4k3/8/8/8/2n5/8/3b4/4K3 w - - 0 1", {E1, D2, CAP, 0, 0}, false, 40325},
    {"en passant", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", {E5, D6, EP, 0, 0}, false, 29900},
    {"white short castling", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", {E1, G1, MOVE_CASTLE | CASTLE_WK, 0, 0},
     false, 4999},
    {"white long castling", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", {E1, C1, MOVE_CASTLE | CASTLE_WQ, 0, 0},
     false, 4998},
    {"black short castling", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", {E8, G8, MOVE_CASTLE | CASTLE_BK, 0, 0},
     false, 4996},
    {"black long castling", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", {E8, C8, MOVE_CASTLE | CASTLE_BQ, 0, 0},
     false, 4992},
    {"hash move that castles", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", {E1, G1, MOVE_CASTLE | CASTLE_WK, 0, 0},
     true, 1000000},
    {"quiet move without history", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", {E1, D2, 0, 0, 0}, false, 0},
};

// A worker of its own, whose position and killers the cases set.
class Ordering : public ::testing::Test {
protected:
    void clear_search_state() { w.si.clear(); }

    std::unique_ptr<search_worker_t> owned = std::make_unique<search_worker_t>();
    search_worker_t &w = *owned;
    search_info_t &si = w.si;
    position_t &pos = w.pos;
};

TEST_F(Ordering, Scores) {
    clear_search_state();
    for (const OrderingCase &c : ordering_cases) {
        ASSERT_TRUE(board_from_fen(pos, c.fen)) << c.name;
        move_t m = c.move;
        ordering(w, &m, 1, c.is_hash_move ? move_word(m) : 0);
        EXPECT_EQ(m.score, c.expected) << c.name;
    }
}

TEST_F(Ordering, CaptureScoringMatchesFullOrdering) {
    // The quiescence search scores its captures and promotions exactly as
    // the full ordering does without a hash move.
    clear_search_state();
    for (const OrderingCase &c : ordering_cases) {
        if (c.is_hash_move || !(c.move.flags & (MOVE_CAPTURE | MOVE_PROMOTION))) continue;
        ASSERT_TRUE(board_from_fen(pos, c.fen)) << c.name;
        move_t m = c.move;
        ordering_captures(w, &m, 1);
        EXPECT_EQ(m.score, c.expected) << c.name;
    }
}

TEST_F(Ordering, KillersAndHistory) {
    ASSERT_TRUE(board_from_fen(pos, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"));
    const move_t first_killer{H1, H4, 0, 0, 0};
    const move_t second_killer{A1, A4, 0, 0, 0};
    const move_t castle{E1, G1, MOVE_CASTLE | CASTLE_WK, 0, 0};
    const move_t quiet{E1, F1, 0, 0, 0};
    const move_t capture{A1, A8, CAP, 0, 0};

    struct Case {
        const char *name;
        int ply;
        move_t move;
        uint32_t hash_move;
        int expected;
    };
    const Case cases[] = {
        {"first killer", 0, first_killer, 0, 20000},
        {"second killer", 0, second_killer, 0, 10000},
        {"killer that is the hash move", 0, first_killer, move_word(first_killer), 1000000},
        {"castling ignores its history", 0, castle, 0, 4999},
        {"quiet move scores its history", 0, quiet, 0, 777 / 12},
        {"a capture in a killer slot scores as a capture", 3, capture, 0, 29500},
        {"killers belong to their ply", 3, first_killer, 0, 500 / 12},
        {"killer at the deepest ply of the table", MAX_PLY - 1, quiet, 0, 10000},
        {"no killers beyond the table", MAX_PLY, quiet, 0, 777 / 12},
        {"no killers far beyond the table", MAX_PLY + 40, first_killer, 0, 500 / 12},
    };

    clear_search_state();
    si.stack[0].killers[0] = move_word(first_killer);
    si.stack[0].killers[1] = move_word(second_killer);
    si.stack[MAX_PLY - 1].killers[1] = move_word(quiet);
    for (ply_state_t &p : si.stack)
        if (p.killers[0] == 0) p.killers[0] = move_word(capture);  // a capture in a killer slot of every other ply
    si.history[H1][H4] = 500;
    si.history[A1][A4] = 500;
    si.history[E1][G1] = 300;
    si.history[E1][F1] = 777;

    for (const Case &c : cases) {
        pos.ply = c.ply;
        move_t m = c.move;
        ordering(w, &m, 1, c.hash_move);
        EXPECT_EQ(m.score, c.expected) << c.name;
    }
    pos.ply = 0;
}

// The root and the tree store their cutoff moves the same way: two quiet
// killers a ply, the newest first, no repeats, nothing beyond the table.
TEST_F(Ordering, StoreKillerKeepsTwoQuietCutoffMoves) {
    const uint32_t a = move_word({H1, H4, 0, 0, 0}), b = move_word({A1, A4, 0, 0, 0});
    const uint32_t capture = move_word({A1, A8, CAP, 0, 0});
    const uint32_t promotion = move_word({B7, B8, PROMO, W_QUEEN, 0});
    struct Step {
        const char *what;
        int ply;
        uint32_t move;
        uint32_t first, second;  // killers of the step's ply afterwards
    };
    const Step steps[] = {
        {"a first cutoff move", 0, a, a, 0},
        {"a second one moves the first down", 0, b, b, a},
        {"the first killer again changes nothing", 0, b, b, a},
        {"the second killer again comes first", 0, a, a, b},
        {"a capture is not kept", 0, capture, a, b},
        {"a promotion is not kept", 0, promotion, a, b},
        {"another ply has its own killers", 7, b, b, 0},
        {"the last ply of the table", MAX_PLY - 1, a, a, 0},
    };
    clear_search_state();
    for (const Step &s : steps) {
        pos.ply = s.ply;
        store_killer(w, s.move);
        EXPECT_EQ(si.stack[s.ply].killers[0], s.first) << s.what;
        EXPECT_EQ(si.stack[s.ply].killers[1], s.second) << s.what;
    }
    // Beyond the table nothing is written: not the records, not what follows them.
    ply_state_t rows[MAX_PLY];
    std::memcpy(rows, si.stack, sizeof rows);
    si.seldepth = 12345;  // the field after the records
    pos.ply = MAX_PLY;
    store_killer(w, b);
    EXPECT_EQ(std::memcmp(rows, si.stack, sizeof rows), 0);
    EXPECT_EQ(si.seldepth, 12345);
    pos.ply = 0;
}

TEST_F(Ordering, ScoresAWholeList) {
    // One pass over a list scores each move by its own rule and leaves the
    // order of the list alone.
    clear_search_state();
    ASSERT_TRUE(board_from_fen(pos, "3rk3/8/4p3/3p4/4P3/8/8/R2QK2R w K - 0 1"));
    move_t moves[] = {
        {D1, D5, CAP, 0, 0},  // queen takes defended pawn
        {E4, D5, CAP, 0, 0},  // pawn takes pawn
        {E1, G1, MOVE_CASTLE | CASTLE_WK, 0, 0},
        {A1, A5, 0, 0, 0},
        {H1, H5, 0, 0, 0},
    };
    si.history[A1][A5] = 40;
    si.stack[0].killers[1] = move_word(moves[4]);
    ordering(w, moves, 5, 0);
    const int expected[] = {-850, 29900, 4999, 40 / 12, 10000};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(moves[i].score, expected[i]) << "move " << i;
}

// The order in which pick_move hands out a list whose moves carry the given
// scores, as the moves' original positions.
std::vector<int> pick_order(const std::vector<int> &scores) {
    std::vector<move_t> moves;
    // The from field carries the index in the list instead of a square, which works for up to 256
    // scores.
    for (size_t i = 0; i < scores.size(); ++i)
        moves.push_back(move_t{static_cast<uint8_t>(i), 0, 0, 0, scores[i]});
    std::vector<int> order;
    const int count = static_cast<int>(moves.size());
    for (int i = 0; i < count; ++i) {
        // Each call settles slot i with the best move from i onwards, so the calls must run
        // upwards from 0. The returned reference has to be that slot: the chosen move is brought
        // there within the list.
        const move_t &m = pick_move(moves.data(), i, count);
        EXPECT_EQ(&m, &moves[i]);
        order.push_back(m.from);
    }
    return order;
}

TEST_F(Ordering, SelectionTakesTheEarliestBest) {
    struct Case {
        const char *name;
        std::vector<int> scores;
        std::vector<int> order;
    };
    const Case cases[] = {
        {"highest first, equal scores in list order", {5, 9, 9, -30000, 1}, {1, 2, 0, 4, 3}},
        {"nothing above the floor keeps the list order", {-30000, -30001, -30000}, {0, 1, 2}},
        {"hash move, capture, killer, losing capture", {-850, 10000, 1000000, 29900, 0}, {2, 3, 1, 4, 0}},
        {"single move", {-30000}, {0}},
    };
    for (const Case &c : cases) EXPECT_EQ(pick_order(c.scores), c.order) << c.name;
}

TEST(ContinuationKey, OneKeyForEachPieceAndSquare) {
    // Every piece code on every square has a key of its own within the
    // tables, none of them the key of no move.
    std::vector<int> owner(CONT_KEYS, -1);
    for (const int piece : {W_PAWN, W_KNIGHT, W_BISHOP, W_ROOK, W_QUEEN, W_KING, B_PAWN, B_KNIGHT, B_BISHOP, B_ROOK,
                            B_QUEEN, B_KING})
        for (int i = 0; i < 64; ++i) {
            const int sq = rsu[i];
            const int key = cont_key(piece, sq);
            ASSERT_GT(key, CONT_NONE) << piece << " on " << sq;
            ASSERT_LT(key, CONT_KEYS) << piece << " on " << sq;
            EXPECT_EQ(owner[key], -1) << piece << " on " << sq << " shares its key";
            owner[key] = piece * 128 + sq;
        }

    // A move's key is that of the piece standing on its destination afterwards.
    struct Case {
        const char *name;
        const char *fen;
        move_t move;
        int piece, sq;
    };
    const Case cases[] = {
        {"pawn push", START_FEN, {E2, E4, 0, 0, 0}, W_PAWN, E4},
        {"black knight", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", {G8, F6, 0, 0, 0}, B_KNIGHT, F6},
        {"knight promotion", "r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1", {B7, B8, PROMO, W_KNIGHT, 0}, W_KNIGHT, B8},
        {"black queen promotion taking a rook", "4k3/8/8/8/8/8/1p6/R3K3 b - - 0 1", {B2, A1, CAP | PROMO, B_QUEEN, 0},
         B_QUEEN, A1},
        {"castling is the king's move", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", {E1, G1, MOVE_CASTLE | CASTLE_WK, 0, 0},
         W_KING, G1},
        {"corner to corner", "7k/8/8/8/8/8/8/R3K3 w - - 0 1", {A1, A8, 0, 0, 0}, W_ROOK, A8},
    };
    const std::unique_ptr<search_worker_t> w = std::make_unique<search_worker_t>();
    for (const Case &c : cases) {
        ASSERT_TRUE(board_from_fen(w->pos, c.fen)) << c.name;
        EXPECT_EQ(cont_key_of(w->pos, c.move), cont_key(c.piece, c.sq)) << c.name;
    }
}

TEST(HistoryUpdate, SixteenBitEntriesStayWithinTheBound) {
    // Repeated bonuses approach the bound from either side and never pass it.
    for (const int bonus : {HISTORY_BONUS_MAX, 1, 32, 997}) {
        int16_t up = 0, down = 0;
        for (int i = 0; i < 20000; ++i) {
            history_update(up, bonus);
            history_update(down, -bonus);
            ASSERT_LE(up, HISTORY_MAX) << bonus;
            ASSERT_GE(down, -HISTORY_MAX) << bonus;
        }
        if (bonus >= 32) {
            EXPECT_GT(up, HISTORY_MAX * 9 / 10) << bonus;
        }
        EXPECT_EQ(down, -up) << bonus;
    }
}

// The entries of a continuation table that are not 0.
int nonzero_entries(const int16_t (&table)[CONT_KEYS][CONT_KEYS]) {
    int n = 0;
    for (const auto &row : table)
        for (const int16_t v : row) n += v != 0;
    return n;
}

TEST_F(Ordering, QuietCutRewardsItsContinuationsOnly) {
    // A quiet cut at ply 6, the opponent's move before it a rook to a5 and
    // the side's own before that a rook to h3: the cut move and the quiet
    // moves tried before it change the entries of exactly those two moves,
    // and are read back there and nowhere else.
    clear_search_state();
    ASSERT_TRUE(board_from_fen(pos, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"));
    const int before1 = cont_key(B_ROOK, A5), before2 = cont_key(W_ROOK, H3);
    const move_t cut{H1, H4, 0, 0, 0};
    const move_t tried_rook{A1, A4, 0, 0, 0}, tried_king{E1, F1, 0, 0, 0};
    const uint16_t tried[] = {A1 | A4 << 8, E1 | F1 << 8};
    constexpr int depth = 12 * 4;  // a bonus of HISTORY_BONUS_MAX
    si.stack[5].moved = before1;
    si.stack[4].moved = before2;
    pos.ply = 6;
    reward_quiet_cut(w, move_word(cut), tried, 2, depth);

    const int b = HISTORY_BONUS_MAX;
    EXPECT_EQ(si.stack[6].killers[0], move_word(cut));
    EXPECT_EQ(si.counter[before1], move_word(cut));
    EXPECT_EQ(si.history[H1][H4], b);
    EXPECT_EQ(si.history[A1][A4], -b);
    for (const auto *table : {&si.cont1[before1], &si.cont2[before2]}) {
        EXPECT_EQ((*table)[cont_key(W_ROOK, H4)], b);
        EXPECT_EQ((*table)[cont_key(W_ROOK, A4)], -b);
        EXPECT_EQ((*table)[cont_key(W_KING, F1)], -b);
    }
    EXPECT_EQ(nonzero_entries(si.cont1), 3);
    EXPECT_EQ(nonzero_entries(si.cont2), 3);
    int counters = 0;
    for (const uint32_t m : si.counter) counters += m != 0;
    EXPECT_EQ(counters, 1);

    // Read back at ply 9 (other killers), by the moves of plies 8 and 7.
    struct Case {
        const char *name;
        int key1, key2;  // the moves one and two plies before
        move_t move;
        int expected;
    };
    const int none = CONT_NONE;
    const Case cases[] = {
        {"the cut move is the counter move", before1, before2, cut, 7000},
        {"a tried move, both continuations", before1, before2, tried_rook, -3 * b / 12},
        {"a tried king move, both continuations", before1, before2, tried_king, -3 * b / 12},
        {"another piece to the same square before", cont_key(B_BISHOP, A5), before2, tried_rook, -2 * b / 12},
        {"the same piece to another square before", cont_key(B_ROOK, A6), before2, tried_rook, -2 * b / 12},
        {"another move two plies before", before1, cont_key(W_ROOK, H2), tried_rook, -2 * b / 12},
        {"the two moves before swapped", before2, before1, tried_rook, -b / 12},
        {"after the null move", none, before2, tried_rook, -2 * b / 12},
        {"no moves before", none, none, tried_rook, -b / 12},
        {"no counter move after another move", cont_key(B_ROOK, A6), before2, cut, 2 * b / 12},
    };
    pos.ply = 9;
    for (const Case &c : cases) {
        si.stack[8].moved = c.key1;
        si.stack[7].moved = c.key2;
        move_t m = c.move;
        ordering(w, &m, 1, 0);
        EXPECT_EQ(m.score, c.expected) << c.name;
    }

    // A cut right below the root, or after the null move, leaves the
    // continuation tables and the counter moves alone.
    clear_search_state();
    for (const int ply : {0, 1}) {
        pos.ply = ply;
        si.stack[0].moved = CONT_NONE;
        reward_quiet_cut(w, move_word(cut), tried, 2, depth);
    }
    EXPECT_EQ(si.history[H1][H4], b + (b - b * b / HISTORY_MAX));
    EXPECT_EQ(nonzero_entries(si.cont1), 0);
    EXPECT_EQ(nonzero_entries(si.cont2), 0);
    EXPECT_EQ(si.counter[CONT_NONE], 0u);
    pos.ply = 0;
}

}  // namespace
