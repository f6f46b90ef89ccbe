#include "nnue/accumulator.h"

#include <cstring>

#include "nnue/simd.h"
#include "position/bitboard.h"
#include "position/position.h"

#if QUOLL_NNUE_SIMD128
#include <wasm_simd128.h>
#endif

namespace {

constexpr int STACK_MASK = NNUE_STACK_SIZE - 1;

// out = in - the removed rows + the added rows, in one pass over the
// hidden units. The counts are fixed at compile time so that the loop has
// no inner loop and vectorises; int16 sums wrap as the format's do.
template <int Removed, int Added>
[[gnu::always_inline]] inline void apply_rows(int16_t *__restrict out, const int16_t *__restrict in,
                                              const int16_t *const *removed, const int16_t *const *added) {
    for (int i = 0; i < NET_HIDDEN; ++i) {
        int16_t v = in[i];
        for (int r = 0; r < Removed; ++r) v = static_cast<int16_t>(v - removed[r][i]);
        for (int a = 0; a < Added; ++a) v = static_cast<int16_t>(v + added[a][i]);
        out[i] = v;
    }
}

template <int Removed, int Added>
void apply_portable(int16_t *out, const int16_t *in, const int16_t *const *removed, const int16_t *const *added) {
    apply_rows<Removed, Added>(out, in, removed, added);
}

#if QUOLL_NNUE_X86
// The same loop, vectorised for AVX2 by the compiler.
template <int Removed, int Added>
QUOLL_TARGET_AVX2 void apply_avx2(int16_t *out, const int16_t *in, const int16_t *const *removed,
                                  const int16_t *const *added) {
    apply_rows<Removed, Added>(out, in, removed, added);
}
#endif

#if QUOLL_NNUE_SIMD128
// The same sums eight units at a time in WebAssembly's 128-bit lanes, which
// wrap in 16 bits as the portable ones do.
template <int Removed, int Added>
void apply_simd128(int16_t *out, const int16_t *in, const int16_t *const *removed, const int16_t *const *added) {
    for (int i = 0; i < NET_HIDDEN; i += 8) {
        v128_t v = wasm_v128_load(in + i);
        for (int r = 0; r < Removed; ++r) v = wasm_i16x8_sub(v, wasm_v128_load(removed[r] + i));
        for (int a = 0; a < Added; ++a) v = wasm_i16x8_add(v, wasm_v128_load(added[a] + i));
        wasm_v128_store(out + i, v);
    }
}
#endif

using apply_fn = void (*)(int16_t *, const int16_t *, const int16_t *const *, const int16_t *const *);

// By removed and added count: a quiet move or promotion (1, 1), a capture
// (2, 1), a castle (2, 2), the null move (0, 0).
template <int Removed, int Added>
apply_fn pick(bool avx2) {
#if QUOLL_NNUE_X86
    if (avx2) return apply_avx2<Removed, Added>;
#endif
    (void)avx2;
#if QUOLL_NNUE_SIMD128
    return apply_simd128<Removed, Added>;
#else
    return apply_portable<Removed, Added>;
#endif
}

apply_fn apply_for(int removed, int added, bool avx2) {
    switch (removed * 3 + added) {
        case 0: return pick<0, 0>(avx2);
        case 1 * 3 + 1: return pick<1, 1>(avx2);
        case 2 * 3 + 1: return pick<2, 1>(avx2);
        case 2 * 3 + 2: return pick<2, 2>(avx2);
        case 1 * 3 + 0: return pick<1, 0>(avx2);
        case 0 * 3 + 1: return pick<0, 1>(avx2);
        case 1 * 3 + 2: return pick<1, 2>(avx2);
        case 0 * 3 + 2: return pick<0, 2>(avx2);
        default: return pick<2, 0>(avx2);
    }
}

// The entry above from the one below and the changes of the move between.
void update(const accumulator_t &below, nnue_ply_t &above, const net_t &net, bool avx2) {
    const board_changes_t &c = above.changes;
    const apply_fn apply = apply_for(c.removed_count, c.added_count, avx2);
    for (int perspective = WHITE; perspective <= BLACK; ++perspective) {
        const int16_t *removed[2], *added[2];
        for (int i = 0; i < c.removed_count; ++i)
            removed[i] = net.feature_weights[nnue_feature(perspective, c.removed[i].code, c.removed[i].square)];
        for (int i = 0; i < c.added_count; ++i)
            added[i] = net.feature_weights[nnue_feature(perspective, c.added[i].code, c.added[i].square)];
        apply(above.accumulator.values[perspective], below.values[perspective], removed, added);
    }
    above.computed = 1;
}

}  // namespace

int nnue_feature(int perspective, int code, int square) {
    const int sq = rsz[square];
    const int relative = perspective == BLACK ? sq ^ 56 : sq;
    const int other_side = piece_colour(code) != perspective;
    return other_side * 384 + (piece_type(code) - PAWN) * 64 + relative;
}

void accumulator_refresh(const position_t &pos, const net_t &net, accumulator_t &out) {
    for (int perspective = WHITE; perspective <= BLACK; ++perspective) {
        int16_t *values = out.values[perspective];
        std::memcpy(values, net.feature_biases, sizeof net.feature_biases);
        for (uint64_t pieces = pos.occupied_bb(); pieces != 0;) {
            const int square = rsu[pop_lowest(pieces)];
            const int16_t *row = net.feature_weights[nnue_feature(perspective, pos.piece_on(square), square)];
            for (int i = 0; i < NET_HIDDEN; ++i) values[i] = static_cast<int16_t>(values[i] + row[i]);
        }
    }
}

const accumulator_t &accumulator_current(position_t &pos) {
    nnue_stack_t &stack = pos.nnue;
    nnue_ply_t &now = stack.plies[stack.top];
    const uint32_t generation = net_generation();
    if (stack.generation != generation) {
        // Made with another net: none of the line's entries count.
        stack.generation = generation;
        stack.below = 0;
        now.computed = 0;
    }
    if (now.computed) return now.accumulator;

    const net_t &net = net_active();
    int first = stack.top;
    for (int steps = 0; steps < stack.below && !stack.plies[first].computed; ++steps)
        first = (first - 1) & STACK_MASK;
    if (!stack.plies[first].computed) {
        accumulator_refresh(pos, net, now.accumulator);
        now.computed = 1;
        return now.accumulator;
    }
    const bool avx2 = nnue_avx2_enabled();
    for (int at = first; at != stack.top;) {
        const int next = (at + 1) & STACK_MASK;
        update(stack.plies[at].accumulator, stack.plies[next], net, avx2);
        at = next;
    }
    return now.accumulator;
}
