#pragma once
// The network file the engine reads (QNN1; version 1, 394,788 bytes, for a
// net of one output bucket, version 2 for several; the layout is in
// tools/nets.md): the trainer's float parameters quantised and written, and a
// file read back and evaluated, in integers as the engine computes it and in
// floats from the same quantised values.
#include <cstdint>
#include <string>
#include <vector>

#include "nnue/network.h"

namespace nnue {

constexpr size_t NET_HEADER_BYTES = 32;
// The bytes of a file of a net of buckets output buckets: the weights of
// each, then their biases, padded to whole 4 bytes. Version 1's layout is
// that of one bucket.
constexpr size_t net_file_bytes(int buckets) {
    const size_t out_biases = size_t(buckets + (buckets & 1));
    return NET_HEADER_BYTES + 2 * (size_t{INPUTS} * HIDDEN + HIDDEN + size_t(buckets) * 2 * HIDDEN + out_biases);
}
constexpr size_t NET_FILE_BYTES = net_file_bytes(1);
static_assert(NET_FILE_BYTES == 394788, "the size the engine expects");

struct quantised_net_t {
    uint32_t scale = OUTPUT_SCALE;
    int buckets = 1;                   // version 1 for one, version 2 for more
    std::vector<int16_t> ft_weights;   // [feature][HIDDEN]
    std::vector<int16_t> ft_biases;    // [HIDDEN]
    std::vector<int16_t> out_weights;  // [bucket][2 * HIDDEN]
    std::vector<int16_t> out_biases;   // [bucket]
};

// The float parameters (layout of network.h) rounded to the file's units.
quantised_net_t quantise(const float *parameters, const layout_t &layout);

// Writes the file through a temporary name, so that a reader never sees half
// of it; false when it cannot be written.
bool write_net_file(const std::string &path, const quantised_net_t &net);

// Reads and checks a file (size, magic, version, shape, units); on failure
// returns false and says why in *error.
bool read_net_file(const std::string &path, quantised_net_t *net, std::string *error);

// The evaluation in centipawns for the side to move, in integers as the
// engine does it, with the output bucket of the position's pieces.
int evaluate_quantised(const quantised_net_t &net, const unpacked_position_t &u);

// The largest magnitude of the position's accumulators: the engine sums them
// in int16, so a net must keep this within 32767.
int32_t accumulator_peak(const quantised_net_t &net, const unpacked_position_t &u);

// The same net in floats (the quantised values divided by their units), in
// centipawns: the trainer's forward pass on what the file holds.
double evaluate_dequantised(const quantised_net_t &net, const unpacked_position_t &u);

}  // namespace nnue
