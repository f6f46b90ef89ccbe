// The evaluation driver: symmetry, the choice of evaluator, the material and
// development terms, the console command, and checks along random games.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine_process.h"
#include "eval/endgame.h"
#include "eval/eval.h"
#include "eval/pawns.h"
#include "eval/tables.h"
#include "eval/wdl.h"
#include "eval_support.h"
#include "position_fixture.h"
#include "frontend/console.h"
#include "frontend/engine.h"
#include "nnue/evaluate.h"

namespace {

using namespace eval_support;

using EvalDriver = PositionTest;
using EvalPlayouts = PositionTest;

// Positions of every phase; in none of them is either side in check, so the
// FEN reader takes them with either side to move.
const char *const mixed_fens[] = {
    START_FEN,
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P3/3P1N1P/PPP1NbP1/R2Q1RK1 w - - 0 10",
    "r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/R3KB1R w KQ - 3 9",
    "2rq1rk1/pb1nbppp/1p2pn2/2pp4/2PP4/1PN1PN2/PB2BPPP/2RQ1RK1 w - - 0 11",
    "r2qr1k1/1b3pbp/p2p1np1/1pnP4/4P3/2N2N1P/PPB2PP1/R1BQR1K1 w - - 1 16",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
    "8/5pk1/6p1/7p/7P/6P1/5PK1/8 w - - 0 1",
    "8/8/4k3/3p4/3P4/4K3/8/8 w - - 0 1",
    "2r3k1/5pp1/7p/8/8/1B5P/5PP1/6K1 w - - 0 1",
    "8/8/8/3k4/8/8/1n6/R3K3 w - - 0 1",
    "4k3/8/8/8/8/8/8/4K3 w - - 0 1",
};

TEST_F(EvalDriver, StartPositionScoresZero) {
    set_fen(START_FEN);
    EXPECT_EQ(static_eval(pos, pawns), 0);
    set_fen(flip_side(START_FEN));
    EXPECT_EQ(static_eval(pos, pawns), 0);
}

// The evaluation has no side-to-move term: the other side to move sees
// the negated score.
TEST_F(EvalDriver, OtherSideToMoveNegates) {
    std::vector<std::string> fens(std::begin(mixed_fens), std::end(mixed_fens));
    for (const std::string &fen : quick_epd_fens()) fens.push_back(fen);
    int checked = 0;
    for (const std::string &fen : fens) {
        // Skip positions where a side is in check: one of the two is refused.
        if (!board_from_fen(pos, fen.c_str()) || !board_from_fen(pos, flip_side(fen).c_str())) continue;
        const int flipped = static_eval(pos, pawns);
        set_fen(fen);
        EXPECT_EQ(static_eval(pos, pawns), -flipped) << fen;
        ++checked;
    }
    EXPECT_GE(checked, 30);
}

// Both colours are scored alike: the mirrored position, with the other side
// to move, gets the same score.
TEST_F(EvalDriver, ColourMirrorScoresAlike) {
    for (const char *fen : mixed_fens) {
        set_fen(fen);
        const int score = static_eval(pos, pawns);
        const std::string mirror = mirror_fen(fen);
        set_fen(mirror);
        EXPECT_EQ(static_eval(pos, pawns), score) << fen << " / " << mirror;
    }
}

// The same for Chess960 arrays and games from them, where the castling
// rooks stand anywhere.
TEST_F(EvalDriver, Chess960ColourMirrorScoresAlike) {
    const std::vector<std::string> fens = quick_epd_fens("/chess960_perft.epd");
    ASSERT_FALSE(fens.empty());
    for (const std::string &fen : fens) {
        set_fen(fen);
        const int score = static_eval(pos, pawns);
        const std::string mirror = mirror_fen(fen);
        set_fen(mirror);
        EXPECT_EQ(static_eval(pos, pawns), score) << fen << " / " << mirror;
    }
}

namespace w = weight;

// The middle-game values count by the phase: the PHASE_WEIGHT of the
// knights, bishops, rooks and queens on the board, at most PHASE_MAX; the
// rest goes to the endgame values. Pawns and kings do not count.
TEST_F(EvalDriver, PhaseByThePieces) {
    struct Case {
        const char *fen;
        int knights, bishops, rooks, queens;
    };
    const Case cases[] = {
        {START_FEN, 4, 4, 4, 2},
        {"r2bk2r/8/8/8/8/8/4B3/R3K2R w - - 0 1", 0, 2, 4, 0},
        {"q3k3/8/8/8/8/8/8/RN1QK3 w - - 0 1", 1, 0, 1, 2},
        {"4k3/ppp5/8/8/8/8/PPPP4/R3K3 w - - 0 1", 0, 0, 1, 0},
        {"4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 w - - 0 1", 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        set_fen(c.fen);
        const int sum = c.knights * eval_weights[w::PHASE_WEIGHT].mg + c.bishops * eval_weights[w::PHASE_WEIGHT + 1].mg +
                        c.rooks * eval_weights[w::PHASE_WEIGHT + 2].mg + c.queens * eval_weights[w::PHASE_WEIGHT + 3].mg;
        EXPECT_EQ(traced(pos).phase, sum < PHASE_MAX ? sum : PHASE_MAX) << c.fen;
    }
    // The blend itself, on a position whose two sums differ.
    set_fen("q3k3/8/8/8/8/8/8/RN1QK3 w - - 0 1");
    const eval_trace_t t = traced(pos);
    int64_t mg = 0, eg = 0;
    for (int i = 0; i < w::COUNT; ++i) {
        mg += int64_t{t.coefficient[i]} * eval_weights[i].mg;
        eg += int64_t{t.coefficient[i]} * eval_weights[i].eg;
    }
    ASSERT_NE(mg, eg);
    EXPECT_EQ(static_eval(pos, pawns), (mg * t.phase + eg * (PHASE_MAX - t.phase)) / PHASE_MAX);
}

// After 1.e4 white has one centre pawn fewer at home: the development term,
// which counts above 5837 only, gives black the unmoved e-pawn. Only the
// term reads the counter, so setting it isolates the term.
TEST_F(EvalDriver, DevelopmentNeedsNearlyAllPieces) {
    set_fen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
    pos.nonpawn_total = 5838;
    const eval_trace_t with_term = traced(pos);
    EXPECT_EQ(with_term.coefficient[w::DEVELOPMENT], -1);  // e2 unmoved for black only
    EXPECT_EQ(with_term.coefficient[w::DEVELOPMENT + 1], 0);
    pos.nonpawn_total = 5837;
    const eval_trace_t without_term = traced(pos);
    for (int i = w::DEVELOPMENT; i <= w::DEVELOPMENT_LAST; ++i) EXPECT_EQ(without_term.coefficient[i], 0) << i;
}

TEST_F(EvalDriver, BishopPairAndImbalance) {
    struct Case {
        const char *what;
        const char *fen;
        int white, black;
    };
    const int pair = eval_weights[w::BISHOP_PAIR].mg, per_pawn = eval_weights[w::BISHOP_PAIR_PER_PAWN].mg;
    const auto rooks = [](int pawns) { return eval_weights[w::ROOK_BY_PAWNS + pawns].mg; };
    const auto knights = [](int pawns) { return eval_weights[w::KNIGHT_BY_PAWNS + pawns].mg; };
    const Case cases[] = {
        {"bishop pair with 16 pawns", "2b1kb2/pppppppp/8/8/8/8/PPPPPPPP/2B1KB2 w - - 0 1", pair + 16 * per_pawn,
         pair + 16 * per_pawn},
        {"bishop pair without pawns", "2b1kb2/8/8/8/8/8/8/2B1KB2 w - - 0 1", pair, pair},
        {"bishops of one colour count too", "4k3/8/8/8/8/8/8/B1B1K3 w - - 0 1", pair, 0},
        {"two rooks with eight pawns", "4k3/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w - - 0 1", 2 * rooks(8), 0},
        {"two knights without pawns", "4k3/8/8/8/8/8/8/1N2KN2 w - - 0 1", 2 * knights(0), 0},
        {"rook and knight with three pawns", "4k3/pp6/8/8/8/8/PPP5/RN2K3 w - - 0 1", rooks(3) + knights(3), 0},
        {"black rooks count black pawns", "r3k2r/p7/8/8/8/8/PPPPPPPP/4K3 w - - 0 1", 0, 2 * rooks(1)},
    };
    for (const Case &c : cases) {
        set_fen(c.fen);
        EXPECT_EQ(eval_imbalance(pos, WHITE), c.white) << c.what;
        EXPECT_EQ(eval_imbalance(pos, BLACK), c.black) << c.what;
    }
}

std::string eval_output(const char *fen) {
    static engine_t engine;  // the command needs a pawn table, not a book or a table
    EXPECT_TRUE(worker_new_game(*engine.worker));
    EXPECT_TRUE(board_from_fen(engine.game, fen));
    console_t console;
    testing::internal::CaptureStdout();
    const command_result_t handled = console_command(engine, console, "eval");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(handled, command_result_t::done);
    return out;
}

// White's chances as the console prints them, from a score of the side to move.
std::string wdl_line(int score, int material, bool white_to_move) {
    const wdl_t w = wdl_of_score(score, material);
    char line[48];
    std::snprintf(line, sizeof line, " wdl %d %d %d\n", white_to_move ? w.win : w.loss, w.draw,
                  white_to_move ? w.loss : w.win);
    return line;
}

// The network's score as the console prints it: normalised, in pawns for
// White, then White's chances, whichever side is to move.
int net_score(const char *fen) { return nnue_evaluate(*position_of(fen)); }

std::string printed_eval(const char *fen, int material) {
    const int score = net_score(fen);
    const bool white = std::string(fen).find(" w ") != std::string::npos;
    char text[32];
    std::snprintf(text, sizeof text, " %.2f \n", normalised_score(white ? score : -score) / 100.0f);
    return text + wdl_line(score, material, white);
}

TEST(EvalCommand, PrintsPawnsForWhite) {
    for (const char *fen : {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", "4k3/8/8/8/8/8/8/3QK3 b - - 0 1",
                            "3qk3/8/8/8/8/8/8/4K3 w - - 0 1", "3qk3/8/8/8/8/8/8/4K3 b - - 0 1"}) {
        const std::string expected = printed_eval(fen, 9);
        EXPECT_EQ(eval_output(fen), expected) << fen;
        // The side with the queen is ahead, whoever is to move.
        EXPECT_EQ(expected[1] == '-', std::string(fen).find('q') != std::string::npos) << fen;
        // A queen up is worth about nine pawns to the net as well.
        EXPECT_GT(std::abs(net_score(fen)), 700) << fen;
        EXPECT_LT(std::abs(net_score(fen)), 1300) << fen;
    }
    EXPECT_EQ(eval_output(START_FEN), printed_eval(START_FEN, 78));
    // A zero score is never negated: no "-0.00".
    EXPECT_EQ(eval_output("4k3/8/8/8/8/8/8/4K3 b - - 0 1"), " 0.00 \n" + wdl_line(0, 0, false));
}

TEST(EvalCommand, ThroughTheProgram) {
    EXPECT_EQ(run_engine("eval\n"), printed_eval(START_FEN, 78));
    EXPECT_EQ(run_engine("eval \n"), printed_eval(START_FEN, 78));
    EXPECT_EQ(run_engine("eval now\n"), "Unknown option: eval now\nType help for the commands\n\n");
    EXPECT_EQ(run_engine("setboard 4k3/8/8/8/8/8/8/4K3 w - - 0 1\neval\n"), " 0.00 \n" + wdl_line(0, 0, true));

    // The same position evaluates the same after the engine has played Black.
    const std::string queens = "setboard 4k3/8/8/8/8/8/8/QQ2K3 w - - 0 1\neval\n";
    const std::string first = run_engine(queens);
    ASSERT_EQ(first.rfind(" -", 0), std::string::npos) << first;
    const std::string out = run_engine("sd 1\n" + queens + "new\ne4\n" + queens);
    EXPECT_EQ(out.find("limit\n\n" + first), std::string("search depth 1 plies, no time ").size()) << out;
    EXPECT_EQ(out.substr(out.size() - first.size()), first) << out;
}

bool has_doubled_pawns(position_t &pos) {
    for (int colour = 0; colour < 2; ++colour)
        for (const uint64_t file : file_mask)
            if (std::popcount(pos.pawn_bb[colour] & file) > 1) return true;
    return false;
}

bool is_knight_bishop_against_king(position_t &pos) {
    const int32_t w = pos.piece_mat[WHITE], b = pos.piece_mat[BLACK];
    return pos.pawn_count == 0 && ((w == 646 && b == 0) || (b == 646 && w == 0));
}

// Seeded random games from many positions: at every ply the cached pawn entry
// equals one recomputed from a wiped slot, and the other side to move sees
// the negated scores. Sampled positions are checked against their mirror
// images, where the two asymmetries of the terms cannot show (a connected
// passer next to a file with two pawns, the mating pattern's centre square).
TEST_F(EvalPlayouts, CachedEntriesAndSymmetry) {
    std::vector<std::string> starts = quick_epd_fens();
    for (const char *fen : mixed_fens) starts.emplace_back(fen);
    rng_t rng{0x9E3779B97F4A7C15ULL};
    int plies = 0, hits = 0, middle = 0, endgame = 0;
    std::vector<std::string> samples;

    for (const std::string &start : starts)
        for (int game = 0; game < 4; ++game) {
            if (!board_from_fen(pos, start.c_str())) break;  // the perft file holds one the reader refuses
            random_playout(pos, rng, 160, [&] {
                ++plies;
                pawn_entry_t *slot = &pawns.entries[pos.pawn_key & (PAWN_TABLE_ENTRIES - 1)];
                if (slot->key == pos.pawn_key) ++hits;
                const int score = static_eval(pos, pawns);
                (pos.nonpawn_total > 2650 ? middle : endgame)++;

                // The whole entry, attack sets included, is the same from the table and afresh.
                const pawn_entry_t cached = *pawn_probe(pos, pawns);
                std::memset(slot, 0, sizeof(*slot));
                slot->key = ~pos.pawn_key;
                const pawn_entry_t *recomputed = pawn_probe(pos, pawns);
                ASSERT_EQ(std::memcmp(&cached, recomputed, sizeof(cached)), 0) << fen_of(pos);

                pos.side ^= 1;
                pos.xside ^= 1;
                const int flipped = static_eval(pos, pawns);
                pos.side ^= 1;
                pos.xside ^= 1;
                ASSERT_EQ(flipped, -score) << fen_of(pos);

                if (plies % 5 == 0 && !has_doubled_pawns(pos) && !is_knight_bishop_against_king(pos))
                    samples.push_back(fen_of(pos));
            });
        }

    EXPECT_GE(plies, 5000);
    EXPECT_GE(hits, 500);  // entries were really reused from earlier positions
    EXPECT_GE(middle, 500);
    EXPECT_GE(endgame, 500);

    for (const std::string &fen : samples) {
        set_fen(fen);
        const int score = static_eval(pos, pawns);
        const std::string mirror = mirror_fen(fen);
        set_fen(mirror);
        EXPECT_EQ(static_eval(pos, pawns), score) << fen << " / " << mirror;
    }
    EXPECT_GE(samples.size(), 300u);
}

}  // namespace
