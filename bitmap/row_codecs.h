// One codec per depth: a decoder turns the bytes of one file row into a row of
// pixels, an encoder turns a row of pixels into the bytes of one file row.
// They know rows only: no file, no checks, no messages. The caller makes sure
// that width is at least 1, that the bytes hold the row (holdsRow in
// format.h) and that the pixel row has width pixels. An encoder writes
// exactly rowLength(width, depth) bytes, so padding after them keeps what the
// caller put there.
//
// load and save call them on the grid's rows; the public packRowN and
// unpackRowN of BMP are thin wrappers over the same functions.
#pragma once

#include <cstdint>

#include <vellumar/bmp.h>
#include "format.h"
#include "vector_path.h"

namespace vellumar::detail {

// ---------------------------------------------------------------- 32 bits
// Blue, green, red and alpha, four bytes a pixel: the pixel's own bytes.

void decodeRow32(const std::uint8_t* bytes, int width, Pixel* row);
void encodeRow32(const Pixel* row, int width, std::uint8_t* bytes);

// ---------------------------------------------------------------- 24 bits
// Blue, green, red, three bytes a pixel; alpha is not stored.

// What a decoded 24-bit row does with alpha: load clears it, as a new grid's
// pixels have alpha 0, and unpackRow24 leaves it as it was.
enum class Alpha24 { Cleared, Kept };

// path: the instructions they may use (Alpha24::Kept uses the plain loop).
void decodeRow24(const std::uint8_t* bytes, int width, Alpha24 alpha, Pixel* row,
                 VectorPath path = availableVectorPath());
void encodeRow24(const Pixel* row, int width, std::uint8_t* bytes, VectorPath path = availableVectorPath());

// ---------------------------------------------------------------- 16 bits
// One little-endian word a pixel. Read through the file's three channel
// masks, each channel keeping the top five bits of its field, scaled to
// 0..248; written as 5-6-5. Alpha is not stored: the decoder sets it to 0,
// as a new grid has it.

// The three channel masks of a 16-bit file and how far each field is shifted
// down so that at most its top five bits remain.
struct ChannelMasks {
    std::uint16_t red = redMask555;  // 5-5-5 unless the file gives its own masks
    std::uint16_t green = greenMask555;
    std::uint16_t blue = blueMask555;
    int redShift = 0;
    int greenShift = 0;
    int blueShift = 0;

    void computeShifts();
};

void decodeRow16(const std::uint8_t* bytes, int width, const ChannelMasks& masks, Pixel* row);
void encodeRow16(const Pixel* row, int width, std::uint8_t* bytes);

// ---------------------------------------------------------------- 1, 4 and 8 bits
// Colour-table indices of `depth` bits, the leftmost pixel in the most
// significant bits of each byte. The decoder stores entryOf(index) for each
// index and never looks at the unused low bits of the row's last byte; the
// encoder packs indexOf(pixel) and leaves those bits 0. entryOf and indexOf
// are what make them fast in load and save (the table itself, a remembered
// search) and safe in the public wrappers (tableColor, nearestTableIndex).

template <int depth, typename EntryOf>
void decodeIndexedRow(const std::uint8_t* bytes, int width, const EntryOf& entryOf, Pixel* row) {
    static_assert(depth == 1 || depth == 4 || depth == 8);
    constexpr int perByte = 8 / depth;
    constexpr unsigned lowBits = (1u << depth) - 1;
    const int wholeBytes = width / perByte;
    for (int i = 0; i < wholeBytes; ++i, row += perByte) {
        const unsigned byte = bytes[i];
        for (int k = 0; k < perByte; ++k) row[k] = entryOf((byte >> (8 - depth * (k + 1))) & lowBits);
    }
    const unsigned last = width % perByte != 0 ? bytes[wholeBytes] : 0;
    for (int k = 0; k < width % perByte; ++k) row[k] = entryOf((last >> (8 - depth * (k + 1))) & lowBits);
}

template <int depth, typename IndexOf>
void encodeIndexedRow(const Pixel* row, int width, IndexOf&& indexOf, std::uint8_t* bytes) {
    static_assert(depth == 1 || depth == 4 || depth == 8);
    constexpr int perByte = 8 / depth;
    for (int x = 0; x < width; ++bytes) {
        unsigned byte = 0;
        for (int k = 0; k < perByte && x < width; ++k, ++x) {
            byte |= unsigned{indexOf(row[x])} << (8 - depth * (k + 1));
        }
        *bytes = static_cast<std::uint8_t>(byte);
    }
}

}  // namespace vellumar::detail
