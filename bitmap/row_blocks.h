// Moving blocks of file rows between the column-major grid and row-major
// scratch. Walking a single row through the columns touches one cache line
// and one page per pixel; a block of rows takes a short contiguous run from
// each column instead, which the caches and the TLB can follow.
#pragma once

#include <cstddef>

#include "bmp.h"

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

}  // namespace vellumar::detail
