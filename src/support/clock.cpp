#include "support/clock.h"

#include <sys/time.h>

int32_t time_ms() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    // Unsigned arithmetic wraps without undefined behaviour; the cast keeps
    // the low 32 bits.
    const uint32_t ms = static_cast<uint32_t>(tv.tv_sec) * 1000u + static_cast<uint32_t>(tv.tv_usec / 1000);
    return static_cast<int32_t>(ms);
}
