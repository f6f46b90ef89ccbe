// The search: mates found at their true distance, draws by repetition and
// the fifty-move rule, the position left as it was found, the limits of the
// undo history and the killer table, and the root's moves, their order and
// their lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "move_test_support.h"
#include "search_fixture.h"
#include "frontend/uci.h"
#include "moves/evasion.h"
#include "moves/makemove.h"
#include "moves/movegen.h"
#include "position/attack.h"
#include "position/position.h"
#include "search/checkup.h"
#include "search/bench.h"
#include "search/qsearch.h"
#include "search/report.h"
#include "search/root.h"
#include "search/search.h"
#include "search/searchinfo.h"
#include "search/think.h"
#include "search/tt.h"

namespace {

using move_test::legal_moves;
using move_test::text_of;

using SearchTest = QuietSearchTest;

constexpr uint32_t mv(int from, int to) { return uint32_t(from) | uint32_t(to) << 8; }

// Exhaustive proof search: can the side to move force mate within n moves?
bool forces_mate(position_t &pos, int n);

bool every_reply_loses(position_t &pos, int n) {
    const std::vector<uint32_t> replies = legal_moves(pos);
    if (replies.empty()) return in_check(pos);
    if (n == 1) return false;
    for (uint32_t r : replies) {
        move_make(pos, r);
        const bool lost = forces_mate(pos, n - 1);
        move_undo(pos);
        if (!lost) return false;
    }
    return true;
}

bool forces_mate(position_t &pos, int n) {
    for (uint32_t m : legal_moves(pos)) {
        move_make(pos, m);
        const bool mates = every_reply_loses(pos, n);
        move_undo(pos);
        if (mates) return true;
    }
    return false;
}

int shortest_mate(position_t &pos, int most) {
    for (int n = 1; n <= most; ++n)
        if (forces_mate(pos, n)) return n;
    return 0;
}

std::vector<std::vector<int>> all_lists(const position_t &pos) {
    std::vector<std::vector<int>> lists;
    for (int code = 1; code < 15; ++code) {
        std::vector<int> squares;
        for (int sq : pos.pieces_of(code)) squares.push_back(sq);
        std::sort(squares.begin(), squares.end());
        lists.push_back(squares);
    }
    return lists;
}

TEST_F(SearchTest, FindsMatesAtTheirTrueDistance) {
    struct Case {
        const char *fen;
        int moves;
    };
    const Case cases[] = {
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 1},
        {"k7/8/1K6/8/8/8/8/7R w - - 0 1", 1},
        {"k7/8/2K5/8/8/8/8/7R w - - 0 1", 2},
        {"2k5/8/2K5/8/8/8/8/7R b - - 0 1", 0},
        {"8/8/8/8/8/1k6/7q/K7 b - - 0 1", 1},
        {"1k6/8/2K5/8/8/8/8/7R w - - 0 1", 2},
        {"3k4/8/3K4/8/8/8/8/R7 w - - 0 1", 1},
        {"4k3/8/3K4/8/8/8/8/R7 w - - 0 1", 2},
        {"5k2/8/4K3/8/8/8/8/R7 w - - 0 1", 2},
        {"k7/8/8/2K5/8/8/8/1R6 w - - 0 1", 3},
        {"8/8/8/4k3/8/8/8/R3K3 w - - 0 1", 0},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(board_from_fen(pos, c.fen)) << c.fen;
        const int proven = shortest_mate(pos, 3);
        if (c.moves != 0) {
            ASSERT_EQ(proven, c.moves) << "fixture " << c.fen;
        }
        if (proven == 0) continue;
        fresh();
        think_iterations(w, 2 * proven + 6);
        // The root's best move leads into the mate found by the proof search.
        const uint32_t best = move_word(w.si.best_move);
        ASSERT_TRUE(make_if_legal(pos, best)) << c.fen;
        EXPECT_TRUE(every_reply_loses(pos, proven)) << c.fen;
        move_undo(pos);
        // And the score says how far away it is.
        fresh();
        int v = 0;
        for (int i = 1; i <= 2 * proven + 6; ++i) v = search_root(w, -INF_SCORE, INF_SCORE, ONE_PLY * i);
        EXPECT_EQ(v, MATE_SCORE + 1 - 2 * proven) << c.fen;
    }
}

TEST_F(SearchTest, RepetitionBelowTheRootIsADraw) {
    ASSERT_TRUE(board_from_fen(pos, "4k3/8/8/8/8/8/8/QQQ1K3 w - - 0 1"));
    // Kings out and back: the position repeats.
    for (uint32_t m : {mv(E1, D2), mv(E8, D8), mv(D2, E1), mv(D8, E8)}) ASSERT_TRUE(make_if_legal(pos, m));
    const uint64_t key = pos.hash_key;
    pos.ply = 1;  // as if below the root
    EXPECT_EQ(search(w, -INF_SCORE, INF_SCORE, 4 * ONE_PLY, 1), 0);
    EXPECT_EQ(pos.hash_key, key);
    // Without the repetition white, three queens up, is winning.
    ASSERT_TRUE(board_from_fen(pos, "4k3/8/8/8/8/8/8/QQQ1K3 w - - 0 1"));
    pos.ply = 1;
    EXPECT_GT(search(w, -INF_SCORE, INF_SCORE, 4 * ONE_PLY, 1), 2000);
}

TEST_F(SearchTest, FiftyMoveRuleBelowTheRoot) {
    // A clock of 100 scores 0 before anything is searched.
    ASSERT_TRUE(board_from_fen(pos, "4k3/8/8/8/8/8/8/QQQ1K3 w - - 100 80"));
    pos.ply = 1;
    w.si.nodes = 1;
    EXPECT_EQ(search(w, -INF_SCORE, INF_SCORE, 4 * ONE_PLY, 1), 0);
    EXPECT_EQ(w.si.nodes, 1u);
    // With the clock at 99 a quiet move ends the game drawn, but a capture resets it.
    ASSERT_TRUE(board_from_fen(pos, "4k3/8/8/8/8/8/8/QQQ1K3 w - - 99 80"));
    pos.ply = 1;
    EXPECT_EQ(search(w, -INF_SCORE, INF_SCORE, 4 * ONE_PLY, 1), 0);
    ASSERT_TRUE(board_from_fen(pos, "4k3/8/8/8/8/2n5/8/QQQ1K3 w - - 99 80"));
    pos.ply = 1;
    EXPECT_GT(search(w, -INF_SCORE, INF_SCORE, 4 * ONE_PLY, 1), 2000);
}

TEST_F(SearchTest, MateOnTheHundredthHalfMoveIsAMate) {
    // Below the root with the clock at 100: a side in check without a legal
    // move is mated; any other position is a draw.
    struct Case {
        const char *fen;
        int score;
    };
    const Case cases[] = {
        {"4R1k1/5ppp/8/8/8/8/5PPP/6K1 b - - 100 80", 1 - MATE_SCORE},  // back-rank mate
        {"4R1k1/5p1p/8/8/8/8/5PPP/6K1 b - - 100 80", 0},              // check, but g7 is free
        {"k7/2Q5/1K6/8/8/8/8/8 b - - 100 80", 0},                     // stalemate
        {"4k3/8/8/8/8/8/8/QQQ1K3 w - - 100 80", 0},                   // a won position, drawn
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(board_from_fen(pos, c.fen)) << c.fen;
        pos.ply = 1;
        EXPECT_EQ(search(w, -INF_SCORE, INF_SCORE, 4 * ONE_PLY, 1), c.score) << c.fen;
    }
    // So at 99 the mate is played, not a quiet move that ends the game drawn.
    ASSERT_TRUE(board_from_fen(pos, "6k1/5ppp/8/8/8/8/5PPP/4R1K1 w - - 99 80"));
    think_iterations(w, 6);
    EXPECT_EQ(move_word(w.si.best_move) & 0xFFFF, mv(E1, E8));
}

TEST_F(SearchTest, LeavesThePositionAsItFoundIt) {
    for (int i = 0; i < bench_position_count; i += 3) {
        ASSERT_TRUE(board_from_fen(pos, bench_positions[i]));
        const std::string fen = fen_of(pos);
        const uint64_t key = pos.hash_key, pawn_key = pos.pawn_key;
        const auto lists = all_lists(pos);
        tt.clear();
        think_iterations(w, 5);
        EXPECT_EQ(fen_of(pos), fen);
        EXPECT_EQ(pos.hash_key, key);
        EXPECT_EQ(pos.pawn_key, pawn_key);
        EXPECT_EQ(all_lists(pos), lists);
        EXPECT_EQ(pos.hist_count, 0);
        EXPECT_TRUE(board_is_consistent(pos));
        // The move chosen is legal here.
        const auto legal = legal_moves(pos);
        EXPECT_NE(std::find(legal.begin(), legal.end(), move_word(w.si.best_move)), legal.end()) << fen;
    }
}

TEST_F(SearchTest, FullUndoHistoryIsSearchedAsLeaves) {
    // Shuffle the kings until the history is almost full, then search.
    ASSERT_TRUE(board_from_fen(pos, "4k3/8/8/8/8/8/8/R3K3 w - - 0 1"));
    const uint32_t shuffle[4] = {mv(E1, D2), mv(E8, D8), mv(D2, E1), mv(D8, E8)};
    for (int i = 0; pos.hist_count < HIST_SIZE - 3; ++i) ASSERT_TRUE(make_if_legal(pos, shuffle[i % 4])) << i;
    pos.fifty = 0;  // keep the fifty-move rule out of it
    const std::string fen = fen_of(pos);
    const int count = pos.hist_count;
    think_iterations(w, 6);
    EXPECT_EQ(pos.hist_count, count);
    EXPECT_EQ(fen_of(pos), fen);
    const auto legal = legal_moves(pos);
    EXPECT_NE(std::find(legal.begin(), legal.end(), move_word(w.si.best_move)), legal.end());
}

TEST_F(SearchTest, DeepPliesLeaveTheKillerTableAlone) {
    // A search whose root sits far from ply 0 must not index killers past
    // their 256 plies.
    ASSERT_TRUE(board_from_fen(pos, "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3"));
    pos.ply = MAX_PLY + 10;
    const int v = search(w, -INF_SCORE, INF_SCORE, 5 * ONE_PLY, 1);
    EXPECT_GT(v, -500);
    EXPECT_LT(v, 500);
    EXPECT_EQ(pos.ply, MAX_PLY + 10);
}

TEST_F(SearchTest, BenchPositionsAreReadable) {
    for (int i = 0; i < bench_position_count; ++i) EXPECT_TRUE(board_from_fen(pos, bench_positions[i])) << bench_positions[i];
    EXPECT_GE(bench_position_count, 40);
}

TEST_F(SearchTest, BenchIsReproducible) {
    const bench_result_t a = bench_run(w, tt, options, 4);
    const bench_result_t b = bench_run(w, tt, options, 4);
    EXPECT_GT(a.nodes, 0u);
    EXPECT_EQ(a.nodes, b.nodes);
}

TEST_F(SearchTest, QuiescenceStandsPatAtOrAboveBeta) {
    ASSERT_TRUE(board_from_fen(pos, "4k3/8/8/8/8/8/8/QQQ1K3 w - - 0 1"));
    const uint64_t nodes = w.si.nodes;
    const int v = qsearch(w, -100, 100);
    EXPECT_GE(v, 100);
    EXPECT_EQ(w.si.nodes, nodes + 1);  // no capture was searched
}

TEST_F(SearchTest, TheClockIsLookedAtFromTheFirstNodes) {
    // An empty clock stops the search at its first look, which comes with
    // the first node however fast the machine: the answer is there at once.
    // The look used to come first after 8192 nodes, whatever the clock.
    ASSERT_TRUE(board_from_fen(pos, "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4"));
    for (const char *go : {"go wtime 1 btime 1", "go wtime 0 btime 5000 winc 0", "go wtime 1 btime 1 movestogo 1"}) {
        limits = uci_go_limits(go, pos, 50, 30000);
        ASSERT_FALSE(limits.infinite) << go;
        ASSERT_EQ(limits.max_time, 0) << go;
        ASSERT_EQ(limits.max_time_sub_us, 0) << go;
        bind();
        const uint64_t nodes = think_iterations(w, 50);
        EXPECT_LT(nodes, 100u) << go;
        EXPECT_TRUE(stopped(w)) << go;
    }
}

TEST(Checkup, LooksComeCloserAsTheHardLimitNears) {
    // At a speed of 3 calls a microsecond: about a millisecond apart with
    // time to spare, then an eighth of the time left, never fewer than a few
    // calls; a search without a clock limit looks every millisecond.
    struct Case {
        int64_t left_us;
        int32_t low, high;
    };
    const Case cases[] = {
        {10000000, 2900, 3100}, {8000, 2900, 3100}, {4000, 1400, 1600}, {800, 290, 310}, {80, 50, 70}, {0, 16, 70},
    };
    for (const Case &c : cases) {
        const int32_t interval = checkup_interval(3000000, 1000000, c.left_us);
        EXPECT_GE(interval, c.low) << c.left_us;
        EXPECT_LE(interval, c.high) << c.left_us;
    }
    // A slow build (sanitizers) looks after fewer calls for the same time.
    EXPECT_LT(checkup_interval(30000, 1000000, 8000), 40);
    // Before the speed is known the looks come close together.
    EXPECT_LE(checkup_interval(0, 0, 10000000), 64);
}

// Plays the line from the current position, each move checked legal, and
// takes it back; the number of moves that were legal in turn.
int legal_prefix(position_t &pos, const uint32_t *pv, int n) {
    int made = 0;
    while (made < n && make_if_legal(pos, pv[made])) ++made;
    for (int i = 0; i < made; ++i) move_undo(pos);
    return made;
}

TEST_F(SearchTest, VariationsAreCollectedInFull) {
    // The search collects the variation of each root line as it goes, so
    // that a line is as long as the iteration is deep (before, a silent
    // search kept the move alone, and a shown one read what the table still
    // had). Without a table nothing else can give the moves, and every line
    // must be whole. With one, a node of the line whose window a table bound
    // narrowed takes its value from the table and ends the line there, and
    // the table's walk may end before the depth.
    const char *const fens[] = {
        "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    };
    constexpr int DEPTH = 7;
    for (const bool table : {false, true}) {
        if (table) ASSERT_TRUE(tt.resize(16));
        else tt.release();
        for (int multipv : {1, 3}) {
            for (const char *fen : fens) {
                SCOPED_TRACE(std::string(fen) + " MultiPV " + std::to_string(multipv) + (table ? "" : " without a table"));
                ASSERT_TRUE(board_from_fen(pos, fen));
                fresh();
                options.multipv = multipv;
                think_iterations(w, DEPTH);
                ASSERT_EQ(w.si.line_count, multipv);
                for (int k = 0; k < w.si.line_count; ++k) {
                    const root_line_t &line = w.si.lines[k];
                    EXPECT_EQ(line.pv[0], line.move);
                    EXPECT_GE(line.pv_length, table ? 2 : DEPTH) << "line " << k + 1;
                    EXPECT_EQ(legal_prefix(pos, line.pv, line.pv_length), line.pv_length) << "line " << k + 1;
                }
                EXPECT_EQ(w.si.lines[0].move, move_word(w.si.best_move));
            }
        }
    }
}

TEST_F(SearchTest, ThePonderMoveComesFromTheVariation) {
    // The reply offered for pondering is the second move of the answer's
    // variation; it was looked up in the table, which may have lost it.
    // Searched without a table, only the variation can give it.
    tt.release();
    options.nodes_per_iteration = false;
    ASSERT_TRUE(board_from_fen(pos, "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4"));
    for (int multipv : {1, 3}) {
        options.multipv = multipv;
        limits = uci_go_limits("go depth 6", pos, 50, 30000);
        bind();
        const search_answer_t answer = think(w);
        const root_line_t &line = w.si.lines[0];
        ASSERT_GE(line.pv_length, 2) << multipv;
        EXPECT_EQ(answer.best, line.pv[0]) << multipv;
        EXPECT_EQ(ponder_move(w, *answer.answering, answer.best), line.pv[1]) << multipv;
    }
}

// What the root tells its reporter, in order: each move it names and each
// new best move (its first move and bound).
class RootRecorder : public search_reporter_t {
public:
    struct event_t {
        bool named;       // on_currmove, else on_new_best
        std::string move;
        int number;       // of the move named
        bound_t bound;    // of the new best move
    };
    std::vector<event_t> events;

    void on_new_best(const search_progress_t &, int, int, bound_t bound, const uint32_t *pv, int length, bool) override {
        events.push_back({false, length > 0 ? text_of(pv[0]) : "", 0, bound});
    }
    void on_lines(const search_progress_t &, int, const root_line_t *, int) override {}
    void on_currmove(const search_progress_t &, uint32_t move, int number) override {
        events.push_back({true, text_of(move), number, bound_t::exact});
    }
    void on_info(const char *) override {}
};

// The legal moves of pos whose text is among texts, as move words.
std::vector<uint32_t> words_of(position_t &pos, const std::vector<std::string> &texts) {
    std::vector<uint32_t> words;
    for (const uint32_t m : legal_moves(pos))
        if (std::find(texts.begin(), texts.end(), text_of(m)) != texts.end()) words.push_back(m);
    return words;
}

TEST_F(SearchTest, TheRootSearchesEachMoveItMayOnceTheBestFirst) {
    // Searched with the full window, the root names every move go
    // searchmoves allows once, numbered from 1, the last best move first,
    // and never takes a table hit for its score: the table holds the
    // root's own deeper result, and still every iteration searches and
    // reports its moves. A root without moves names none and scores mate
    // or stalemate.
    struct Case {
        const char *fen;
        std::vector<std::string> searchmoves;  // empty: every move
        int score;                              // for a root without moves
    };
    const Case cases[] = {
        {"r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4", {}, 0},
        {"r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4", {"a2a3", "c4f7", "e1g1"}, 0},
        {"4k3/8/8/8/1b6/8/8/R3K2R w KQ - 0 1", {}, 0},  // in check: the evasions
        {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", {}, -MATE_SCORE},
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", {}, 0},
    };
    RootRecorder recorder;
    options.reporter = &recorder;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fen + std::string(c.searchmoves.empty() ? "" : " with searchmoves"));
        ASSERT_TRUE(board_from_fen(pos, c.fen));
        fresh();
        const std::vector<uint32_t> allowed = words_of(pos, c.searchmoves);
        limits.searchmove_count = static_cast<int32_t>(allowed.size());
        std::copy(allowed.begin(), allowed.end(), limits.searchmoves);
        std::vector<std::string> expected;
        for (const uint32_t m : c.searchmoves.empty() ? legal_moves(pos) : allowed) expected.push_back(text_of(m));
        std::sort(expected.begin(), expected.end());
        ASSERT_EQ(root_move_count(w), static_cast<int>(expected.size()));

        search_root(w, -INF_SCORE, INF_SCORE, 7 * ONE_PLY);  // the table now knows the root
        for (int depth = 1; depth <= 5; ++depth) {
            SCOPED_TRACE("depth " + std::to_string(depth));
            const std::string first = move_word(w.si.best_move) != 0 ? text_of(move_word(w.si.best_move)) : "";
            recorder.events.clear();
            const int v = search_root(w, -INF_SCORE, INF_SCORE, depth * ONE_PLY);
            std::vector<std::string> named;
            std::string last_best;
            for (const RootRecorder::event_t &e : recorder.events) {
                if (e.named) {
                    EXPECT_EQ(e.number, static_cast<int>(named.size()) + 1) << e.move;
                    named.push_back(e.move);
                } else {
                    EXPECT_EQ(e.bound, bound_t::exact) << e.move;  // a full window never fails high
                    last_best = e.move;
                }
            }
            EXPECT_EQ(w.si.root_moves, static_cast<int>(named.size()));
            if (expected.empty()) {
                EXPECT_TRUE(named.empty());
                EXPECT_EQ(v, c.score);
                continue;
            }
            ASSERT_FALSE(named.empty());
            EXPECT_EQ(named[0], first) << "the last best move is searched first";
            EXPECT_EQ(last_best, text_of(move_word(w.si.best_move)));
            std::sort(named.begin(), named.end());
            EXPECT_EQ(named, expected);
        }
    }
    limits.searchmove_count = 0;
}

TEST_F(SearchTest, MultiPVLinesAreThoseOfTheSearchmoves) {
    // Each line is a different move that go searchmoves allows, as many
    // lines as MultiPV asks while the moves last, and the answer is the
    // first line's.
    struct Case {
        int multipv;
        std::vector<std::string> searchmoves;
        int lines;
    };
    const Case cases[] = {
        {3, {"a2a3", "h2h3"}, 2},
        {2, {"a2a3", "d2d4", "c4f7", "e1g1"}, 2},
        {4, {"c4f7"}, 1},
    };
    ASSERT_TRUE(board_from_fen(pos, "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4"));
    for (const Case &c : cases) {
        SCOPED_TRACE("MultiPV " + std::to_string(c.multipv) + ", " + std::to_string(c.searchmoves.size()) + " searchmoves");
        fresh();
        const std::vector<uint32_t> allowed = words_of(pos, c.searchmoves);
        ASSERT_EQ(allowed.size(), c.searchmoves.size());
        limits.searchmove_count = static_cast<int32_t>(allowed.size());
        std::copy(allowed.begin(), allowed.end(), limits.searchmoves);
        options.multipv = c.multipv;
        think_iterations(w, 6);
        ASSERT_EQ(w.si.line_count, c.lines);
        std::vector<std::string> moves;
        for (int k = 0; k < w.si.line_count; ++k) {
            const std::string move = text_of(w.si.lines[k].move);
            EXPECT_NE(std::find(c.searchmoves.begin(), c.searchmoves.end(), move), c.searchmoves.end()) << move;
            moves.push_back(move);
        }
        std::sort(moves.begin(), moves.end());
        EXPECT_EQ(std::unique(moves.begin(), moves.end()), moves.end()) << "two lines with one move";
        EXPECT_EQ(w.si.lines[0].move, move_word(w.si.best_move));
    }
    limits.searchmove_count = 0;
    options.multipv = 1;
}

}  // namespace
