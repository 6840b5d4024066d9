#include "grid_memory.h"

#include <algorithm>
#include <cstdint>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace vellumar {

void detail::FreeGrid::operator()(Pixel* grid) const noexcept { ::operator delete(grid); }

namespace detail {

GridStorage allocateUnpaintedGrid(std::size_t count) {
    // Pixel is an aggregate of four bytes, so the pixels begin to exist with
    // the storage (C++20 [intro.object]); their values are whatever it held.
    if (count > SIZE_MAX / sizeof(Pixel)) throw std::bad_alloc();
    const std::size_t bytes = count * sizeof(Pixel);
    void* storage = ::operator new(bytes);
    adviseHugePages(storage, bytes);
    return GridStorage(static_cast<Pixel*>(storage));
}

GridStorage allocateGrid(std::size_t count, Pixel fill) {
    GridStorage grid = allocateUnpaintedGrid(count);
    std::fill_n(grid.get(), count, fill);
    return grid;
}

void adviseHugePages([[maybe_unused]] void* start, [[maybe_unused]] std::size_t bytes) {
#ifdef __linux__
    // Every fresh 4 KiB page costs a fault when a grid is first painted, and a
    // 4096 x 4096 grid has 16384 of them; a 2 MiB page replaces 512. Only the
    // whole 2 MiB pages inside the block can be offered, and the kernel may
    // still decline; either way the block works as before.
    constexpr std::uintptr_t hugePage = std::uintptr_t{2} << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t first = (begin + hugePage - 1) & ~(hugePage - 1);
    const std::uintptr_t last = (begin + bytes) & ~(hugePage - 1);
    if (first < last) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

}  // namespace detail
}  // namespace vellumar
