#pragma once
// The choice between the network's portable code and its SIMD forms. On
// x86 it is made at run time: the default build runs on any x86-64 (and on
// i386), and takes AVX2 where the processor has it. The WebAssembly build
// made with -msimd128 takes SIMD128 at compile time: a module holds one
// instruction set, and one with SIMD does not load where it is missing.

#if defined(__x86_64__) || defined(__i386__)
#define QUOLL_NNUE_X86 1
#define QUOLL_TARGET_AVX2 __attribute__((target("avx2")))
#else
#define QUOLL_NNUE_X86 0
#endif

#if defined(__wasm_simd128__)
#define QUOLL_NNUE_SIMD128 1
#else
#define QUOLL_NNUE_SIMD128 0
#endif

// Whether the processor runs AVX2 code.
bool nnue_avx2_supported();

// Whether the network takes its AVX2 forms now: on where supported, unless
// turned off.
bool nnue_avx2_enabled();

// Turns the AVX2 forms on or off, for the tests and benchmarks that compare
// them with the portable code; returns whether they are on (never without
// the processor's support).
bool nnue_use_avx2(bool on);
