#pragma once
// The wall clock in milliseconds, for timings that are only shown.
#include <cstdint>

// The millisecond wall clock, in wrapping signed 32-bit arithmetic: only
// differences of two readings mean anything.
int32_t time_ms();

// Milliseconds since an earlier reading of time_ms, correct across a wrap.
inline int32_t elapsed_ms(int32_t since) {
    return static_cast<int32_t>(static_cast<uint32_t>(time_ms()) - static_cast<uint32_t>(since));
}
