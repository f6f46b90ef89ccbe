#include "support/mem.h"

#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

std::size_t raw_size(std::size_t size, std::size_t bound) {
    return size + bound - 1 + sizeof(void *);
}

void *&raw_slot(void *pointer) {
    return static_cast<void **>(pointer)[-1];
}

}  // namespace

void *aligned_malloc(std::size_t size, std::size_t bound) {
    assert((bound & (bound - 1)) == 0);
    void *raw = std::malloc(raw_size(size, bound));
    if (raw == nullptr) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw) + bound - 1 + sizeof(void *);
    void *aligned = reinterpret_cast<void *>(start & ~(std::uintptr_t(bound) - 1));
    raw_slot(aligned) = raw;
    return aligned;
}

void aligned_wipe_out(void *pointer, std::size_t size, std::size_t bound) {
    assert((bound & (bound - 1)) == 0);
    void *raw = raw_slot(pointer);
    std::memset(raw, 0, raw_size(size, bound));
    raw_slot(pointer) = raw;
}

void aligned_free_raw(void *pointer) {
    if (pointer != nullptr) std::free(raw_slot(pointer));
}
