#include "grid_memory.h"

#include <algorithm>
#include <cstdint>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace vellumar {
namespace detail {

namespace {

constexpr std::size_t hugePage = std::size_t{2} << 20;

void freeGrid(Pixel* grid) noexcept { ::operator delete(grid); }

void freeGridOnHugePages(Pixel* grid) noexcept { ::operator delete(grid, std::align_val_t{hugePage}); }

}  // namespace

GridStorage allocateUnpaintedGrid(std::uint64_t count) {
    // Pixel is an aggregate of four bytes, so the pixels begin to exist with
    // the storage; their values are whatever it held.
    if (count > (SIZE_MAX - hugePage) / sizeof(Pixel)) throw std::bad_alloc();
    const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(Pixel);
    if (bytes < hugePage) return GridStorage(static_cast<Pixel*>(::operator new(bytes)), freeGrid);
    // A grid of a huge page or more takes whole huge pages from a huge-page
    // boundary on, so that every page of it can be one, its last included;
    // the rest of that last page is never used.
    const std::size_t wholePages = (bytes + hugePage - 1) / hugePage * hugePage;
    void* storage = ::operator new(wholePages, std::align_val_t{hugePage});
    adviseHugePages(storage, wholePages);
    return GridStorage(static_cast<Pixel*>(storage), freeGridOnHugePages);
}

GridStorage allocateGrid(std::uint64_t count, Pixel fill) {
    GridStorage grid = allocateUnpaintedGrid(count);
    std::fill_n(grid.get(), static_cast<std::size_t>(count), fill);
    return grid;
}

void adviseHugePages([[maybe_unused]] void* start, [[maybe_unused]] std::size_t bytes) {
#ifdef __linux__
    // Every fresh 4 KiB page costs a fault when a grid is first painted, and a
    // 4096 x 4096 grid has 16384 of them; a 2 MiB page replaces 512. Only the
    // whole 2 MiB pages inside the block can be offered, and the kernel may
    // still decline; either way the block works as before.
    const auto begin = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t first = (begin + hugePage - 1) & ~(hugePage - 1);
    const std::uintptr_t last = (begin + bytes) & ~(hugePage - 1);
    if (first < last) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

}  // namespace detail
}  // namespace vellumar
