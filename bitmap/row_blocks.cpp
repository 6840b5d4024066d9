#include "row_blocks.h"

namespace vellumar::detail {

namespace {

// Columns ahead of the one being copied whose runs are requested early: each
// run is a separate trip to memory, and without the hint the trips would be
// made one after another.
constexpr int lookAhead = 8;

// A hint that the bytes at address will soon be read (or written); no effect
// on results, and nothing at all where the compiler offers no such hint.
template <bool forWriting>
inline void prefetch([[maybe_unused]] const void* address) {
#if defined(__GNUC__)
    __builtin_prefetch(address, forWriting ? 1 : 0);
#endif
}

}  // namespace

void copyColumnsToRows(const PixelGrid& grid, int width, int bottomY, int count, Pixel* rows, std::size_t rowStride) {
    const int topY = bottomY - count + 1;
    for (int x = 0; x < width; ++x) {
        if (x + lookAhead < width) {
            prefetch<false>(grid[x + lookAhead] + topY);
            prefetch<false>(grid[x + lookAhead] + bottomY);
        }
        const Pixel* column = grid[x] + bottomY;
        Pixel* out = rows + x;
        for (int k = 0; k < count; ++k) out[k * rowStride] = column[-k];
    }
}

void copyRowsToColumns(const Pixel* rows, std::size_t rowStride, int width, int bottomY, int count, PixelGrid& grid) {
    const int topY = bottomY - count + 1;
    for (int x = 0; x < width; ++x) {
        if (x + lookAhead < width) {
            prefetch<true>(grid[x + lookAhead] + topY);
            prefetch<true>(grid[x + lookAhead] + bottomY);
        }
        Pixel* column = grid[x] + bottomY;
        const Pixel* in = rows + x;
        for (int k = 0; k < count; ++k) column[-k] = in[k * rowStride];
    }
}

}  // namespace vellumar::detail
