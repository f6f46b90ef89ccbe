#pragma once
// The network's weights and its file: (768 -> 256) x 2 -> 1 with SCReLU,
// int16 weights. The file format (little-endian, 394,788 bytes):
//   char[4] "QNN1", uint32 version 1, inputs 768, hidden 256, QA 255, QB 64,
//   output scale (centipawns per unit of output), reserved 0;
//   int16 feature weights [768][256] (feature-major), x QA;
//   int16 feature biases [256], x QA;
//   int16 output weights [512]: the side to move's accumulator, then the
//   other side's, x QB;
//   int16 output bias, x QA * QB; int16 padding 0.
// The engine's net is built into the program; another can be loaded.
#include <cstddef>
#include <cstdint>
#include <string>

constexpr int NET_INPUTS = 768;
constexpr int NET_HIDDEN = 256;
constexpr int NET_QA = 255;
constexpr int NET_QB = 64;
constexpr uint32_t NET_VERSION = 1;
constexpr std::size_t NET_HEADER_BYTES = 32;
constexpr std::size_t NET_FILE_BYTES =
    NET_HEADER_BYTES + 2 * (NET_INPUTS * NET_HIDDEN + NET_HIDDEN + 2 * NET_HIDDEN + 2);
static_assert(NET_FILE_BYTES == 394788, "the size the net format gives");

struct net_t {
    alignas(64) int16_t feature_weights[NET_INPUTS][NET_HIDDEN];
    alignas(64) int16_t feature_biases[NET_HIDDEN];
    alignas(64) int16_t output_weights[2 * NET_HIDDEN];
    int16_t output_bias;
    int32_t scale;  // centipawns per unit of output
};
static_assert(sizeof(net_t::feature_weights) == 2 * NET_INPUTS * NET_HIDDEN);
static_assert(sizeof(net_t::output_weights) == 4 * NET_HIDDEN);
static_assert(NET_HIDDEN % 16 == 0, "the SIMD paths take 16 lanes at a time");

// Reads a net from the bytes of a file. False with a message that says what
// is wrong (size, magic, version, shape, quantisation), leaving out untouched.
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
