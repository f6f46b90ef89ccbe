#pragma once
// Zeroed, 64-byte aligned blocks for the hash tables, so that a bucket or an
// entry never straddles a cache line.
#include <cstddef>

// Allocates size bytes aligned to bound (a power of two); the raw address of
// the underlying block is kept in the pointer slot just before the result.
// Blocks of 2 MB or more are aligned to 2 MB and backed by huge pages where
// the system grants them.
// Returns nullptr when the system has no memory for it.
void *aligned_malloc(std::size_t size, std::size_t bound);

// Zeroes the whole underlying block and keeps the raw address in its slot.
void aligned_wipe_out(void *pointer, std::size_t size, std::size_t bound);

// Frees the block behind *pointer, if any, and sets *pointer to nullptr.
template <typename T>
void aligned_free(T *&pointer);

void aligned_free_raw(void *pointer);

template <typename T>
void aligned_free(T *&pointer) {
    aligned_free_raw(pointer);
    pointer = nullptr;
}
