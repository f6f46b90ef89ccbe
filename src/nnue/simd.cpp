#include "nnue/simd.h"

#include <atomic>

namespace {

bool detect_avx2() {
#if QUOLL_NNUE_X86
    __builtin_cpu_init();  // this runs among the static constructors, possibly before the library's own
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

const bool avx2_supported = detect_avx2();
std::atomic<bool> avx2_enabled{avx2_supported};

}  // namespace

bool nnue_avx2_supported() { return avx2_supported; }

bool nnue_avx2_enabled() { return avx2_enabled.load(std::memory_order_relaxed); }

bool nnue_use_avx2(bool on) {
    avx2_enabled.store(on && avx2_supported, std::memory_order_relaxed);
    return nnue_avx2_enabled();
}
