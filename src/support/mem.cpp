#include "support/mem.h"

#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>

namespace {

// Blocks of a huge page or more start on a huge-page boundary and ask the
// kernel for huge pages: a hash probe then rarely misses the TLB as well as
// the cache.
constexpr std::size_t HUGE_PAGE = std::size_t(2) << 20;

std::size_t block_bound(std::size_t size, std::size_t bound) {
    return size >= HUGE_PAGE && bound < HUGE_PAGE ? HUGE_PAGE : bound;
}

std::size_t raw_size(std::size_t size, std::size_t bound) {
    return size + block_bound(size, bound) - 1 + sizeof(void *);
}

void *&raw_slot(void *pointer) {
    return static_cast<void **>(pointer)[-1];
}

}  // namespace

void *aligned_malloc(std::size_t size, std::size_t bound) {
    assert((bound & (bound - 1)) == 0);
    void *raw = std::malloc(raw_size(size, bound));
    if (raw == nullptr) return nullptr;
    const std::size_t align = block_bound(size, bound);
    const auto start = reinterpret_cast<std::uintptr_t>(raw) + align - 1 + sizeof(void *);
    void *aligned = reinterpret_cast<void *>(start & ~(std::uintptr_t(align) - 1));
    raw_slot(aligned) = raw;
#ifdef MADV_HUGEPAGE
    // Only advice: without huge pages the block works the same.
    if (align == HUGE_PAGE) madvise(aligned, size & ~(HUGE_PAGE - 1), MADV_HUGEPAGE);
#endif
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
