/*
 * Moves a block of count file rows, ending at grid row bottomY, between the column-major grid and
 * row-major scratch in either direction, each column giving or taking one contiguous run while
 * columns further ahead are prefetched.
 */
#include "row_blocks.h"

namespace vellumar::detail {

void copyColumnsToRows(const PixelGrid& grid, int width, int bottomY, int count, Pixel* rows, std::size_t rowStride) {
    // The run's other end: bottomY 31, count 16 gives topY 16; both ends are prefetched, as a run
    // may straddle two cache lines.
    const int topY = bottomY - count + 1;
    for (int x = 0; x < width; ++x) {
        if (x + prefetchLookAhead < width) {
            prefetch<false>(grid[x + prefetchLookAhead] + topY);
            prefetch<false>(grid[x + prefetchLookAhead] + bottomY);
        }
        const Pixel* column = grid[x] + bottomY;
        Pixel* out = rows + x;
        // column[-k] steps down from bottomY, so scratch row k receives grid row bottomY - k.
        for (int k = 0; k < count; ++k) out[static_cast<std::size_t>(k) * rowStride] = column[-k];
    }
}

void copyRowsToColumns(const Pixel* rows, std::size_t rowStride, int width, int bottomY, int count, PixelGrid& grid) {
    const int topY = bottomY - count + 1;
    for (int x = 0; x < width; ++x) {
        if (x + prefetchLookAhead < width) {
            prefetch<true>(grid[x + prefetchLookAhead] + topY);
            prefetch<true>(grid[x + prefetchLookAhead] + bottomY);
        }
        Pixel* column = grid[x] + bottomY;
        const Pixel* in = rows + x;
        // Same mapping reversed: scratch row k fills grid row bottomY - k.
        for (int k = 0; k < count; ++k) column[-k] = in[static_cast<std::size_t>(k) * rowStride];
    }
}

}  // namespace vellumar::detail
