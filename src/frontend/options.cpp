#include "frontend/options.h"

#include <sys/time.h>

options_t opt_;

void options_init() {
    opt->infinite = 0;
    opt->max_time = 50000;
    opt->soft_time = 30000;
    opt->window = 20;
    opt->reset_timer = 0;
    opt->multipv = 1;
    opt->move_overhead = 50;
    opt->show_wdl = 0;
}

int32_t time_ms() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    // Unsigned arithmetic wraps without undefined behaviour; the cast keeps
    // the low 32 bits.
    const uint32_t ms = static_cast<uint32_t>(tv.tv_sec) * 1000u + static_cast<uint32_t>(tv.tv_usec / 1000);
    return static_cast<int32_t>(ms);
}
