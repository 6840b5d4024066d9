// The BMP format as the library uses it, named once: header sizes, the
// compression values, depths, the default resolution, white, and the sizes of
// rows and files. Sizes are computed in 64-bit arithmetic, so that no product of
// file or object values can overflow.
#pragma once

#include <cstdint>

#include <vellumar/bmp.h>

namespace vellumar::detail {

// The 14-byte file header and the 40-byte info header, the only one written.
inline constexpr std::int64_t fileHeaderSize = 14;
inline constexpr std::int64_t infoHeaderSize = 40;
inline constexpr std::int64_t headersSize = fileHeaderSize + infoHeaderSize;

// The file's first two bytes, "BM", read as a little-endian value.
inline constexpr std::uint16_t bmpSignature = 0x4D42;
static_assert(BITMAPFILEHEADER{}.bfType == bmpSignature, "a new file header carries the signature");

// The values of biCompression the reader tells apart, by the format's names.
// Internal, as a platform header may define these names as macros.
inline constexpr std::uint32_t BI_RGB = 0;        // uncompressed
inline constexpr std::uint32_t BI_RLE8 = 1;       // run-length encoded, 8 bits
inline constexpr std::uint32_t BI_RLE4 = 2;       // run-length encoded, 4 bits
inline constexpr std::uint32_t BI_BITFIELDS = 3;  // uncompressed, with three colour masks

// The header's size fields are 32-bit.
inline constexpr std::int64_t formatLimit = std::int64_t{1} << 31;

// Written where the object knows no resolution: about 96 pixels per inch.
inline constexpr std::int32_t defaultPelsPerMeter = 3780;
static_assert(BITMAPINFOHEADER{}.biXPelsPerMeter == defaultPelsPerMeter &&
                  BITMAPINFOHEADER{}.biYPelsPerMeter == defaultPelsPerMeter,
              "a new info header carries the default resolution");

// The depths read and written: 1, 4 and 8 through a colour table, 16, 24, 32 direct.
constexpr bool hasColorTable(int depth) { return depth == 1 || depth == 4 || depth == 8; }
constexpr bool isSupportedDepth(int depth) {
    return hasColorTable(depth) || depth == 16 || depth == 24 || depth == 32;
}

// A new grid's pixels, and colour-table entries the file does not give.
inline constexpr Pixel white{255, 255, 255, 0};

// The 16-bit colour masks: 5-5-5, what a file without masks means, and 5-6-5,
// what the writer writes.
inline constexpr std::uint16_t redMask555 = 0x7C00;
inline constexpr std::uint16_t greenMask555 = 0x03E0;
inline constexpr std::uint16_t blueMask555 = 0x001F;
inline constexpr std::uint16_t redMask565 = 0xF800;
inline constexpr std::uint16_t greenMask565 = 0x07E0;
inline constexpr std::uint16_t blueMask565 = 0x001F;

// Bytes that carry one row's pixels: ceil(width * depth / 8).
constexpr std::int64_t rowLength(std::int64_t width, int depth) { return (width * depth + 7) / 8; }

// The row length raised to the next multiple of 4: rows are padded to 4 bytes.
constexpr std::int64_t paddedRowLength(std::int64_t width, int depth) { return (rowLength(width, depth) + 3) / 4 * 4; }

// The one check of every row codec: length bytes hold a row of width pixels.
constexpr bool holdsRow(std::int64_t length, std::int64_t width, int depth) {
    return length >= rowLength(width, depth);
}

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
