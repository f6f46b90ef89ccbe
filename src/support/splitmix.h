#pragma once
// splitmix64: a small generator whose every seed, 0 included, gives a good
// sequence; each call advances the state and returns the next draw.
#include <cstdint>

constexpr uint64_t splitmix64(uint64_t &state) {
    uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}
