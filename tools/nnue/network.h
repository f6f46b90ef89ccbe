#pragma once
// The shape of the network, (768 -> 256) x 2 -> 1 with SCReLU and one or
// more output buckets, and where its float parameters sit in the one array
// the trainer keeps them in (the gradients and Adam's moments use the same
// layout).
#include <cstddef>

#include "nnue/features.h"
#include "nnue/output_buckets.h"

namespace nnue {

constexpr int HIDDEN = 256;
constexpr int QA = 255;                // the accumulator's unit: 1.0 is QA
constexpr int QB = 64;                 // the output weights' unit
constexpr int OUTPUT_SCALE = 400;      // centipawns per unit of net output

constexpr size_t FT_WEIGHTS = 0;                                 // [feature][HIDDEN]
constexpr size_t FT_BIASES = FT_WEIGHTS + size_t{INPUTS} * HIDDEN;  // [HIDDEN]
constexpr size_t OUT_WEIGHTS = FT_BIASES + HIDDEN;               // [bucket][2 * HIDDEN], side to move first

// The output layer's place for a number of output buckets: each bucket's
// weights, then the buckets' biases. With one bucket it is the layout of
// the single-output net, so that its runs and checkpoints stay the same.
struct layout_t {
    int buckets = 1;

    constexpr size_t out_weights(int bucket) const { return OUT_WEIGHTS + size_t(bucket) * 2 * HIDDEN; }
    constexpr size_t out_bias(int bucket) const { return out_weights(buckets) + size_t(bucket); }
    constexpr size_t parameters() const { return out_bias(buckets); }
    // Padded so that every thread's share of the array starts on a cache line.
    constexpr size_t padded() const { return (parameters() + 15) / 16 * 16; }
};
static_assert(layout_t{1}.parameters() == OUT_WEIGHTS + 2 * HIDDEN + 1, "one bucket: the weights and one bias");

// The bounds the trainer keeps the floats within, so that they quantise into
// int16 and clamp(x) * w of the output layer stays within int16.
constexpr float FT_LIMIT = 32767.0f / QA;
constexpr float OUT_WEIGHT_LIMIT = 127.0f / QB;
constexpr float OUT_BIAS_LIMIT = 32767.0f / (QA * QB);

}  // namespace nnue
