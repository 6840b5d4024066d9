/*
 * Replaces the global operator new and delete, plain and over-aligned, with ones that note the
 * largest request in an atomic and refuse any request above a limit. Memory comes from malloc or
 * aligned_alloc, and every delete here frees it with free, so the new and delete halves must be
 * these replacements together. The limit is one value for the whole program: an AllocationLimit
 * stores it, and its destructor sets it back to 0, meaning none, whatever was set before.
 */
#include "allocation_probe.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> largest{0};
std::atomic<std::size_t> limit{0};  // 0: no limit

// Notes the request, and refuses it above the limit.
void watch(std::size_t size) {
    // Raises largest to size by compare-and-swap; a failed exchange loads the newer value into
    // seen, so the loop ends once seen is at least size, whatever other threads store.
    std::size_t seen = largest.load();
    while (size > seen && !largest.compare_exchange_weak(seen, size)) {
    }
    const std::size_t cap = limit.load();
    // The request is noted before it is refused, so largestAllocation also shows requests the
    // limit threw away.
    if (cap != 0 && size > cap) throw std::bad_alloc();
}

void* allocate(std::size_t size) {
    watch(size);
    // A request of 0 bytes still gets memory of its own, as malloc(0) may give null.
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}

// Big grids are asked for over-aligned, for huge pages: they count too.
void* allocateAligned(std::size_t size, std::align_val_t alignment) {
    watch(size);
    const auto align = static_cast<std::size_t>(alignment);
    // Rounds the size up to a multiple of the alignment: 100 bytes at 64 become 128, and 0 bytes
    // become 64.
    const std::size_t rounded = (std::max<std::size_t>(size, 1) + align - 1) / align * align;  // as aligned_alloc wants
    if (void* memory = std::aligned_alloc(align, rounded)) return memory;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void* operator new(std::size_t size, std::align_val_t alignment) { return allocateAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return allocateAligned(size, alignment); }
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }

namespace quorvel::testing {

std::size_t largestAllocation() { return largest.load(); }
void resetLargestAllocation() { largest.store(0); }

AllocationLimit::AllocationLimit(std::size_t bytes) { limit.store(bytes); }
AllocationLimit::~AllocationLimit() { limit.store(0); }

}  // namespace quorvel::testing
