#pragma once
// The network's weights and its file: (768 -> 256) x 2 -> 1 with SCReLU,
// int16 weights, and one or more output buckets. The file format
// (little-endian; version 1 has 394,788 bytes):
//   char[4] "QNN1", uint32 version (1 or 2), inputs 768, hidden 256, QA 255,
//   QB 64, output scale (centipawns per unit of output), then in version 1
//   reserved 0, in version 2 the number of output buckets B (1 to 8);
//   int16 feature weights [768][256] (feature-major), x QA;
//   int16 feature biases [256], x QA;
//   int16 output weights [B][512], each bucket's: the side to move's
//   accumulator, then the other side's, x QB;
//   int16 output biases [B], x QA * QB; int16 padding 0 when B is odd.
// Version 1 is the layout of B = 1. A position is scored by the bucket of
// the pieces on the board, net_output_bucket (nnue/output_buckets.h):
// (pieces - 2) / 4, the last bucket beyond.
// The engine's net is built into the program; another can be loaded.
#include <cstddef>
#include <cstdint>
#include <string>

#include "nnue/output_buckets.h"

constexpr int NET_INPUTS = 768;
constexpr int NET_HIDDEN = 256;
constexpr int NET_QA = 255;
constexpr int NET_QB = 64;
constexpr uint32_t NET_VERSION = 1;          // one output bucket
constexpr uint32_t NET_BUCKETS_VERSION = 2;  // the bucket count in the header
constexpr std::size_t NET_HEADER_BYTES = 32;
// The size of a file of a net of buckets output buckets.
constexpr std::size_t net_file_bytes(int buckets) {
    const std::size_t biases = static_cast<std::size_t>(buckets + (buckets & 1));  // and the padding
    return NET_HEADER_BYTES +
           2 * (NET_INPUTS * NET_HIDDEN + NET_HIDDEN + static_cast<std::size_t>(buckets) * 2 * NET_HIDDEN + biases);
}
constexpr std::size_t NET_FILE_BYTES = net_file_bytes(1);  // version 1
static_assert(NET_FILE_BYTES == 394788, "the size the net format gives");
static_assert(net_file_bytes(8) == 401968, "eight output buckets");

struct net_t {
    alignas(64) int16_t feature_weights[NET_INPUTS][NET_HIDDEN];
    alignas(64) int16_t feature_biases[NET_HIDDEN];
    alignas(64) int16_t output_weights[NET_MAX_OUTPUT_BUCKETS][2 * NET_HIDDEN];
    int16_t output_biases[NET_MAX_OUTPUT_BUCKETS];
    int32_t output_buckets;  // 1 to NET_MAX_OUTPUT_BUCKETS; the others are 0
    int32_t scale;           // centipawns per unit of output
};
static_assert(sizeof(net_t::feature_weights) == 2 * NET_INPUTS * NET_HIDDEN);
static_assert(sizeof(net_t::output_weights[0]) == 4 * NET_HIDDEN);
static_assert(NET_HIDDEN % 16 == 0, "the SIMD paths take 16 lanes at a time");

// Reads a net from the bytes of a file of either version. False with a
// message that says what is wrong (size, magic, version, shape, bucket count,
// quantisation), leaving out untouched.
bool net_parse(const uint8_t *bytes, std::size_t size, net_t &out, std::string &message);

// Reads the file at path into out; false with a message naming the file.
bool net_read_file(const char *path, net_t &out, std::string &message);

// The net the evaluation uses now: the built-in one until another is loaded.
const net_t &net_active();

// Changes with every switch of the active net, so that accumulators made
// with another net are known to be stale.
uint32_t net_generation();

// Loads the file at path as the active net. On failure the active net stays
// and message says why. An empty path or "<built-in>" restores the built-in
// net. The caller makes sure no search is running.
bool net_use_file(const std::string &path, std::string &message);

// What net_use_file takes for the built-in net, and the name of the built-in
// file (nets/quoll-<hash>.nnue when it was built).
inline constexpr const char NET_BUILT_IN[] = "<built-in>";
const char *net_built_in_name();

// The bytes of the built-in net, as the build embedded them.
const uint8_t *net_built_in_bytes();
std::size_t net_built_in_size();
