// Evaluation speed: evaluations per second over a fixed set of positions of
// every phase, with the pawn table warm (every structure cached) and cold
// (every probe misses and scores the pawns afresh).
//
// The positions are the perft file's and those of seeded random games from
// them. Each is kept as a snapshot of the position record without its undo
// history, so the timed loop switches positions at the cost of one short
// copy; that copy is timed on its own and subtracted.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "eval/endgame.h"
#include "eval/eval.h"
#include "eval/pawns.h"
#include "moves/makemove.h"
#include "moves/movegen.h"
#include "position/position.h"

namespace {

// The position evaluated and its pawn table.
position_t pos;
pawn_table_t pawns;

using eval_function_t = int (*)(const position_t &, pawn_table_t &);

// The record up to its history, and from its material counts to the end:
// everything the evaluation reads.
constexpr std::size_t HEAD = offsetof(position_t, hs);
constexpr std::size_t TAIL = offsetof(position_t, pawn_count);
constexpr std::size_t TAIL_SIZE = sizeof(position_t) - TAIL;

struct snapshot_t {
    unsigned char head[HEAD];
    unsigned char tail[TAIL_SIZE];
};

snapshot_t take() {
    snapshot_t s;
    std::memcpy(s.head, &pos, HEAD);
    std::memcpy(s.tail, reinterpret_cast<const unsigned char *>(&pos) + TAIL, TAIL_SIZE);
    return s;
}

inline void restore(const snapshot_t &s) {
    std::memcpy(&pos, s.head, HEAD);
    std::memcpy(reinterpret_cast<unsigned char *>(&pos) + TAIL, s.tail, TAIL_SIZE);
}

struct rng_t {
    uint64_t state;
    uint64_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
};

bool play_random_move(rng_t &rng) {
    move_t list[MAX_MOVES];
    int count = move_gen(pos, list);
    while (count > 0) {
        const int pick = static_cast<int>(rng.next() % static_cast<uint64_t>(count));
        if (move_make(pos, move_word(list[pick]))) return true;
        list[pick] = list[--count];
    }
    return false;
}

std::vector<std::string> start_fens() {
    std::vector<std::string> fens = {START_FEN};
    std::ifstream in(std::string(QUOLL_BENCH_DATA) + "/quick.epd");
    std::string line;
    while (std::getline(in, line)) {
        const std::string fen = line.substr(0, line.find(';'));
        if (!fen.empty()) fens.push_back(fen);
    }
    return fens;
}

// The perft positions, and from each of them (the start position many times)
// random games sampled at fixed plies: openings, middle games and endgames.
std::vector<snapshot_t> build_positions() {
    std::vector<snapshot_t> positions;
    rng_t rng{0x2545F4914F6CDD1DULL};
    const int sample_plies[] = {2, 6, 10, 16, 24, 34, 46, 60, 80, 110};
    const std::vector<std::string> fens = start_fens();
    for (std::size_t i = 0; i < fens.size(); ++i) {
        const int games = i == 0 ? 16 : 1;
        for (int game = 0; game < games; ++game) {
            if (!board_from_fen(pos, fens[i].c_str())) break;
            if (game == 0) positions.push_back(take());
            int ply = 0;
            for (const int target : sample_plies) {
                bool alive = true;
                while (ply < target && (alive = play_random_move(rng))) ++ply;
                if (!alive) break;
                positions.push_back(take());
            }
        }
    }
    return positions;
}

using clock_type = std::chrono::steady_clock;

// Seconds for rounds passes over the positions, each restoring a position,
// optionally making its pawn probe miss, and optionally evaluating it.
template <bool Evaluate, bool Cold>
double run(const std::vector<snapshot_t> &positions, int rounds, eval_function_t eval, int64_t *sink) {
    int64_t sum = 0;
    const auto start = clock_type::now();
    for (int r = 0; r < rounds; ++r)
        for (const snapshot_t &s : positions) {
            restore(s);
            if (Cold) pawns.entries[pos.pawn_key & (PAWN_TABLE_ENTRIES - 1)].key = ~pos.pawn_key;
            if (Evaluate) sum += eval(pos, pawns);
        }
    const std::chrono::duration<double> elapsed = clock_type::now() - start;
    *sink += sum;
    return elapsed.count();
}

struct rates_t {
    double gross;  // switching positions included
    double net;    // the time of switching positions taken out
};

// Evaluations per second, the best of a few trials.
template <bool Cold>
rates_t rate(const std::vector<snapshot_t> &positions, int rounds, eval_function_t eval, int64_t *sink) {
    rates_t best{0, 0};
    const double calls = double(positions.size()) * rounds;
    for (int trial = 0; trial < 5; ++trial) {
        const double with_eval = run<true, Cold>(positions, rounds, eval, sink);
        const double overhead = run<false, Cold>(positions, rounds, eval, sink);
        if (calls / with_eval > best.gross) best.gross = calls / with_eval;
        if (calls / (with_eval - overhead) > best.net) best.net = calls / (with_eval - overhead);
    }
    return best;
}

}  // namespace

int main() {
    if (!pawn_table_init(pawns)) {
        std::printf("not enough memory.\n");
        return 1;
    }
    const std::vector<snapshot_t> positions = build_positions();
    std::vector<snapshot_t> middle, endgame;
    for (const snapshot_t &s : positions) {
        restore(s);
        // Split where the evaluation once switched from its middle-game to
        // its endgame evaluator, so that the figures compare with earlier ones.
        (pos.nonpawn_total > 2650 ? middle : endgame).push_back(s);
    }
    std::printf("positions: %zu (%zu middle-game, %zu endgame)\n", positions.size(), middle.size(), endgame.size());

    int64_t sink = 0;
    // Puts every structure into the table; the cold runs leave theirs stale.
    const auto fill_table = [&] {
        for (const snapshot_t &s : positions) {
            restore(s);
            sink += static_eval(pos, pawns);
        }
    };
    const int rounds = 2000;
    struct row_t {
        const char *name;
        const std::vector<snapshot_t> *set;
        eval_function_t eval;
    };
    const row_t rows[] = {
        {"static_eval, middle-game positions", &middle, static_eval},
        {"static_eval, endgame positions", &endgame, static_eval},
        {"static_eval, all positions", &positions, static_eval},
    };
    // A run that is not reported, so that the first figures do not pay for
    // the processor's clock ramping up and the first touch of the tables.
    fill_table();
    rate<false>(positions, rounds, static_eval, &sink);

    std::printf("millions of evaluations per second; gross includes switching positions, net takes it out\n");
    std::printf("%-38s %11s %11s %11s %11s\n", "", "warm gross", "warm net", "cold gross", "cold net");
    for (const row_t &row : rows) {
        fill_table();
        const rates_t warm = rate<false>(*row.set, rounds, row.eval, &sink);
        const rates_t cold = rate<true>(*row.set, rounds / 4, row.eval, &sink);
        std::printf("%-38s %11.2f %11.2f %11.2f %11.2f\n", row.name, warm.gross / 1e6, warm.net / 1e6,
                    cold.gross / 1e6, cold.net / 1e6);
    }
    std::printf("(checksum %lld)\n", static_cast<long long>(sink));
    return 0;
}
