// Moving blocks of file rows between the column-major grid and row-major
// scratch. Walking a single row through the columns touches one cache line
// and one page per pixel; a block of rows takes a short contiguous run from
// each column instead, which the caches and the TLB can follow.
#pragma once

#include <cstddef>

#include <vellumar/bmp.h>

namespace vellumar::detail {

// Rows per block: sixteen 4-byte pixels fill one 64-byte cache line of a column.
inline constexpr int blockRows = 16;

// Scratch rows a cache line longer than the row: with widths that are powers
// of two the rows would otherwise all fall into the same cache sets.
inline std::size_t scratchRowStride(int width) { return static_cast<std::size_t>(width) + 16; }

// Files store rows bottom-up, so scratch row k is grid row bottomY - k, for
// k from 0 to count - 1; scratch rows start rowStride pixels apart.
void copyColumnsToRows(const PixelGrid& grid, int width, int bottomY, int count, Pixel* rows, std::size_t rowStride);
void copyRowsToColumns(const Pixel* rows, std::size_t rowStride, int width, int bottomY, int count, PixelGrid& grid);

// A hint that the bytes at address will soon be read (or written); no effect
// on results, and nothing at all where the compiler offers no such hint.
template <bool forWriting>
inline void prefetch([[maybe_unused]] const void* address) {
#if defined(__GNUC__)
    __builtin_prefetch(address, forWriting ? 1 : 0);
#endif
}

// Columns ahead of the one being copied whose runs are requested early: each
// run is a separate trip to memory, and without the hint the trips would be
// made one after another.
inline constexpr int prefetchLookAhead = 8;

// Has store(pixel, k, x) set grid pixel (x, bottomY - k) for every x and each
// k from 0 to count - 1: a block of file rows decoded straight into the
// columns, each column taking one contiguous run. The runs a few columns
// ahead are requested early, as each is a separate trip to memory.
template <typename Store>
void storeRowsInColumns(PixelGrid& grid, int width, int bottomY, int count, const Store& store) {
    const int topY = bottomY - count + 1;
    for (int x = 0; x < width; ++x) {
        if (x + prefetchLookAhead < width) {
            prefetch<true>(grid[x + prefetchLookAhead] + topY);
            prefetch<true>(grid[x + prefetchLookAhead] + bottomY);
        }
        Pixel* column = grid[x] + bottomY;
        for (int k = 0; k < count; ++k) store(column[-k], k, x);
    }
}

}  // namespace vellumar::detail
