#include "nnue/evaluate.h"

#include <bit>

#include "eval/endgame.h"
#include "nnue/accumulator.h"
#include "nnue/simd.h"
#include "position/position.h"

#if QUOLL_NNUE_X86
#include <immintrin.h>
#endif
#if QUOLL_NNUE_SIMD128
#include <wasm_simd128.h>
#endif

namespace {

int16_t clamp_activation(int16_t x) { return x < 0 ? 0 : x > NET_QA ? static_cast<int16_t>(NET_QA) : x; }

#if QUOLL_NNUE_X86
// SCReLU times the weights over 16 units at a time: clamp, multiply by the
// weight in 16 bits (a clamped value up to QA times a weight up to 127
// fits), then multiply by the clamped value again and add pairs to 32 bits.
QUOLL_TARGET_AVX2 __m256i screlu_dot(const int16_t *acc, const int16_t *weights, __m256i sum) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i qa = _mm256_set1_epi16(NET_QA);
    for (int i = 0; i < NET_HIDDEN; i += 16) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(acc + i));
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(weights + i));
        const __m256i clamped = _mm256_min_epi16(_mm256_max_epi16(x, zero), qa);
        sum = _mm256_add_epi32(sum, _mm256_madd_epi16(_mm256_mullo_epi16(clamped, w), clamped));
    }
    return sum;
}
#endif

#if QUOLL_NNUE_SIMD128
// The same in WebAssembly's 128-bit lanes, 8 units at a time; its dot
// product adds pairs of 16-bit products into 32 bits as AVX2's madd does.
v128_t screlu_dot_simd128(const int16_t *acc, const int16_t *weights, v128_t sum) {
    const v128_t zero = wasm_i16x8_splat(0);
    const v128_t qa = wasm_i16x8_splat(NET_QA);
    for (int i = 0; i < NET_HIDDEN; i += 8) {
        const v128_t clamped = wasm_i16x8_min(wasm_i16x8_max(wasm_v128_load(acc + i), zero), qa);
        const v128_t weighted = wasm_i16x8_mul(clamped, wasm_v128_load(weights + i));
        sum = wasm_i32x4_add(sum, wasm_i32x4_dot_i16x8(weighted, clamped));
    }
    return sum;
}
#endif

}  // namespace

int32_t output_sum_portable(const int16_t *us, const int16_t *them, const int16_t *weights) {
    // Summed with the wrap of 32-bit lanes, as the AVX2 form sums: a net
    // whose sum leaves the int32 range gives the same wrong score on both
    // paths rather than undefined behaviour on one.
    uint32_t sum = 0;
    const int16_t *w = weights;
    for (int i = 0; i < NET_HIDDEN; ++i) {
        const int16_t c = clamp_activation(us[i]);
        sum += static_cast<uint32_t>(static_cast<int16_t>(c * w[i]) * c);
    }
    for (int i = 0; i < NET_HIDDEN; ++i) {
        const int16_t c = clamp_activation(them[i]);
        sum += static_cast<uint32_t>(static_cast<int16_t>(c * w[NET_HIDDEN + i]) * c);
    }
    return static_cast<int32_t>(sum);
}

#if QUOLL_NNUE_X86
QUOLL_TARGET_AVX2 int32_t output_sum_avx2(const int16_t *us, const int16_t *them, const int16_t *weights) {
    __m256i sum = screlu_dot(us, weights, _mm256_setzero_si256());
    sum = screlu_dot(them, weights + NET_HIDDEN, sum);
    const __m128i half = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
    const __m128i quarter = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0x4E));
    return _mm_cvtsi128_si32(_mm_add_epi32(quarter, _mm_shuffle_epi32(quarter, 0xB1)));
}
#else
int32_t output_sum_avx2(const int16_t *us, const int16_t *them, const int16_t *weights) {
    return output_sum_portable(us, them, weights);
}
#endif

#if QUOLL_NNUE_SIMD128
int32_t output_sum_simd128(const int16_t *us, const int16_t *them, const int16_t *weights) {
    v128_t sum = screlu_dot_simd128(us, weights, wasm_i32x4_splat(0));
    sum = screlu_dot_simd128(them, weights + NET_HIDDEN, sum);
    // Lanes added in the vector, where they wrap as the portable sum does.
    sum = wasm_i32x4_add(sum, wasm_i32x4_shuffle(sum, sum, 2, 3, 0, 1));
    sum = wasm_i32x4_add(sum, wasm_i32x4_shuffle(sum, sum, 1, 0, 3, 2));
    return wasm_i32x4_extract_lane(sum, 0);
}
#else
int32_t output_sum_simd128(const int16_t *us, const int16_t *them, const int16_t *weights) {
    return output_sum_portable(us, them, weights);
}
#endif

int nnue_centipawns(int32_t sum, const net_t &net, int bucket) {
    // In 64 bits: the scale may be large.
    const int64_t cp =
        (static_cast<int64_t>(sum / NET_QA) + net.output_biases[bucket]) * net.scale / (NET_QA * NET_QB);
    return cp > NNUE_SCORE_LIMIT ? NNUE_SCORE_LIMIT : cp < -NNUE_SCORE_LIMIT ? -NNUE_SCORE_LIMIT : static_cast<int>(cp);
}

int nnue_score(const accumulator_t &acc, int side, int bucket, const net_t &net) {
    const int16_t *us = acc.values[side], *them = acc.values[1 - side];
    const int16_t *weights = net.output_weights[bucket];
#if QUOLL_NNUE_SIMD128
    const int32_t sum = output_sum_simd128(us, them, weights);
#else
    const int32_t sum =
        nnue_avx2_enabled() ? output_sum_avx2(us, them, weights) : output_sum_portable(us, them, weights);
#endif
    return nnue_centipawns(sum, net, bucket);
}

int nnue_bucket(const position_t &pos, const net_t &net) {
    // A net of one bucket (the built-in one) skips the count.
    if (net.output_buckets == 1) return 0;
    return net_output_bucket(std::popcount(pos.occupied_bb()), net.output_buckets);
}

int nnue_evaluate(position_t &pos) {
    if (drawn_without_pawns(pos)) return 0;
    const accumulator_t &acc = accumulator_current(pos);
    const net_t &net = net_active();
    return nnue_score(acc, pos.side, nnue_bucket(pos, net), net);
}
