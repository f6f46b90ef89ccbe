/*
 * Keeps time without a running timer: a turn's start is stamped, and the elapsed time comes off
 * only when the move is charged. That charge also stamps the next turn's start, so no time is lost
 * between the sides. The rest turns times into text and typed words into whole milliseconds,
 * through one decimal reader that both input forms share.
 */
#include "frontend/console_clock.h"

#include <cctype>
#include <cstdio>

namespace {

int64_t now_ms() { return time_now_us() / 1000; }

// "4:59.8", "1:02:03.0", "-0:00.3".
std::string shown_time(int64_t ms) {
    // The sign is kept apart because -300 ms has 0 minutes, which would lose it. Tenths are cut,
    // not rounded: 299850 ms shows as 4:59.8.
    const char *sign = ms < 0 ? "-" : "";
    if (ms < 0) ms = -ms;
    const int64_t tenths = ms / 100, seconds = tenths / 10, minutes = seconds / 60, hours = minutes / 60;
    char text[48];
    if (hours > 0)
        std::snprintf(text, sizeof text, "%s%lld:%02lld:%02lld.%lld", sign, static_cast<long long>(hours),
                      static_cast<long long>(minutes % 60), static_cast<long long>(seconds % 60),
                      static_cast<long long>(tenths % 10));
    else
        std::snprintf(text, sizeof text, "%s%lld:%02lld.%lld", sign, static_cast<long long>(minutes),
                      static_cast<long long>(seconds % 60), static_cast<long long>(tenths % 10));
    return text;
}

// A decimal number "12" or "0.25" times unit_ms, in whole ms.
bool read_decimal(const std::string &word, int64_t unit_ms, int64_t max_ms, int64_t *ms) {
    int64_t whole = 0, fraction = 0, scale = 1;
    std::size_t i = 0;
    for (; i < word.size() && std::isdigit(static_cast<unsigned char>(word[i])); ++i) {
        whole = whole * 10 + (word[i] - '0');
        // Tested at each digit, so a long word is refused before whole grows far past the limit.
        if (whole * unit_ms > max_ms) return false;
    }
    if (i == 0 && (i >= word.size() || word[i] != '.')) return false;
    if (i < word.size() && word[i] == '.') {
        // Six decimals at most: a seventh stays unread and fails the length test below. In
        // minutes, 0.25 gives 25 * 60000 / 100 = 15000 ms.
        for (++i; i < word.size() && std::isdigit(static_cast<unsigned char>(word[i])) && scale < 1000000; ++i) {
            fraction = fraction * 10 + (word[i] - '0');
            scale *= 10;
        }
    }
    if (i != word.size() || word == ".") return false;
    *ms = whole * unit_ms + fraction * unit_ms / scale;
    return *ms <= max_ms;
}

}  // namespace

void clock_set(console_clock_t &clock, int32_t moves_per_control, int64_t base_ms, int64_t inc_ms) {
    clock.on = true;
    clock.moves_per_control = moves_per_control;
    clock.base_ms = base_ms;
    clock.inc_ms = inc_ms;
    clock_restart(clock);
}

void clock_restart(console_clock_t &clock) {
    for (int side = 0; side < 2; ++side) {
        clock.left_ms[side] = clock.base_ms;
        clock.moves_in_control[side] = 0;
    }
    clock_turn_start(clock);
}

void clock_turn_start(console_clock_t &clock) { clock.turn_start_ms = now_ms(); }

bool clock_charge(console_clock_t &clock, int side) {
    const int64_t now = now_ms();
    clock.left_ms[side] -= now - clock.turn_start_ms;
    clock.turn_start_ms = now;
    // The flag is tested before the increment is added, so the increment cannot rescue a late
    // move; exactly 0 ms left still passes.
    if (clock.left_ms[side] < 0) return false;
    clock.left_ms[side] += clock.inc_ms;
    // With 40 moves per control, the 40th sets the count back to 0 and adds base_ms to the time
    // left over.
    if (clock.moves_per_control > 0 && ++clock.moves_in_control[side] == clock.moves_per_control) {
        clock.moves_in_control[side] = 0;
        clock.left_ms[side] += clock.base_ms;
    }
    return true;
}

go_clock_t clock_for_search(const console_clock_t &clock, int side) {
    go_clock_t go{};
    // The time since the turn began is already spent.
    go.time = clock.left_ms[side] - (now_ms() - clock.turn_start_ms);
    go.inc = clock.inc_ms;
    // After 39 of 40 moves this gives 1. The charge resets the count at 40, so 0 is left to mean
    // no control.
    go.movestogo = clock.moves_per_control > 0 ? clock.moves_per_control - clock.moves_in_control[side] : 0;
    return go;
}

// Shows the time as last charged or restarted; the turn in progress is not yet taken off.
std::string clock_text(const console_clock_t &clock) {
    return "clock: White " + shown_time(clock.left_ms[0]) + ", Black " + shown_time(clock.left_ms[1]);
}

std::string clock_control_text(const console_clock_t &clock) {
    if (!clock.on) return "no clock";
    std::string text = clock.moves_per_control > 0
                           ? std::to_string(clock.moves_per_control) + " moves in " + shown_time(clock.base_ms)
                           : shown_time(clock.base_ms);
    if (clock.inc_ms > 0) {
        char inc[32];
        std::snprintf(inc, sizeof inc, " + %.1f s", static_cast<double>(clock.inc_ms) / 1000.0);
        text += inc;
    }
    return text;
}

bool read_minutes(const std::string &word, int64_t max_ms, int64_t *ms) {
    const std::size_t colon = word.find(':');
    if (colon == std::string::npos) return read_decimal(word, 60000, max_ms, ms);
    int64_t minutes = 0, seconds = 0;
    const std::string tail = word.substr(colon + 1);
    // Only the seconds may have decimals, and they must stay below 60: 1:30 gives 60000 + 30000 =
    // 90000 ms, while 1:60 and 1.5:30 are refused.
    if (tail.find(':') != std::string::npos || !read_decimal(word.substr(0, colon), 60000, max_ms, &minutes) ||
        word.substr(0, colon).find('.') != std::string::npos || !read_decimal(tail, 1000, 59999, &seconds))
        return false;
    *ms = minutes + seconds;
    return *ms <= max_ms;
}

bool read_seconds(const std::string &word, int64_t max_ms, int64_t *ms) { return read_decimal(word, 1000, max_ms, ms); }
