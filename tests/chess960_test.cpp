// Chess960 and Double Fischer Random: perft against reference counts, the
// castling rules case by case with their SAN, the start arrays, X-FEN and
// Shredder-FEN in and out, and castling in both coordinate notations, in
// process and through the real program.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "engine_process.h"
#include "move_test_support.h"
#include "moves/evasion.h"
#include "moves/makemove.h"
#include "moves/move.h"
#include "moves/perft.h"
#include "moves/san.h"
#include "position/chess960.h"
#include "position_fixture.h"

namespace {

using namespace move_test;

using Chess960Perft = PositionTest;
using Chess960Castling = PositionTest;
using Chess960Arrays = PositionTest;
using Chess960Fen = PositionTest;

// The castling move of the side to move that the right names, among the
// legal moves; 0 when it is not legal.
uint32_t legal_castle(position_t &pos, int right) {
    for (uint32_t m : legal_moves(pos))
        if (move_flags(m) == (MOVE_CASTLE | right)) return m;
    return 0;
}

// Counts from Debian's Stockfish (tools/perft/chess960_perft.py generate): start
// arrays to depth 5, Double Fischer Random pairs among them, and positions
// of play with rights kept and pieces between king and rook, to depth 4.
TEST_F(Chess960Perft, ReferenceCounts) {
#if defined(__SANITIZE_ADDRESS__)
    constexpr int DEEPEST = 4;  // the sanitizers make depth 5 slow; depth 4 still has every castle
#else
    constexpr int DEEPEST = 99;
#endif
    std::ifstream file(std::string(QUOLL_TEST_DATA) + "/chess960_perft.epd");
    ASSERT_TRUE(file) << "tests/data/chess960_perft.epd";
    perft_table_t table;
    ASSERT_TRUE(table.allocate());
    int positions = 0;
    bool wrong = false;  // after a wrong count the board may be broken (a castle onto a piece): stop
    for (std::string line; !wrong && std::getline(file, line);) {
        const std::string fen = line.substr(0, line.find(';'));
        ASSERT_TRUE(board_from_fen(pos, fen.c_str())) << fen;
        ++positions;
        const snapshot_t before = take_snapshot(pos);
        std::istringstream ops(line.substr(fen.size()));
        for (std::string op; !wrong && std::getline(ops, op, ';');) {
            int depth = 0;
            unsigned long long count = 0;
            if (std::sscanf(op.c_str(), "D%d %llu", &depth, &count) != 2 || depth > DEEPEST) continue;
            EXPECT_EQ(perft_count(pos, table, depth), count) << fen << " depth " << depth;
            wrong = perft_count(pos, table, depth) != count;
        }
        if (!wrong) {
            EXPECT_EQ(snapshot_diff(before, take_snapshot(pos), ALL_CODES, false), "") << fen;
        }
    }
    EXPECT_GT(positions, 0);
}

// What a castle that is not legal runs into: a piece in the way, so that it
// is never generated, or an attack, which make finds.
const char *const BLOCKED = "blocked";
const char *const ATTACKED = "attacked";

// Each case is checked against the reference engine's moves: which castles
// are legal, how they are written and read in SAN, and where they put king
// and rook.
TEST_F(Chess960Castling, RulesCaseByCase) {
    struct Case {
        const char *what;
        const char *fen;
        const char *after_short;  // the FEN after O-O, or why it is not legal
        const char *after_long;   // the same for O-O-O
    };
    const Case cases[] = {
        {"king on its destination already: only the rook moves", "1r4kr/8/8/8/8/8/8/1R4KR w HBhb - 0 1",
         "1r4kr/8/8/8/8/8/8/1R3RK1 b hb - 1 1", "1r4kr/8/8/8/8/8/8/2KR3R b hb - 1 1"},
        {"rooks on the king's destinations", "4k3/8/8/8/8/8/8/2R1K1R1 w GC - 0 1",
         "4k3/8/8/8/8/8/8/2R2RK1 b - - 1 1", "4k3/8/8/8/8/8/8/2KR2R1 b - - 1 1"},
        {"the king's path attacked", "4k3/4r3/8/8/8/8/8/1K4R1 w G - 0 1", ATTACKED, BLOCKED},
        {"only the rook's path attacked", "1r2k3/8/8/8/8/8/8/R4K2 w A - 0 1", BLOCKED,
         "1r2k3/8/8/8/8/8/8/2KR4 b - - 1 1"},
        {"the destination attacked once the castling rook has left", "4k3/8/8/8/8/8/8/rR1K4 w B - 0 1", BLOCKED,
         ATTACKED},
        {"the other rook on the castling rook's destination", "4k3/8/8/8/8/8/8/5RKR w HF - 0 1", BLOCKED,
         "4k3/8/8/8/8/8/8/2KR3R b - - 1 1"},
        {"the other rook on the king's destination", "4k3/8/8/8/8/8/8/RKR5 w CA - 0 1",
         "4k3/8/8/8/8/8/8/R4RK1 b - - 1 1", BLOCKED},
        {"a knight between king and rook", "7k/8/8/8/8/8/8/RNK1R3 w EA - 0 1", "7k/8/8/8/8/8/8/RN3RK1 b - - 1 1",
         BLOCKED},
        {"black, the king passing its own rook", "rk2r3/8/8/8/8/8/8/7K b ea - 0 1", "r4rk1/8/8/8/8/8/8/7K w - - 1 2",
         "2krr3/8/8/8/8/8/8/7K w - - 1 2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": " + c.fen);
        ASSERT_TRUE(board_from_fen(pos, c.fen));
        const int short_right = pos.side == WHITE ? CASTLE_WK : CASTLE_BK;
        const std::tuple<int, const char *, const char *> castles[] = {{short_right, "O-O", c.after_short},
                                                                       {short_right << 1, "O-O-O", c.after_long}};
        // A castle through a piece is never tried: making it would break the board.
        move_t list[MAX_MOVES];
        const int n = move_gen(pos, list);
        for (const auto &[right, san, after] : castles)
            for (int i = 0; i < n; ++i)
                ASSERT_FALSE(after == BLOCKED && list[i].flags == (MOVE_CASTLE | right)) << san << " is generated";
        for (const auto &[right, san, after] : castles) {
            SCOPED_TRACE(san);
            const uint32_t castle = legal_castle(pos, right);
            uint32_t read = 1;
            const san_status status = san_to_move(pos, san, &read);
            if (after == BLOCKED || after == ATTACKED) {
                EXPECT_EQ(castle, 0u);
                EXPECT_EQ(status, san_status::no_such_move);
                continue;
            }
            ASSERT_NE(castle, 0u);
            EXPECT_EQ(status, san_status::found);
            EXPECT_EQ(read, castle);
            char written[SAN_SIZE];
            move_to_san(pos, castle, written);
            EXPECT_STREQ(written, san);
            const snapshot_t before = take_snapshot(pos);
            ASSERT_TRUE(move_make(pos, castle));
            EXPECT_EQ(fen_of(pos), after);
            EXPECT_EQ(pos.hash_key, board_compute_hash_key(pos));
            char last[SAN_SIZE];
            last_move_to_san(pos, last);
            EXPECT_STREQ(last, san);
            ASSERT_TRUE(move_undo(pos));
            EXPECT_EQ(snapshot_diff(before, take_snapshot(pos), ALL_CODES, false), "");
        }
    }
}

// A king step and a castle can join the same two squares (king f1, rook
// h1: Kg1 and O-O); SAN keeps them apart, and so does the king-takes-rook
// notation.
TEST_F(Chess960Castling, KingStepBesideTheCastle) {
    ASSERT_TRUE(board_from_fen(pos, "rk5r/8/8/8/8/8/8/5K1R w H - 0 1"));
    uint32_t step = 0, castle = 0;
    ASSERT_EQ(san_to_move(pos, "Kg1", &step), san_status::found);
    ASSERT_EQ(san_to_move(pos, "O-O", &castle), san_status::found);
    EXPECT_EQ(move_flags(step), 0);
    EXPECT_EQ(castle, legal_castle(pos, CASTLE_WK));
    EXPECT_EQ(move_from(step), move_from(castle));
    EXPECT_EQ(move_to(step), move_to(castle));
    char text[8];
    move_to_text(pos, castle, text, notation_t::uci, true);
    EXPECT_STREQ(text, "f1h1 ");
    move_to_text(pos, step, text, notation_t::uci, true);
    EXPECT_STREQ(text, "f1g1 ");
    move_t parsed;
    ASSERT_TRUE(parse_move(pos, "f1h1", &parsed, true));
    EXPECT_EQ(generated_move(pos, move_word(parsed)), castle);
    ASSERT_TRUE(parse_move(pos, "f1g1", &parsed, true));
    EXPECT_EQ(generated_move(pos, move_word(parsed)), step);
    ASSERT_TRUE(parse_move(pos, "f1g1", &parsed));
    EXPECT_EQ(generated_move(pos, move_word(parsed)), step) << "without Chess960 notation f1g1 is the king's step";
    ASSERT_TRUE(parse_move(pos, "f1h1", &parsed));
    EXPECT_EQ(generated_move(pos, move_word(parsed)), 0u) << "and the king cannot take its own rook";
}

TEST_F(Chess960Arrays, ScharnaglNumbers) {
    EXPECT_EQ(chess960_array(0), "BBQNNRKR");
    EXPECT_EQ(chess960_array(518), "RNBQKBNR");
    EXPECT_EQ(chess960_array(959), "RKRNNQBB");
    EXPECT_EQ(chess960_array(-1), "");
    EXPECT_EQ(chess960_array(960), "");
    EXPECT_EQ(chess960_start_fen(0, 960), "");
    EXPECT_EQ(chess960_start_fen(0, 959), "rkrnnqbb/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFca - 0 1");
    // Every array is a legal one, all are different, and each start
    // position reads and is written back as it was, as KQkq when king and
    // rooks stand where the standard game has them.
    std::set<std::string> seen;
    for (int n = 0; n < CHESS960_ARRAYS; ++n) {
        const std::string rank = chess960_array(n);
        SCOPED_TRACE(std::to_string(n) + " " + rank);
        seen.insert(rank);
        const auto king = rank.find('K'), rook = rank.find('R'), bishop = rank.find('B');
        EXPECT_TRUE(rook < king && king < rank.rfind('R'));
        EXPECT_NE(bishop % 2, rank.rfind('B') % 2);
        EXPECT_EQ(std::multiset<char>(rank.begin(), rank.end()), std::multiset<char>({'R', 'N', 'B', 'Q', 'K', 'B', 'N', 'R'}));
        const std::string fen = chess960_start_fen(n, n);
        ASSERT_TRUE(board_from_fen(pos, fen.c_str()));
        const bool standard_castling = rank[0] == 'R' && rank[4] == 'K' && rank[7] == 'R';
        EXPECT_EQ(fen_of(pos), standard_castling ? fen.substr(0, fen.find(' ')) + " w KQkq - 0 1" : fen);
        EXPECT_EQ(pos.castle, CASTLE_WK | CASTLE_WQ | CASTLE_BK | CASTLE_BQ);
    }
    EXPECT_EQ(seen.size(), 960u);
}

TEST_F(Chess960Fen, XFenAndShredderFen) {
    struct Case {
        const char *fen;
        const char *written;
    };
    const Case cases[] = {
        // The standard array is KQkq however it is named.
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1", START_FEN},
        {"r3k2r/8/8/8/8/8/8/R3K2R w HAh - 0 1", "r3k2r/8/8/8/8/8/8/R3K2R w KQk - 0 1"},
        // Another array: X-FEN stays X-FEN, Shredder-FEN stays Shredder-FEN.
        {"bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w KQkq - 0 1",
         "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w KQkq - 0 1"},
        {"bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1",
         "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1"},
        {"bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w Hf - 0 1",
         "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w Hf - 0 1"},
        // An inner rook: X-FEN names it by its file, and K the outer one.
        {"4k3/8/8/8/8/8/8/R3K1RR w GQ - 0 1", "4k3/8/8/8/8/8/8/R3K1RR w GQ - 0 1"},
        {"4k3/8/8/8/8/8/8/R3K1RR w KQ - 0 1", "4k3/8/8/8/8/8/8/R3K1RR w KQ - 0 1"},
        {"1r1kr2r/8/8/8/8/8/8/K7 b Ek - 0 1", "1r1kr2r/8/8/8/8/8/8/K7 b k - 0 1"},  // E is white's, and there is none
        {"1r1kr2r/8/8/8/8/8/8/K7 b eq - 0 1", "1r1kr2r/8/8/8/8/8/8/K7 b eq - 0 1"},
        // Double Fischer Random: each side its own array.
        {"rkrnnqbb/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFca - 0 1",
         "rkrnnqbb/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFca - 0 1"},
        {"rkrnnqbb/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w KQkq - 0 1",
         "rkrnnqbb/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w KQkq - 0 1"},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(board_from_fen(pos, c.fen)) << c.fen;
        EXPECT_EQ(fen_of(pos), c.written) << c.fen;
        EXPECT_EQ(pos.hash_key, board_compute_hash_key(pos)) << c.fen;
    }
    // The same rights of two arrays are two positions to the hash table.
    ASSERT_TRUE(board_from_fen(pos, "4k3/8/8/8/8/8/8/R3K1RR w GQ - 0 1"));
    const uint64_t inner = pos.hash_key;
    ASSERT_TRUE(board_from_fen(pos, "4k3/8/8/8/8/8/8/R3K1RR w KQ - 0 1"));
    EXPECT_NE(pos.hash_key, inner);
}

// ---- Through the real program --------------------------------------------

// What the engine answers to a search limited to the moves given, in a UCI
// session: the bestmove line, or the info string of a refused move list.
std::string answer(EngineProcess &engine, const std::string &position, const std::string &searchmoves) {
    engine.send(position);
    engine.send("go depth 1 searchmoves " + searchmoves);
    std::vector<std::string> seen;
    std::string best;
    if (!engine.wait_for("bestmove", &best, 20000, &seen)) return "no answer";
    for (const std::string &line : seen)
        if (line.find("illegal move") != std::string::npos) return line;
    return best;
}

TEST(Chess960Uci, CastlingAsTheKingTakingItsRook) {
    const std::string fen = "position fen 1r4kr/8/8/8/8/8/8/1R4KR w HBhb - 0 1";
    EngineProcess engine;
    engine.send("uci");
    ASSERT_TRUE(engine.wait_for("uciok"));
    // Off: the king's move to its destination, as in the standard game;
    // here O-O leaves the king where it stands.
    EXPECT_EQ(answer(engine, fen, "g1g1"), "bestmove g1g1");
    EXPECT_EQ(answer(engine, fen, "g1c1"), "bestmove g1c1");
    EXPECT_EQ(answer(engine, "position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6", "e1g1"), "bestmove e1g1");
    EXPECT_EQ(answer(engine, fen + " moves g1h1", "b1b2"), "info string illegal move g1h1, list ended");

    engine.send("setoption name UCI_Chess960 value true");
    EXPECT_EQ(answer(engine, fen, "g1h1"), "bestmove g1h1");
    EXPECT_EQ(answer(engine, fen, "g1b1"), "bestmove g1b1");
    EXPECT_EQ(answer(engine, "position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6", "e1h1"), "bestmove e1h1");
    // The castles played, black's as well: the rook now stands on f1 (d1).
    EXPECT_EQ(answer(engine, fen + " moves g1h1 g8h8", "f1f2"), "bestmove f1f2");
    EXPECT_EQ(answer(engine, fen + " moves g1b1 g8h8", "d1d2"), "bestmove d1d2");
    // The king's move to its destination is still understood where it can
    // mean nothing else.
    EXPECT_EQ(answer(engine, "position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1 a7a6", "f1e1"), "bestmove f1e1");
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), 0);
}

TEST(Chess960Uci, StartArraysByNumber) {
    EngineProcess engine;
    engine.send("uci");
    ASSERT_TRUE(engine.wait_for("uciok"));
    engine.send("setoption name UCI_Chess960 value true");
    // Array 0 is BBQNNRKR: the knight on d1 goes to c3 or e3.
    EXPECT_EQ(answer(engine, "position frc 0", "d1c3"), "bestmove d1c3");
    EXPECT_EQ(answer(engine, "position frc 0 moves d1e3 d8e6", "e3d5"), "bestmove e3d5");
    // dfrc: white BBQNNRKR (the king on g1), black RKRNNQBB (a bishop on h8).
    EXPECT_EQ(answer(engine, "position dfrc 0 959 moves g2g3 g7g6 g1g2", "h8g7"), "bestmove h8g7");
    // 518 is the standard array.
    EXPECT_EQ(answer(engine, "position frc 518 moves g1f3 g8f6 g2g3 g7g6 f1g2 f8g7 e1h1", "e8h8"), "bestmove e8h8");
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), 0);
}

}  // namespace
