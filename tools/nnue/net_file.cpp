/*
 * Turns float parameters into int16 values, stores and reloads them as a net file, and evaluates
 * positions on them. quantise builds the net that write_net_file stores, and read_net_file hands
 * one back only after its size, version and shape have passed. The two evaluations and the peak
 * check share accumulate, so they see identical accumulators, and the integer and float scores
 * part only in the arithmetic of the output layer.
 */
#include "nnue/net_file.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace nnue {

namespace {

// The header and the int16 arrays go to and from the file as raw memory, so the machine's byte
// order is the file's.
static_assert(std::endian::native == std::endian::little, "the file is read and written in place");

constexpr char MAGIC[4] = {'Q', 'N', 'N', '1'};
// Version 1 has one output bucket and a reserved field of 0; version 2
// gives the number of buckets there.
constexpr uint32_t SINGLE_OUTPUT_VERSION = 1;
constexpr uint32_t BUCKETS_VERSION = 2;

// Rounds to the nearest integer, halves away from zero: 0.5 at unit 255 is 127.5 and becomes 128.
// Values out of range stop at 32767 either way instead of wrapping.
int16_t quantise_one(float x, float unit) {
    const long q = std::lround(static_cast<double>(x) * unit);
    return static_cast<int16_t>(std::clamp(q, -32767L, 32767L));
}

// The order and width of these fields are the file format: 4 bytes and seven 32-bit numbers, 32
// bytes without gaps.
struct header_t {
    char magic[4];
    uint32_t version, inputs, hidden, qa, qb, scale, buckets;  // buckets: 0 in version 1
};
static_assert(sizeof(header_t) == NET_HEADER_BYTES, "the file's header");

// The accumulators of both perspectives, side to move first, in the file's
// integers (int32 here; a trained net keeps them within int16); returns the
// output bucket of the position's pieces.
int accumulate(const quantised_net_t &net, const unpacked_position_t &u, int32_t acc[2][HIDDEN]) {
    uint16_t features[2][MAX_ACTIVE];
    const int n = active_features(u, features[0], features[1]);
    for (int side = 0; side < 2; ++side) {
        for (int i = 0; i < HIDDEN; ++i) acc[side][i] = net.ft_biases[i];
        for (int k = 0; k < n; ++k) {
            // The int32 sums cannot overflow: a bias and 32 rows reach at most 33 * 32767, about
            // 1.08 million.
            const int16_t *row = &net.ft_weights[size_t{features[side][k]} * HIDDEN];
            for (int i = 0; i < HIDDEN; ++i) acc[side][i] += row[i];
        }
    }
    return net_output_bucket(n, net.buckets);
}

}  // namespace

quantised_net_t quantise(const float *parameters, const layout_t &layout) {
    quantised_net_t net;
    net.buckets = layout.buckets;
    net.ft_weights.resize(size_t{INPUTS} * HIDDEN);
    net.ft_biases.resize(HIDDEN);
    net.out_weights.resize(size_t(layout.buckets) * 2 * HIDDEN);
    net.out_biases.resize(size_t(layout.buckets));
    for (size_t i = 0; i < net.ft_weights.size(); ++i) net.ft_weights[i] = quantise_one(parameters[FT_WEIGHTS + i], QA);
    for (int i = 0; i < HIDDEN; ++i) net.ft_biases[i] = quantise_one(parameters[FT_BIASES + i], QA);
    for (size_t i = 0; i < net.out_weights.size(); ++i) net.out_weights[i] = quantise_one(parameters[OUT_WEIGHTS + i], QB);
    // The bias has the unit QA * QB = 16320, because evaluate_quantised adds it after dividing its
    // sum by QA once, which leaves the sum in that same unit.
    for (int b = 0; b < layout.buckets; ++b) net.out_biases[size_t(b)] = quantise_one(parameters[layout.out_bias(b)], QA * QB);
    return net;
}

bool write_net_file(const std::string &path, const quantised_net_t &net) {
    const bool single = net.buckets == 1;
    const header_t header = {{MAGIC[0], MAGIC[1], MAGIC[2], MAGIC[3]},
                             single ? SINGLE_OUTPUT_VERSION : BUCKETS_VERSION,
                             INPUTS, HIDDEN, QA, QB, net.scale, single ? 0u : static_cast<uint32_t>(net.buckets)};
    // The padding goes on a copy, so the caller's net keeps one bias a bucket: 3 biases are
    // written as 4, and 8 stay 8.
    std::vector<int16_t> tail = net.out_biases;
    tail.resize((tail.size() + 1) / 2 * 2, 0);  // padded to whole 4 bytes
    const std::string temporary = path + ".tmp";
    FILE *f = std::fopen(temporary.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(&header, sizeof header, 1, f) == 1;
    ok = ok && std::fwrite(net.ft_weights.data(), 2, net.ft_weights.size(), f) == net.ft_weights.size();
    ok = ok && std::fwrite(net.ft_biases.data(), 2, net.ft_biases.size(), f) == net.ft_biases.size();
    ok = ok && std::fwrite(net.out_weights.data(), 2, net.out_weights.size(), f) == net.out_weights.size();
    ok = ok && std::fwrite(tail.data(), 2, tail.size(), f) == tail.size();
    // A full disk may show only when the buffer is written out at closing, so the close counts
    // towards success before the file is renamed.
    ok = std::fclose(f) == 0 && ok;
    std::error_code error;
    if (ok) std::filesystem::rename(temporary, path, error);
    if (!ok || error) std::filesystem::remove(temporary, error);
    return ok && !error;
}

bool read_net_file(const std::string &path, quantised_net_t *net, std::string *error) {
    std::error_code size_error;
    const uintmax_t size = std::filesystem::file_size(path, size_error);
    FILE *f = size_error ? nullptr : std::fopen(path.c_str(), "rb");
    if (!f) {
        *error = "cannot read " + path;
        return false;
    }
    header_t header;
    // A file shorter than the header leaves it unset; has_header then keeps magic false, and the
    // size test below turns the file away before any field is used.
    const bool has_header = size >= sizeof header && std::fread(&header, sizeof header, 1, f) == 1;
    const bool magic = has_header && std::memcmp(header.magic, MAGIC, 4) == 0;
    // The size follows from the version and the bucket count; anything not
    // a net of this engine is sized as version 1 and told apart below.
    int buckets = 1;
    if (magic && header.version == BUCKETS_VERSION) {
        // The count comes from the file and sets the expected size and the arrays' lengths, so it
        // is bounded before either is worked out.
        if (header.buckets < 1 || header.buckets > NET_MAX_OUTPUT_BUCKETS) {
            std::fclose(f);
            *error = path + " has " + std::to_string(header.buckets) + " output buckets, not 1 to " +
                     std::to_string(NET_MAX_OUTPUT_BUCKETS);
            return false;
        }
        buckets = static_cast<int>(header.buckets);
    }
    // The size must match exactly, so a truncated file and one with extra bytes both stop here:
    // 394788 bytes for one bucket, 395812 for two.
    if (size != net_file_bytes(buckets)) {
        std::fclose(f);
        *error = path + " has " + std::to_string(size) + " bytes, not " + std::to_string(net_file_bytes(buckets)) +
                 (buckets > 1 ? " for " + std::to_string(buckets) + " output buckets" : "");
        return false;
    }
    // Everything is read into a local net, so *net stays as it was on every failure.
    quantised_net_t n;
    n.buckets = buckets;
    n.ft_weights.resize(size_t{INPUTS} * HIDDEN);
    n.ft_biases.resize(HIDDEN);
    n.out_weights.resize(size_t(buckets) * 2 * HIDDEN);
    n.out_biases.resize(size_t(buckets + (buckets & 1)));
    bool ok = has_header;
    ok = ok && std::fread(n.ft_weights.data(), 2, n.ft_weights.size(), f) == n.ft_weights.size();
    ok = ok && std::fread(n.ft_biases.data(), 2, n.ft_biases.size(), f) == n.ft_biases.size();
    ok = ok && std::fread(n.out_weights.data(), 2, n.out_weights.size(), f) == n.out_weights.size();
    ok = ok && std::fread(n.out_biases.data(), 2, n.out_biases.size(), f) == n.out_biases.size();
    std::fclose(f);
    if (!ok) {
        *error = "cannot read " + path;
        return false;
    }
    if (!magic || (header.version != SINGLE_OUTPUT_VERSION && header.version != BUCKETS_VERSION)) {
        *error = path + " is not a version 1 or 2 Quoll net";
        return false;
    }
    // The stored integers mean something only in these units and this shape. The scale may differ
    // and is taken from the file, but 0 would turn every score into 0.
    if (header.inputs != INPUTS || header.hidden != HIDDEN || header.qa != QA || header.qb != QB ||
        header.scale == 0) {
        *error = path + " has another shape (" + std::to_string(header.inputs) + " -> " +
                 std::to_string(header.hidden) + ", QA " + std::to_string(header.qa) + ", QB " +
                 std::to_string(header.qb) + ", scale " + std::to_string(header.scale) + ")";
        return false;
    }
    n.scale = header.scale;
    n.out_biases.resize(size_t(buckets));  // without the padding
    *net = std::move(n);
    return true;
}

int evaluate_quantised(const quantised_net_t &net, const unpacked_position_t &u) {
    int32_t acc[2][HIDDEN];
    const int bucket = accumulate(net, u, acc);
    const int16_t *w = &net.out_weights[size_t(bucket) * 2 * HIDDEN];
    int64_t sum = 0;
    for (int side = 0; side < 2; ++side) {
        for (int i = 0; i < HIDDEN; ++i) {
            const int32_t x = std::clamp<int32_t>(acc[side][i], 0, QA);
            // With x at most 255 and a weight within 127, the first product is at most 32385 and
            // fits int16. The second factor x completes the square, in int64.
            sum += static_cast<int64_t>(x * w[side * HIDDEN + i]) * x;
        }
    }
    // The sum is in units of QA * QA * QB. One accumulator at 255 with a weight of 64 gives
    // 4161600; divided by 255 that is 16320, and times 400 / 16320 it is 400 centipawns. Both
    // divisions drop the fraction towards zero.
    return static_cast<int>((sum / QA + net.out_biases[size_t(bucket)]) * static_cast<int64_t>(net.scale) / (QA * QB));
}

// Measures the finished sums before clamping, since clamping would hide any value above QA; the
// output bucket plays no part.
int32_t accumulator_peak(const quantised_net_t &net, const unpacked_position_t &u) {
    int32_t acc[2][HIDDEN];
    accumulate(net, u, acc);
    int32_t peak = 0;
    for (const auto &side : acc)
        for (int32_t x : side) peak = std::max(peak, x < 0 ? -x : x);
    return peak;
}

double evaluate_dequantised(const quantised_net_t &net, const unpacked_position_t &u) {
    int32_t acc[2][HIDDEN];
    const int bucket = accumulate(net, u, acc);
    const int16_t *w = &net.out_weights[size_t(bucket) * 2 * HIDDEN];
    double out = static_cast<double>(net.out_biases[size_t(bucket)]) / (QA * QB);
    for (int side = 0; side < 2; ++side) {
        for (int i = 0; i < HIDDEN; ++i) {
            // Clamping to [0, 1] after the division matches the integer clamp to [0, QA]. Nothing
            // is truncated from here on, so the gap to evaluate_quantised shows what its divisions
            // cost.
            const double a = std::clamp(acc[side][i] / static_cast<double>(QA), 0.0, 1.0);
            out += a * a * w[side * HIDDEN + i] / QB;
        }
    }
    return out * net.scale;
}

}  // namespace nnue
