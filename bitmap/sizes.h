// Row and file sizes of a BMP picture, in 64-bit arithmetic so that no
// product of file or object values can overflow.
#pragma once

#include <cstdint>

namespace vellumar::detail {

constexpr std::int64_t headersSize = 14 + 40;
constexpr std::int64_t formatLimit = std::int64_t{1} << 31;  // the header's size fields are 32-bit

// Bytes that carry one row's pixels: ceil(width * depth / 8).
constexpr std::int64_t rowLength(std::int64_t width, int depth) { return (width * depth + 7) / 8; }

// The row length raised to the next multiple of 4: rows are padded to 4 bytes.
constexpr std::int64_t paddedRowLength(std::int64_t width, int depth) { return (rowLength(width, depth) + 3) / 4 * 4; }

// What stands between the headers and the rows as written: the colour table at
// the indexed depths, the three colour masks at 16 bits.
constexpr std::int64_t tableSize(int depth) {
    switch (depth) {
        case 1: return 4 * 2;
        case 4: return 4 * 16;
        case 8: return 4 * 256;
        case 16: return 3 * 4;
        default: return 0;
    }
}

// True when a file of this picture has sizes its 32-bit fields can hold.
constexpr bool fitsBmpFormat(std::int64_t width, std::int64_t height, int depth) {
    return width * depth < formatLimit &&
           headersSize + tableSize(depth) + height * paddedRowLength(width, depth) < formatLimit;
}

}  // namespace vellumar::detail
