// quoll_tune: fits the evaluation's weights (src/eval/weights.h) to the
// results of Quoll's own games (positions.h, made by quoll_datagen).
//
//   quoll_tune --data FILE [--data FILE ...] [--out PATH] [--epochs 400]
//              [--threads N] [--rate 1.0] [--k K] [--limit N]
//              [--fd-sample 100000] [--fd-every 20] [--l2 1e-8]
//              [--fix BLOCK] ...
//   quoll_tune --write PATH     writes today's weights, nothing else
//
// Each position is evaluated by the engine's own evaluation with the trace
// on, which gives the coefficient of every linear weight once. The error is
// the mean of (result - sigmoid(K * eval))^2, eval from white's side in
// centipawns. K is fitted to the weights the engine has today; then Adam
// follows the gradient of every weight (middle-game and endgame value
// apart): the linear ones through the coefficients, the nonlinear ones by
// finite differences of the real evaluation on a sample of the positions,
// after which the coefficients are traced again. A small penalty on the
// squared distance from the weights of today (--l2) keeps the weights that
// few positions see where they are. --fix BLOCK, once for each block, keeps
// that block of weights.h as it is: a new term left at zero, say, while the
// others are fitted without it. The error is printed each epoch; the
// fitted weights, rounded and kept within the bounds of their block, are
// written as weights.cpp in the layout of the file today.
#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "args.h"
#include "eval/eval.h"
#include "eval/pawns.h"
#include "eval/weights.h"
#include "position/position.h"
#include "positions.h"

namespace {

struct settings_t {
    std::vector<std::string> data;
    std::string out = "weights.cpp";
    int epochs = 400;
    int threads = 0;
    double rate = 1.0;
    double k = 0;  // 0: fitted
    int64_t limit = 0;
    int64_t fd_sample = 100000;
    int fd_every = 20;
    double l2 = 1e-8;
    std::vector<std::string> fixed_blocks;  // kept as they are
};

struct entry_t {
    uint16_t index;
    int16_t coefficient;
};

// One position: its coefficients entries[first, first + count).
struct sample_t {
    uint64_t first;
    uint32_t count;
    float phase;   // part of the middle-game values, 0 to 1
    float scale;   // 0 for a position the evaluation calls a draw
    float result;  // white's
};

struct data_t {
    std::vector<std::string> fens;
    std::vector<float> results;
    std::vector<sample_t> samples;
    std::vector<entry_t> entries;
};

int thread_count(const settings_t &s) {
    if (s.threads > 0) return s.threads;
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? static_cast<int>(n) : 1;
}

// Runs body(thread, begin, end) over [0, n) split among the threads.
template <typename Body>
void parallel(int threads, uint64_t n, Body body) {
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        const uint64_t begin = n * t / threads, end = n * (t + 1) / threads;
        pool.emplace_back([=, &body] { body(t, begin, end); });
    }
    for (std::thread &th : pool) th.join();
}

bool read_data(const settings_t &s, data_t &d) {
    for (const std::string &path : s.data) {
        std::ifstream in(path);
        if (!in) {
            std::fprintf(stderr, "quoll_tune: cannot read %s\n", path.c_str());
            return false;
        }
        std::string line;
        training_position_t p;
        while (std::getline(in, line)) {
            if (!parse_training_line(line, &p)) continue;
            d.fens.push_back(p.fen);
            d.results.push_back(p.result);
            if (s.limit > 0 && static_cast<int64_t>(d.fens.size()) >= s.limit) return true;
        }
    }
    return true;
}

// Traces every position with the weights the table holds now.
bool trace_all(int threads, data_t &d) {
    const uint64_t n = d.fens.size();
    std::vector<std::vector<entry_t>> parts(threads);
    std::vector<std::vector<sample_t>> part_samples(threads);
    std::atomic<uint64_t> refused{0};
    parallel(threads, n, [&](int t, uint64_t begin, uint64_t end) {
        auto pos = std::make_unique<position_t>();
        auto trace = std::make_unique<eval_trace_t>();
        std::vector<entry_t> &entries = parts[t];
        for (uint64_t i = begin; i < end; ++i) {
            sample_t sample{entries.size(), 0, 0, 0, d.results[i]};
            if (board_from_fen(*pos, d.fens[i].c_str())) {
                static_eval_traced(*pos, *trace);
                for (int w = 0; w < weight::COUNT; ++w)
                    if (trace->coefficient[w] != 0)
                        entries.push_back({static_cast<uint16_t>(w), trace->coefficient[w]});
                sample.count = static_cast<uint32_t>(entries.size() - sample.first);
                sample.phase = static_cast<float>(trace->phase) / PHASE_MAX;
                sample.scale = static_cast<float>(trace->scale);
            } else {
                ++refused;
            }
            part_samples[t].push_back(sample);
        }
    });
    d.samples.clear();
    d.entries.clear();
    for (int t = 0; t < threads; ++t) {
        const uint64_t base = d.entries.size();
        for (sample_t s : part_samples[t]) {
            s.first += base;
            d.samples.push_back(s);
        }
        d.entries.insert(d.entries.end(), parts[t].begin(), parts[t].end());
        std::vector<entry_t>().swap(parts[t]);
    }
    if (refused != 0) std::fprintf(stderr, "quoll_tune: %llu FENs refused\n", static_cast<unsigned long long>(refused));
    return true;
}

// The weights as the tuner moves them: middle-game value of weight i at
// 2 i, endgame value at 2 i + 1.
using params_t = std::vector<double>;

params_t table_params() {
    params_t p(2 * weight::COUNT);
    for (int i = 0; i < weight::COUNT; ++i) {
        p[2 * i] = eval_weights[i].mg;
        p[2 * i + 1] = eval_weights[i].eg;
    }
    return p;
}

void set_table(const params_t &p) {
    for (int i = 0; i < weight::COUNT; ++i)
        eval_weights[i] = {static_cast<int32_t>(std::lround(p[2 * i])), static_cast<int32_t>(std::lround(p[2 * i + 1]))};
    eval_weights_changed();
}

inline double linear_eval(const data_t &d, const sample_t &s, const params_t &p) {
    double mg = 0, eg = 0;
    for (uint64_t e = s.first; e < s.first + s.count; ++e) {
        const entry_t &x = d.entries[e];
        mg += x.coefficient * p[2 * x.index];
        eg += x.coefficient * p[2 * x.index + 1];
    }
    return (mg * s.phase + eg * (1 - s.phase)) * s.scale;
}

inline double sigmoid(double k, double e) { return 1.0 / (1.0 + std::exp(-k * e)); }

double error(int threads, const data_t &d, const params_t &p, double k) {
    std::vector<double> sums(threads, 0.0);
    parallel(threads, d.samples.size(), [&](int t, uint64_t begin, uint64_t end) {
        double sum = 0;
        for (uint64_t i = begin; i < end; ++i) {
            const double diff = d.samples[i].result - sigmoid(k, linear_eval(d, d.samples[i], p));
            sum += diff * diff;
        }
        sums[t] = sum;
    });
    double total = 0;
    for (double v : sums) total += v;
    return total / static_cast<double>(d.samples.size());
}

// The K that gives the least error: a golden-section search of its logarithm.
double fit_k(int threads, const data_t &d, const params_t &p) {
    double lo = std::log(0.0005), hi = std::log(0.05);
    const double g = (std::sqrt(5.0) - 1) / 2;
    double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
    double ea = error(threads, d, p, std::exp(a)), eb = error(threads, d, p, std::exp(b));
    for (int i = 0; i < 40; ++i) {
        if (ea < eb) {
            hi = b, b = a, eb = ea;
            a = hi - g * (hi - lo);
            ea = error(threads, d, p, std::exp(a));
        } else {
            lo = a, a = b, ea = eb;
            b = lo + g * (hi - lo);
            eb = error(threads, d, p, std::exp(b));
        }
    }
    return std::exp((lo + hi) / 2);
}

// The gradient of the error in the linear weights.
void linear_gradient(int threads, const data_t &d, const params_t &p, double k, params_t &grad) {
    std::vector<params_t> parts(threads, params_t(p.size(), 0.0));
    parallel(threads, d.samples.size(), [&](int t, uint64_t begin, uint64_t end) {
        params_t &g = parts[t];
        for (uint64_t i = begin; i < end; ++i) {
            const sample_t &s = d.samples[i];
            const double sig = sigmoid(k, linear_eval(d, s, p));
            // d/de of (r - sig)^2
            const double de = -2 * (s.result - sig) * sig * (1 - sig) * k * s.scale;
            const double dmg = de * s.phase, deg = de * (1 - s.phase);
            for (uint64_t e = s.first; e < s.first + s.count; ++e) {
                const entry_t &x = d.entries[e];
                g[2 * x.index] += dmg * x.coefficient;
                g[2 * x.index + 1] += deg * x.coefficient;
            }
        }
    });
    std::fill(grad.begin(), grad.end(), 0.0);
    for (const params_t &g : parts)
        for (std::size_t i = 0; i < g.size(); ++i) grad[i] += g[i] / static_cast<double>(d.samples.size());
}

// The error of the engine's own evaluation with the table as it is, over
// the first n positions.
double engine_error(int threads, const data_t &d, uint64_t n, double k) {
    std::vector<double> sums(threads, 0.0);
    parallel(threads, n, [&](int t, uint64_t begin, uint64_t end) {
        auto pos = std::make_unique<position_t>();
        pawn_table_t pawns;
        if (!pawn_table_init(pawns)) std::abort();
        double sum = 0;
        for (uint64_t i = begin; i < end; ++i) {
            if (!board_from_fen(*pos, d.fens[i].c_str())) continue;
            const int v = static_eval(*pos, pawns);
            const double white = pos->side == WHITE ? v : -v;
            const double diff = d.results[i] - sigmoid(k, white);
            sum += diff * diff;
        }
        sums[t] = sum;
    });
    double total = 0;
    for (double v : sums) total += v;
    return total / static_cast<double>(n);
}

struct bounds_t {
    std::vector<double> low, high;
    std::vector<bool> linear, fixed;  // fixed: an endgame value the evaluation does not read
    std::vector<bool> kept;           // a value of a block named by --fix
};

bounds_t block_bounds() {
    bounds_t b{params_t(2 * weight::COUNT), params_t(2 * weight::COUNT), std::vector<bool>(2 * weight::COUNT),
               std::vector<bool>(2 * weight::COUNT), std::vector<bool>(2 * weight::COUNT)};
    for (const weight_block_t &block : weight_blocks)
        for (int i = block.offset; i < block.offset + block.size; ++i)
            for (int half = 0; half < 2; ++half) {
                b.low[2 * i + half] = block.low;
                b.high[2 * i + half] = block.high;
                b.linear[2 * i + half] = block.linear;
                b.fixed[2 * i + half] = half == 1 && !block.endgame;
            }
    return b;
}

// The gradient of the nonlinear weights by central differences of the
// engine's evaluation on a sample of the positions, one unit either way.
void nonlinear_gradient(int threads, const data_t &d, const params_t &p, const bounds_t &b, double k, uint64_t sample,
                        params_t &grad) {
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (b.linear[i] || b.fixed[i] || b.kept[i]) continue;
        params_t q = p;
        q[i] = std::round(p[i]) + 1;
        set_table(q);
        const double up = engine_error(threads, d, sample, k);
        q[i] = std::round(p[i]) - 1;
        set_table(q);
        const double down = engine_error(threads, d, sample, k);
        grad[i] = (up - down) / 2;
    }
    set_table(p);
}

std::string weights_source() {
    std::string s =
        "#include \"eval/weights.h\"\n"
        "\n"
        "// The evaluation's weights, {middle game, endgame} in centipawns, block by\n"
        "// block in the order of weights.h. tools/tune/tune.cpp writes this file.\n"
        "namespace {\n"
        "\n"
        "constexpr auto initial_weights = std::to_array<score_pair_t>({\n";
    char cell[48];
    for (const weight_block_t &block : weight_blocks) {
        s += std::string("    // ") + block.name + "\n";
        for (int i = 0; i < block.size; i += block.row) {
            s += "   ";
            for (int j = i; j < i + block.row && j < block.size; ++j) {
                const score_pair_t w = eval_weights[block.offset + j];
                std::snprintf(cell, sizeof cell, " {%d, %d},", static_cast<int>(w.mg), static_cast<int>(w.eg));
                s += cell;
            }
            s += "\n";
        }
    }
    s +=
        "});\n"
        "static_assert(initial_weights.size() == weight::COUNT, \"one entry for each weight of weights.h\");\n"
        "\n"
        "}  // namespace\n"
        "\n"
        "constinit std::array<score_pair_t, weight::COUNT> eval_weights = initial_weights;\n";
    return s;
}

bool write_weights(const std::string &path) {
    std::ofstream out(path);
    out << weights_source();
    out.close();
    if (!out) {
        std::fprintf(stderr, "quoll_tune: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

[[noreturn]] void usage() {
    std::fprintf(stderr,
                 "usage: quoll_tune --data FILE [--data FILE ...] [--out PATH] [--epochs 400] [--threads N]\n"
                 "                  [--rate 1.0] [--k K] [--limit N] [--fd-sample 100000] [--fd-every 20]\n"
                 "                  [--l2 1e-8] [--fix BLOCK] ...\n"
                 "       quoll_tune --write PATH\n");
    std::exit(2);
}

}  // namespace

int main(int argc, char **argv) {
    settings_t s;
    std::string write_path;
    args_t args("quoll_tune");
    args.texts("--data", &s.data);
    args.text("--out", &s.out);
    args.number("--epochs", &s.epochs, 0, INT_MAX);
    args.number("--threads", &s.threads, 0, INT_MAX);
    args.number("--rate", &s.rate, std::numeric_limits<double>::lowest(), std::numeric_limits<double>::max());
    args.number("--k", &s.k, 0.0, std::numeric_limits<double>::max());
    args.number("--limit", &s.limit, int64_t{0}, INT64_MAX);
    args.number("--fd-sample", &s.fd_sample, int64_t{0}, INT64_MAX);
    args.number("--fd-every", &s.fd_every, 1, INT_MAX);
    args.number("--l2", &s.l2, 0.0, std::numeric_limits<double>::max());
    args.texts("--fix", &s.fixed_blocks);
    args.text("--write", &write_path);
    if (!args.parse(argc, argv)) {
        std::fprintf(stderr, "%s\n", args.error().c_str());
        usage();
    }
    if (!write_path.empty()) return write_weights(write_path) ? 0 : 1;
    if (s.data.empty() || s.rate <= 0) usage();
    const int threads = thread_count(s);

    // Block names are checked before the data are read.
    bounds_t bounds = block_bounds();
    for (const std::string &name : s.fixed_blocks) {
        const weight_block_t *block = nullptr;
        for (const weight_block_t &b : weight_blocks)
            if (name == b.name) block = &b;
        if (block == nullptr) {
            std::fprintf(stderr, "quoll_tune: no block %s in weights.h\n", name.c_str());
            return 2;
        }
        for (int i = 2 * block->offset; i < 2 * (block->offset + block->size); ++i) bounds.kept[i] = true;
    }

    data_t d;
    if (!read_data(s, d)) return 1;
    if (d.fens.empty()) {
        std::fprintf(stderr, "quoll_tune: no positions\n");
        return 1;
    }
    trace_all(threads, d);
    std::printf("positions %zu, coefficients %zu, threads %d\n", d.samples.size(), d.entries.size(), threads);

    params_t p = table_params();
    for (std::size_t i = 0; i < p.size(); ++i)
        if (bounds.fixed[i]) p[i] = 0;
    const params_t start = p;
    bool any_nonlinear = false;
    for (std::size_t i = 0; i < p.size(); ++i) any_nonlinear = any_nonlinear || (!bounds.linear[i] && !bounds.kept[i]);
    const double k = s.k > 0 ? s.k : fit_k(threads, d, p);
    const uint64_t fd_sample = std::min<uint64_t>(static_cast<uint64_t>(s.fd_sample), d.fens.size());
    std::printf("K %.6f, error %.6f\n", k, error(threads, d, p, k));
    std::fflush(stdout);

    // Adam.
    constexpr double beta1 = 0.9, beta2 = 0.999, epsilon = 1e-8;
    params_t m(p.size(), 0.0), v(p.size(), 0.0), grad(p.size(), 0.0);
    for (int epoch = 1; epoch <= s.epochs; ++epoch) {
        linear_gradient(threads, d, p, k, grad);
        const bool differences = any_nonlinear && epoch % s.fd_every == 1 % s.fd_every;
        if (differences) nonlinear_gradient(threads, d, p, bounds, k, fd_sample, grad);
        for (std::size_t i = 0; i < p.size(); ++i) grad[i] += 2 * s.l2 * (p[i] - start[i]);
        for (std::size_t i = 0; i < p.size(); ++i) {
            if (bounds.fixed[i] || bounds.kept[i] || (!bounds.linear[i] && !differences)) continue;
            m[i] = beta1 * m[i] + (1 - beta1) * grad[i];
            v[i] = beta2 * v[i] + (1 - beta2) * grad[i] * grad[i];
            const double mh = m[i] / (1 - std::pow(beta1, epoch)), vh = v[i] / (1 - std::pow(beta2, epoch));
            p[i] = std::clamp(p[i] - s.rate * mh / (std::sqrt(vh) + epsilon), bounds.low[i], bounds.high[i]);
        }
        if (differences) {
            // The nonlinear weights moved: the coefficients of the others follow them.
            set_table(p);
            trace_all(threads, d);
        }
        std::printf("epoch %d error %.6f\n", epoch, error(threads, d, p, k));
        std::fflush(stdout);
    }

    set_table(p);
    std::printf("engine error %.6f on the first %llu positions\n", engine_error(threads, d, fd_sample, k),
                static_cast<unsigned long long>(fd_sample));
    return write_weights(s.out) ? 0 : 1;
}
