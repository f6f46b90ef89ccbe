#pragma once
// The network's score of a position: the output layer over the two
// accumulators, the side to move's first, with the output bucket of the
// pieces on the board.
#include <cstdint>

#include "nnue/net.h"

struct position_t;
struct accumulator_t;

// The scores the network gives stay inside this bound, clear of the
// tablebase and mate scores.
constexpr int NNUE_SCORE_LIMIT = 8000;

// The static evaluation of the engine, in centipawns for the side to move:
// the active net's score, brought up to date incrementally; 0 for the
// pawnless endings that cannot be won (eval/endgame.h).
int nnue_evaluate(position_t &pos);

// The output layer's sum over the activations (SCReLU of each accumulator,
// times a bucket's 2 * NET_HIDDEN output weights), in units of QA * QA * QB;
// us is the side to move's accumulator. The portable form, the AVX2 one
// (where the processor has it) and the WebAssembly SIMD128 one (in a build
// made with -msimd128) give the same sum; each falls back to the portable
// form where it cannot run.
int32_t output_sum_portable(const int16_t *us, const int16_t *them, const int16_t *weights);
int32_t output_sum_avx2(const int16_t *us, const int16_t *them, const int16_t *weights);
int32_t output_sum_simd128(const int16_t *us, const int16_t *them, const int16_t *weights);

// Centipawns of an output bucket's sum, as the net format defines them,
// clamped to NNUE_SCORE_LIMIT.
int nnue_centipawns(int32_t sum, const net_t &net, int bucket);

// The net's score of an accumulator for a side to move with an output
// bucket, without the draw rule: the whole integer inference after the
// first layer.
int nnue_score(const accumulator_t &acc, int side, int bucket, const net_t &net);

// The output bucket of a position for a net.
int nnue_bucket(const position_t &pos, const net_t &net);
