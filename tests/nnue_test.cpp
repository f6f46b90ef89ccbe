// The network evaluation: the integer inference against a float forward
// pass of the same weights, the incremental accumulators against a refresh
// along random games (and exactly restored by undo), the symmetry of colours
// and of move orders, the AVX2 code against the portable code, the output
// bucket the piece count picks (also in a net the trainer made), and the
// loading of net files of both versions with the net kept on every refusal.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "data/packed_position.h"
#include "engine_process.h"
#include "moves/evasion.h"
#include "moves/makemove.h"
#include "moves/move.h"
#include "moves/movegen.h"
#include "nnue/accumulator.h"
#include "nnue/evaluate.h"
#include "nnue/net.h"
#include "nnue/simd.h"
#include "position/attack.h"
#include "position/position.h"
#include "position_fixture.h"

namespace {

namespace fs = std::filesystem;

// Positions of every kind: openings, both castles, en passant, promotions,
// Chess960 arrays whose king and rook cross, endings, either side to move.
const char *const POSITIONS[] = {
    START_FEN,
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "rk4r1/pppppppp/8/8/8/8/PPPPPPPP/RK4R1 w GAga - 0 1",
    "1r3kr1/pppppppp/8/8/8/8/PPPPPPPP/1R3KR1 b GBgb - 0 1",
    "8/8/4k3/8/2P5/8/3K4/8 w - - 0 1",
    "6k1/5ppp/8/8/8/8/1q3PPP/3R2K1 b - - 0 1",
};

// A net of the file format with seeded random weights: every unit, weight
// and feature matters, unlike in the structured built-in net. buckets 0 is a
// version 1 file; else a version 2 file of that many output buckets.
std::vector<uint8_t> random_net_bytes(uint32_t seed, int buckets = 0) {
    std::mt19937 rng(seed);
    auto uniform = [&rng](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
    std::vector<uint8_t> bytes;
    auto u32 = [&bytes](uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto i16 = [&bytes](int v) {
        bytes.push_back(static_cast<uint8_t>(v & 0xFF));
        bytes.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    };
    for (const char c : std::string("QNN1")) bytes.push_back(static_cast<uint8_t>(c));
    const uint32_t version = buckets == 0 ? 1 : 2, count = buckets == 0 ? 1 : static_cast<uint32_t>(buckets);
    for (const uint32_t v : {version, 768u, 256u, 255u, 64u, 400u, buckets == 0 ? 0u : count}) u32(v);
    for (int i = 0; i < NET_INPUTS * NET_HIDDEN; ++i) i16(uniform(-40, 40));
    for (int i = 0; i < NET_HIDDEN; ++i) i16(uniform(-50, 250));
    for (uint32_t i = 0; i < count * 2 * NET_HIDDEN; ++i) i16(uniform(-40, 40));
    for (uint32_t b = 0; b < count; ++b) i16(uniform(-3000, 3000));
    if (count % 2 == 1) i16(0);
    return bytes;
}

// Where a version 2 file of some buckets keeps the bias of a bucket.
std::size_t bias_offset(int buckets, int bucket) {
    return net_file_bytes(buckets) - 2 * static_cast<std::size_t>(buckets + buckets % 2 - bucket);
}

void put_i16(std::vector<uint8_t> &bytes, std::size_t offset, int value) {
    bytes[offset] = static_cast<uint8_t>(value & 0xFF);
    bytes[offset + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

std::unique_ptr<net_t> parsed(const std::vector<uint8_t> &bytes) {
    auto net = std::make_unique<net_t>();
    std::string message;
    EXPECT_TRUE(net_parse(bytes.data(), bytes.size(), *net, message)) << message;
    return net;
}

fs::path temp_file(const std::string &name, const std::vector<uint8_t> &bytes) {
    const fs::path path = fs::temp_directory_path() / ("quoll-nnue-test-" + std::to_string(::getpid()) + "-" + name);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::vector<uint8_t> built_in_bytes() {
    return std::vector<uint8_t>(net_built_in_bytes(), net_built_in_bytes() + net_built_in_size());
}

// The float forward pass of the format's definition, from the dequantised
// weights, with the features and the output bucket read off the board afresh.
double reference_centipawns(const position_t &pos, const net_t &net) {
    double activation[2][NET_HIDDEN];
    int pieces = 0;
    for (int sq = 0; sq < 64; ++sq) pieces += pos.piece_on((sq / 8) * 16 + sq % 8) != EMPTY;
    const int bucket = std::min((pieces - 2) / 4, net.output_buckets - 1);
    for (int perspective = 0; perspective < 2; ++perspective) {
        for (int i = 0; i < NET_HIDDEN; ++i) activation[perspective][i] = net.feature_biases[i] / double(NET_QA);
        for (int sq = 0; sq < 64; ++sq) {
            const int code = pos.piece_on((sq / 8) * 16 + sq % 8);
            if (code == EMPTY) continue;
            const int colour = code >> 3, type = (code & 7) - 1;
            const int seen = perspective == 1 ? sq ^ 56 : sq;
            const int feature = (colour == perspective ? 0 : 384) + type * 64 + seen;
            for (int i = 0; i < NET_HIDDEN; ++i)
                activation[perspective][i] += net.feature_weights[feature][i] / double(NET_QA);
        }
    }
    double out = net.output_biases[bucket] / double(NET_QA * NET_QB);
    for (int half = 0; half < 2; ++half) {
        const double *a = activation[half == 0 ? pos.side : 1 - pos.side];
        for (int i = 0; i < NET_HIDDEN; ++i) {
            const double c = std::clamp(a[i], 0.0, 1.0);
            out += c * c * net.output_weights[bucket][half * NET_HIDDEN + i] / double(NET_QB);
        }
    }
    return std::clamp(out * net.scale, double(-NNUE_SCORE_LIMIT), double(NNUE_SCORE_LIMIT));
}

// The code paths to run each check under: the portable one, and AVX2 where
// the processor has it.
std::vector<bool> simd_paths() {
    return nnue_avx2_supported() ? std::vector<bool>{false, true} : std::vector<bool>{false};
}

// Positions across the piece counts, with the output bucket of a net of
// eight that each one takes, (pieces - 2) / 4: the counts either side of
// every bucket's edge. All keep pawns, so that no draw rule scores them 0.
struct bucket_case_t {
    const char *fen;
    int pieces, bucket;
};
const bucket_case_t BUCKET_CASES[] = {
    {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", 3, 0},
    {"4k3/pp6/8/8/8/8/4P3/4K3 b - - 0 1", 5, 0},
    {"4k3/ppp5/8/8/8/8/4P3/4K3 w - - 0 1", 6, 1},
    {"4k3/pppp4/8/8/8/8/4PPP1/4K3 w - - 0 1", 9, 1},
    {"4k3/pppp4/8/8/8/8/4PPPP/4K3 b - - 0 1", 10, 2},
    {"4k3/pppppp2/8/8/8/8/PPPPP3/4K3 w - - 0 1", 13, 2},
    {"4k3/pppppp2/8/8/8/8/PPPPPP2/4K3 w - - 0 1", 14, 3},
    {"4k3/pppppppp/8/8/8/8/1PPPPPPP/4K3 b - - 0 1", 17, 3},
    {"4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 w - - 0 1", 18, 4},
    {"r3k3/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQq - 0 1", 21, 4},
    {"r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R b KQkq - 0 1", 22, 5},
    {"r1bqk2r/pppppppp/8/8/8/8/PPPPPPPP/R2QK2R w KQkq - 0 1", 25, 5},
    {"r1bqk2r/pppppppp/8/8/8/8/PPPPPPPP/R1BQK2R w KQkq - 0 1", 26, 6},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/R1B1KB1R w KQkq - 0 1", 29, 6},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/R1BQKB1R b KQkq - 0 1", 30, 7},
    {START_FEN, 32, 7},
};

// Every test leaves the built-in net active and AVX2 as the processor has it.
class Nnue : public testing::Test {
protected:
    void TearDown() override {
        std::string message;
        net_use_file(NET_BUILT_IN, message);
        nnue_use_avx2(true);
        std::error_code error;
        for (const fs::path &p : files_) fs::remove_all(p, error);
    }
    // Makes net the active one through a file, as EvalFile does.
    void use_net(const std::vector<uint8_t> &bytes, const std::string &name) {
        files_.push_back(temp_file(name, bytes));
        std::string message;
        ASSERT_TRUE(net_use_file(files_.back().string(), message)) << message;
    }
    fs::path file(const std::string &name, const std::vector<uint8_t> &bytes) {
        files_.push_back(temp_file(name, bytes));
        return files_.back();
    }
    std::vector<fs::path> files_;
};

// ---- The inference ------------------------------------------------------

TEST_F(Nnue, IntegerInferenceMatchesTheFloatForwardPass) {
    // Only the integer divisions of the format differ from the float pass:
    // less than a centipawn and a few hundredths.
    constexpr double TOLERANCE = 1.05;
    std::vector<const char *> fens(std::begin(POSITIONS), std::end(POSITIONS));
    for (const bucket_case_t &c : BUCKET_CASES) fens.push_back(c.fen);
    // Random nets of one output bucket (version 1), of eight and of three
    // (an odd count, padded; the higher counts share its last bucket).
    struct net_case_t {
        const char *what;
        std::vector<uint8_t> bytes;
    } nets[] = {
        {"random net", random_net_bytes(12345)},
        {"built-in net", built_in_bytes()},
        {"random net of 8 buckets", random_net_bytes(54321, 8)},
        {"random net of 3 buckets", random_net_bytes(999, 3)},
    };
    for (const net_case_t &n : nets) {
        const auto net = parsed(n.bytes);
        use_net(n.bytes, "reference.nnue");
        for (const bool avx2 : simd_paths()) {
            nnue_use_avx2(avx2);
            for (const char *fen : fens) {
                const auto pos = position_of(fen);
                const double expected = reference_centipawns(*pos, *net);
                const int score = nnue_evaluate(*pos);
                EXPECT_NEAR(score, expected, TOLERANCE) << n.what << (avx2 ? ", AVX2, " : ", portable, ") << fen;
            }
        }
    }
}

// A net whose buckets differ only in their bias: with the output weights 0,
// bucket b scores 10 * (b + 1) centipawns (a bias of 408 * (b + 1) in units
// of QA * QB, times the scale 400), so the score names the bucket taken.
TEST_F(Nnue, ThePieceCountPicksTheOutputBucket) {
    for (const int buckets : {8, 3}) {
        std::vector<uint8_t> bytes = random_net_bytes(17, buckets);
        const std::size_t weights = NET_HEADER_BYTES + 2 * (NET_INPUTS * NET_HIDDEN + NET_HIDDEN);
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(weights),
                  bytes.begin() + static_cast<std::ptrdiff_t>(weights + 2 * 2 * NET_HIDDEN * buckets), 0);
        for (int b = 0; b < buckets; ++b) put_i16(bytes, bias_offset(buckets, b), 408 * (b + 1));
        use_net(bytes, "biases.nnue");
        for (const bool avx2 : simd_paths()) {
            nnue_use_avx2(avx2);
            for (const bucket_case_t &c : BUCKET_CASES) {
                const auto pos = position_of(c.fen);
                ASSERT_EQ(std::popcount(pos->occupied_bb()), c.pieces) << c.fen;
                const int bucket = std::min(c.bucket, buckets - 1);
                EXPECT_EQ(nnue_evaluate(*pos), 10 * (bucket + 1))
                    << buckets << " buckets, " << c.pieces << " pieces" << (avx2 ? ", AVX2: " : ", portable: ") << c.fen;
            }
        }
    }
}

// The built-in net knows the material, from the side to move's view (loose
// bounds: any trained net should hold them, a broken load or a swapped
// perspective does not).
TEST_F(Nnue, BuiltInNetScoresTheMaterial) {
    struct material_case_t {
        const char *fen;
        int low, high;
    } cases[] = {
        {START_FEN, -40, 80},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNB1KBNR w KQkq - 0 1", -1600, -700},  // a queen down
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNB1KBNR b KQkq - 0 1", 700, 1600},    // the same, black to move
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/R1BQKBNR w KQkq - 0 1", -500, -150},    // a knight down
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", 30, 400},                               // a pawn up
        {"4k3/8/8/8/8/8/8/3RK3 w - - 0 1", 300, 1500},                              // a rook up
    };
    for (const material_case_t &c : cases) {
        const auto pos = position_of(c.fen);
        const int score = nnue_evaluate(*pos);
        EXPECT_GE(score, c.low) << c.fen;
        EXPECT_LE(score, c.high) << c.fen;
    }
}

TEST_F(Nnue, Avx2OutputLayerEqualsThePortableOne) {
    if (!nnue_avx2_supported()) GTEST_SKIP() << "no AVX2 on this processor";
    const auto net = parsed(random_net_bytes(777));
    std::mt19937 rng(99);
    alignas(64) int16_t us[NET_HIDDEN], them[NET_HIDDEN];
    for (int round = 0; round < 200; ++round) {
        // Below 0 and above QA too, where the clamp decides.
        for (int i = 0; i < NET_HIDDEN; ++i) {
            us[i] = static_cast<int16_t>(std::uniform_int_distribution<int>(-400, 700)(rng));
            them[i] = static_cast<int16_t>(std::uniform_int_distribution<int>(-400, 700)(rng));
        }
        const int16_t *weights = net->output_weights[0];
        EXPECT_EQ(output_sum_avx2(us, them, weights), output_sum_portable(us, them, weights)) << "round " << round;
    }
}

// ---- The accumulators along games ---------------------------------------

bool same_accumulator(const accumulator_t &a, const accumulator_t &b) {
    return std::memcmp(a.values, b.values, sizeof a.values) == 0;
}

// What the random games went through, so that the test knows it saw each kind.
struct coverage_t {
    int captures = 0, promotions = 0, en_passant = 0, castles = 0, chess960_castles = 0, nulls = 0, undos = 0;
};

// A seeded random game from pos: after every move (and null move) the
// incremental accumulator equals a refresh from the board; every so often
// some moves are taken back, and each earlier accumulator comes back exactly.
void play_random_game(position_t &pos, std::mt19937 &rng, int plies, coverage_t &seen) {
    struct ply_t {
        bool null;
        null_move_state_t null_state;
        accumulator_t accumulator;
    };
    std::vector<ply_t> line;
    auto refreshed = std::make_unique<accumulator_t>();
    auto check_now = [&](const char *what) {
        accumulator_refresh(pos, net_active(), *refreshed);
        char fen[128];
        board_to_fen(pos, fen);
        ASSERT_TRUE(same_accumulator(accumulator_current(pos), *refreshed)) << what << " at " << fen;
    };
    auto take_back = [&] {
        if (line.back().null) undo_null_move(pos, line.back().null_state);
        else move_undo(pos);
        line.pop_back();
        ++seen.undos;
        if (!line.empty()) {
            ASSERT_TRUE(same_accumulator(accumulator_current(pos), line.back().accumulator)) << "undo";
        }
    };
    check_now("start");
    line.push_back({false, {}, accumulator_current(pos)});
    for (int ply = 0; ply < plies; ++ply) {
        move_t list[MAX_MOVES];
        const int n = move_gen(pos, list);
        std::vector<move_t> legal;
        for (int i = 0; i < n; ++i)
            if (move_make(pos, move_word(list[i]))) {
                move_undo(pos);
                legal.push_back(list[i]);
            }
        const bool check = in_check(pos);
        if (legal.empty()) break;
        if (!check && rng() % 12 == 0) {
            line.push_back({true, make_null_move(pos), {}});
            ++seen.nulls;
            check_now("null move");
        } else {
            // The rarer kinds of move are played whenever they come up.
            std::vector<move_t> special;
            for (const move_t &m : legal)
                if (m.flags & (MOVE_CASTLE | MOVE_EP | MOVE_PROMOTION)) special.push_back(m);
            const std::vector<move_t> &from = !special.empty() && rng() % 2 ? special : legal;
            const move_t m = from[rng() % from.size()];
            ASSERT_TRUE(move_make(pos, move_word(m)));
            seen.captures += (m.flags & MOVE_CAPTURE) != 0;
            seen.promotions += (m.flags & MOVE_PROMOTION) != 0;
            seen.en_passant += (m.flags & MOVE_EP) != 0;
            seen.castles += (m.flags & MOVE_CASTLE) != 0;
            seen.chess960_castles += (m.flags & MOVE_CASTLE) != 0 && pos.chess960;
            line.push_back({false, {}, {}});
            check_now("move");
        }
        line.back().accumulator = accumulator_current(pos);
        if (rng() % 8 == 0)
            for (int back = static_cast<int>(rng() % 4); back > 0 && line.size() > 1; --back) take_back();
        if (testing::Test::HasFatalFailure()) return;
    }
    while (line.size() > 1) take_back();
}

TEST_F(Nnue, IncrementalAccumulatorsEqualARefreshAndUndoRestoresThem) {
    use_net(random_net_bytes(2024), "random.nnue");
    for (const bool avx2 : simd_paths()) {
        nnue_use_avx2(avx2);
        std::mt19937 rng(avx2 ? 11 : 7);
        coverage_t seen;
        for (const char *fen : POSITIONS)
            for (int game = 0; game < 6; ++game) {
                const auto pos = position_of(fen);
                play_random_game(*pos, rng, 120, seen);
                if (HasFatalFailure()) return;
            }
        EXPECT_GT(seen.captures, 100);
        EXPECT_GT(seen.promotions, 5);
        EXPECT_GT(seen.en_passant, 5);
        EXPECT_GT(seen.castles, 10);
        EXPECT_GT(seen.chess960_castles, 4);
        EXPECT_GT(seen.nulls, 20);
        EXPECT_GT(seen.undos, 100);
    }
}

// A line longer than the accumulator stack wraps it; the entries lost to
// the wrap are made anew from the board when undo reaches them.
TEST_F(Nnue, ALineLongerThanTheStackStaysExact) {
    use_net(random_net_bytes(5), "random.nnue");
    const auto pos = position_of(START_FEN);
    const char *shuffle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    std::vector<accumulator_t> seen;
    seen.push_back(accumulator_current(*pos));
    const int plies = 2 * NNUE_STACK_SIZE + 10;
    for (int ply = 0; ply < plies; ++ply) {
        move_t m;
        ASSERT_TRUE(parse_move(*pos, shuffle[ply % 4], &m));
        ASSERT_TRUE(make_if_legal(*pos, move_word(m)));
        seen.push_back(accumulator_current(*pos));
    }
    auto refreshed = std::make_unique<accumulator_t>();
    for (int ply = plies; ply > 0; --ply) {
        ASSERT_TRUE(move_undo(*pos));
        accumulator_refresh(*pos, net_active(), *refreshed);
        ASSERT_TRUE(same_accumulator(accumulator_current(*pos), *refreshed)) << "ply " << ply;
        ASSERT_TRUE(same_accumulator(accumulator_current(*pos), seen[ply - 1])) << "ply " << ply;
    }
}

// A copy of a position (a worker's, a test's) carries its stack with it and
// goes on from it on its own.
TEST_F(Nnue, ACopiedPositionGoesOnByItself) {
    use_net(random_net_bytes(6), "random.nnue");
    const auto pos = position_of(POSITIONS[1]);
    std::mt19937 rng(3);
    coverage_t seen;
    play_random_game(*pos, rng, 10, seen);
    const auto copy = std::make_unique<position_t>(*pos);
    play_random_game(*copy, rng, 60, seen);
    play_random_game(*pos, rng, 60, seen);
}

// A net switched in makes every accumulator computed with the old one stale.
TEST_F(Nnue, AnotherNetRecomputesTheAccumulators) {
    use_net(random_net_bytes(1), "first.nnue");
    const auto pos = position_of(POSITIONS[1]);
    move_t m;
    ASSERT_TRUE(parse_move(*pos, "e2a6", &m));
    ASSERT_TRUE(make_if_legal(*pos, move_word(m)));
    accumulator_current(*pos);
    use_net(random_net_bytes(2), "second.nnue");
    auto refreshed = std::make_unique<accumulator_t>();
    accumulator_refresh(*pos, net_active(), *refreshed);
    EXPECT_TRUE(same_accumulator(accumulator_current(*pos), *refreshed));
    ASSERT_TRUE(move_undo(*pos));
    accumulator_refresh(*pos, net_active(), *refreshed);
    EXPECT_TRUE(same_accumulator(accumulator_current(*pos), *refreshed));
}

// ---- Symmetry -------------------------------------------------------------

// The FEN with the board turned upside down and the colours swapped.
std::string colour_mirror(const std::string &fen) {
    std::istringstream in(fen);
    std::string board, side, castle, ep, fifty, moves;
    in >> board >> side >> castle >> ep >> fifty >> moves;
    std::vector<std::string> ranks;
    std::stringstream rows(board);
    for (std::string rank; std::getline(rows, rank, '/');) ranks.push_back(rank);
    std::reverse(ranks.begin(), ranks.end());
    std::string mirrored;
    for (const std::string &rank : ranks) {
        if (!mirrored.empty()) mirrored += '/';
        for (const char c : rank)
            mirrored += std::isupper(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c))
                                                                   : static_cast<char>(std::toupper(c));
    }
    if (castle != "-") {
        for (char &c : castle)
            c = std::isupper(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c))
                                                            : static_cast<char>(std::toupper(c));
        std::stable_partition(castle.begin(), castle.end(),
                              [](char c) { return std::isupper(static_cast<unsigned char>(c)); });
    }
    if (ep != "-") ep[1] = ep[1] == '3' ? '6' : '3';
    return mirrored + (side == "w" ? " b " : " w ") + castle + " " + ep + " " + fifty + " " + moves;
}

TEST_F(Nnue, AColourMirrorEvaluatesTheSame) {
    for (const bool random : {false, true}) {
        if (random) use_net(random_net_bytes(31), "random.nnue");
        for (const char *fen : POSITIONS) {
            const auto pos = position_of(fen);
            const std::string mirror = colour_mirror(fen);
            const auto mirrored = position_of(mirror);
            EXPECT_EQ(nnue_evaluate(*pos), nnue_evaluate(*mirrored)) << fen << " and " << mirror;
        }
    }
}

TEST_F(Nnue, TwoMoveOrdersReachTheSameScore) {
    struct transposition_t {
        const char *first, *second;
    } cases[] = {
        {"g1f3 g8f6 b1c3 b8c6", "b1c3 b8c6 g1f3 g8f6"},
        {"e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1", "g1f3 b8c6 e2e4 g8f6 f1c4 e7e5 e1g1"},
        {"d2d4 d7d5 c2c4 d5c4 e2e3 b7b6", "c2c4 b7b6 d2d4 d7d5 e2e3 d5c4"},
        {"e2e4 d7d5 e4d5 g8f6 b1c3 f6d5", "b1c3 g8f6 e2e4 d7d5 e4d5 f6d5"},
    };
    use_net(random_net_bytes(8), "random.nnue");
    for (const transposition_t &c : cases) {
        int scores[2];
        uint64_t keys[2];
        char fen[128];
        for (int order = 0; order < 2; ++order) {
            const auto pos = position_of(START_FEN);
            std::istringstream moves(order == 0 ? c.first : c.second);
            for (std::string text; moves >> text;) {
                move_t m;
                ASSERT_TRUE(parse_move(*pos, text.c_str(), &m)) << text;
                ASSERT_TRUE(make_if_legal(*pos, move_word(m))) << text;
                nnue_evaluate(*pos);  // the line is computed on the way, not only at its end
            }
            scores[order] = nnue_evaluate(*pos);
            keys[order] = pos->hash_key;
            board_to_fen(*pos, fen);
        }
        ASSERT_EQ(keys[0], keys[1]) << c.first << " / " << c.second;
        EXPECT_EQ(scores[0], scores[1]) << c.first << " / " << c.second;
        EXPECT_EQ(scores[0], nnue_evaluate(*position_of(fen))) << fen;
    }
}

// ---- Net files ------------------------------------------------------------

TEST_F(Nnue, NetFilesAreCheckedAndARefusalKeepsTheNet) {
    const std::vector<uint8_t> good = random_net_bytes(3);
    std::vector<uint8_t> short_file(good.begin(), good.begin() + 1000);
    std::vector<uint8_t> long_file = good;
    long_file.push_back(0);
    std::vector<uint8_t> bad_magic = good;
    bad_magic[3] = '2';
    std::vector<uint8_t> wide = good;
    wide[12] = 0, wide[13] = 2;  // hidden 512
    std::vector<uint8_t> big_output = good;
    big_output[394784 - 2] = 200;  // the last output weight
    // Version 2: the size its bucket count gives, the count within 1 to 8,
    // every bucket's weights checked; and no version beyond.
    const std::vector<uint8_t> eight = random_net_bytes(3, 8);
    std::vector<uint8_t> eight_short(eight.begin(), eight.end() - 2);
    std::vector<uint8_t> relabelled = good;  // a version 1 file that says 8 buckets
    relabelled[4] = 2, relabelled[28] = 8;
    std::vector<uint8_t> no_buckets = eight, nine_buckets = eight;
    no_buckets[28] = 0, nine_buckets[28] = 9;
    std::vector<uint8_t> big_output_last = eight;
    put_i16(big_output_last, bias_offset(8, 0) - 2, -128);  // the last bucket's last weight
    std::vector<uint8_t> version_3 = good;
    version_3[4] = 3;
    struct file_case_t {
        const char *what;
        const std::vector<uint8_t> *bytes;  // none: no such file
        const char *message;
    } cases[] = {
        {"missing", nullptr, "cannot open the net file"},
        {"short", &short_file, "1000 bytes where a net has 394788"},
        {"long", &long_file, "394789 bytes where a net has 394788"},
        {"header", &bad_magic, "does not begin with QNN1"},
        {"architecture", &wide, "another architecture: hidden 512 where this engine reads 256"},
        {"output weight", &big_output, "an output weight of 200"},
        {"short version 2", &eight_short, "401966 bytes where a net of 8 output buckets has 401968"},
        {"version 2 of version 1's size", &relabelled, "394788 bytes where a net of 8 output buckets has 401968"},
        {"no buckets", &no_buckets, "version 2 with 0 output buckets where this engine reads 1 to 8"},
        {"nine buckets", &nine_buckets, "version 2 with 9 output buckets where this engine reads 1 to 8"},
        {"last bucket's weight", &big_output_last, "an output weight of -128"},
        {"version 3", &version_3, "another architecture: version 3 where this engine reads 1 or 2"},
    };
    const auto pos = position_of(POSITIONS[1]);
    const int built_in_score = nnue_evaluate(*pos);
    for (const bool after_another : {false, true}) {
        if (after_another) use_net(good, "good.nnue");
        const net_t *before = &net_active();
        const int score_before = nnue_evaluate(*pos);
        for (const file_case_t &c : cases) {
            const fs::path path = c.bytes ? file(c.what, *c.bytes) : fs::temp_directory_path() / "quoll-no-such.nnue";
            std::string message;
            EXPECT_FALSE(net_use_file(path.string(), message)) << c.what;
            EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
            EXPECT_NE(message.find(path.string()), std::string::npos) << c.what << ": " << message;
            const char *kept = after_another ? "the net stays the one loaded before" : "the net stays the built-in";
            EXPECT_NE(message.find(kept), std::string::npos) << c.what << ": " << message;
            EXPECT_EQ(&net_active(), before) << c.what;
            EXPECT_EQ(nnue_evaluate(*pos), score_before) << c.what;
        }
    }
    std::string message;
    ASSERT_TRUE(net_use_file(NET_BUILT_IN, message));
    EXPECT_NE(message.find(net_built_in_name()), std::string::npos) << message;
    EXPECT_EQ(nnue_evaluate(*pos), built_in_score);
    // The built-in net's own bytes load as a file, and score as it does;
    // so do they as a version 2 file of one bucket, the same layout.
    use_net(built_in_bytes(), "copy.nnue");
    EXPECT_EQ(nnue_evaluate(*pos), built_in_score);
    if (built_in_bytes()[4] == 1) {
        std::vector<uint8_t> one_bucket = built_in_bytes();
        one_bucket[4] = 2, one_bucket[28] = 1;
        EXPECT_EQ(std::memcmp(parsed(one_bucket).get(), parsed(built_in_bytes()).get(), sizeof(net_t)), 0);
    }
}

// The trainer's net of eight buckets, through its file, scores in the engine
// exactly as the trainer's integer inference (--eval) scores it, in every
// bucket. Trained only on positions of buckets 2 and 7, its other buckets'
// biases are still the 0 they started from: the trainer took each position's
// bucket as the engine does.
TEST_F(Nnue, ATrainedNetOfBucketsScoresInTheEngineAsInTheTrainer) {
    const struct {
        const char *fen;
        int score;
    } trained[] = {
        {START_FEN, 30},
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", -40},
        {"rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2", 35},
        {"4k3/pppp4/8/8/8/8/4PPPP/4K3 b - - 0 1", 0},
        {"4k3/pppppp2/8/8/8/8/PPPPP3/4K3 w - - 0 1", -150},
        {"4k3/ppppp3/8/8/8/8/4PPPP/4K3 w - - 0 1", -90},
    };
    const fs::path data = file("buckets.bin", {});
    {
        std::FILE *f = std::fopen(data.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        for (int copy = 0; copy < 100; ++copy)
            for (const auto &t : trained) {
                packed_position_t p;
                ASSERT_TRUE(pack_fen(t.fen, t.score, t.score > 0 ? 1.0f : t.score < 0 ? 0.0f : 0.5f, 0, &p)) << t.fen;
                ASSERT_TRUE(write_packed(f, &p, 1));
            }
        std::fclose(f);
    }
    const fs::path run = fs::path(data.string() + ".run");
    files_.push_back(run);
    {
        EngineProcess train({"--data", data.string(), "--out", run.string(), "--epochs", "2", "--superbatch", "1200",
                             "--batch", "100", "--threads", "1", "--lr", "0.01", "--output-buckets", "8"},
                            "", QUOLL_TRAIN_BINARY);
        const std::string log = train.read_all();
        ASSERT_EQ(train.wait_exit(), 0) << log;
    }
    const fs::path net_file = run / "final.nnue";
    std::ifstream in(net_file, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 401968u);
    EXPECT_EQ(bytes[4], 2) << "version";
    EXPECT_EQ(bytes[28], 8) << "buckets";

    std::string message;
    ASSERT_TRUE(net_use_file(net_file.string(), message)) << message;
    for (int b = 0; b < 8; ++b) {
        if (b == 2 || b == 7) EXPECT_NE(net_active().output_biases[b], 0) << "bucket " << b;
        else EXPECT_EQ(net_active().output_biases[b], 0) << "bucket " << b;
    }
    std::vector<std::string> arguments = {"--eval", net_file.string()};
    for (const bucket_case_t &c : BUCKET_CASES) arguments.push_back(c.fen);
    EngineProcess eval(arguments, "", QUOLL_TRAIN_BINARY);
    std::istringstream lines(eval.read_all());
    ASSERT_EQ(eval.wait_exit(), 0);
    std::string line;
    std::getline(lines, line);  // the column heads
    for (const bucket_case_t &c : BUCKET_CASES) {
        int trainer_cp = 0;
        ASSERT_TRUE(std::getline(lines, line) && std::istringstream(line) >> trainer_cp) << c.fen;
        for (const bool avx2 : simd_paths()) {
            nnue_use_avx2(avx2);
            EXPECT_EQ(nnue_evaluate(*position_of(c.fen)), trainer_cp) << (avx2 ? "AVX2: " : "portable: ") << c.fen;
        }
    }
}

TEST(NnueBuiltIn, NameCarriesTheHashAndTheBytesParse) {
    const std::string name = net_built_in_name();
    EXPECT_EQ(name.rfind("quoll-", 0), 0u) << name;
    EXPECT_EQ(name.size(), std::string("quoll-").size() + 12 + std::string(".nnue").size()) << name;
    net_t net;
    std::string message;
    EXPECT_TRUE(net_parse(net_built_in_bytes(), net_built_in_size(), net, message)) << message;
}

// The option and the console command, through the program: a refused file
// is named with the reason, and the evaluation goes on with the built-in net.
TEST_F(Nnue, EvalFileOptionAndCommandThroughTheProgram) {
    std::vector<uint8_t> short_file = built_in_bytes();
    short_file.resize(5000);
    const std::string bad = file("short.nnue", short_file).string();
    const std::string good = file("good.nnue", random_net_bytes(4)).string();

    const std::string uci = run_engine("uci\nsetoption name EvalFile value " + bad + "\nsetoption name EvalFile value " +
                                       good + "\nsetoption name EvalFile value <built-in>\nquit\n");
    EXPECT_NE(uci.find("option name EvalFile type string default <built-in>\n"), std::string::npos) << uci;
    // The built-in net's header says how long the file should be.
    const std::string expected_size =
        built_in_bytes()[4] == 1 ? "a net has " + std::to_string(NET_FILE_BYTES)
                                 : "a net of " + std::to_string(built_in_bytes()[28]) + " output buckets has " +
                                       std::to_string(net_file_bytes(built_in_bytes()[28]));
    EXPECT_NE(uci.find("info string EvalFile: the net file " + bad + " is refused: 5000 bytes where " + expected_size +
                       "; the net stays the built-in " + net_built_in_name() + "\n"),
              std::string::npos)
        << uci;
    EXPECT_NE(uci.find("info string EvalFile: evaluating with the net " + good + "\n"), std::string::npos) << uci;
    EXPECT_NE(uci.find(std::string("info string EvalFile: evaluating with the built-in net ") + net_built_in_name()),
              std::string::npos)
        << uci;

    const std::string plain = run_engine("eval\n");
    const std::string console = run_engine("evalfile " + bad + "\neval\nevalfile " + good + "\n");
    EXPECT_EQ(console.find("the net file " + bad + " is refused"), 0u) << console;
    // The evaluation after the refusal is the built-in net's.
    EXPECT_NE(console.find("\n" + plain), std::string::npos) << console;
    EXPECT_NE(console.find("evaluating with the net " + good), std::string::npos) << console;
}

}  // namespace
