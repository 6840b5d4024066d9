// The row codecs of every depth, then the public packRowN and unpackRowN of
// BMP over them, side by side.
#include "row_codecs.h"

#include <cstdint>
#include <cstring>
#include <span>

#include "format.h"

namespace vellumar {
namespace detail {

// ---------------------------------------------------------------- 32 bits

void decodeRow32(const std::uint8_t* bytes, int width, Pixel* row) {
    std::memcpy(row, bytes, 4 * static_cast<std::size_t>(width));
}

void encodeRow32(const Pixel* row, int width, std::uint8_t* bytes) {
    std::memcpy(bytes, row, 4 * static_cast<std::size_t>(width));
}

// ---------------------------------------------------------------- 24 bits

namespace {

void decodeRow24Plain(const std::uint8_t* bytes, int width, Alpha24 alpha, Pixel* row) {
    if (alpha == Alpha24::Kept) {
        for (int x = 0; x < width; ++x, bytes += 3) {
            row[x].blue = bytes[0];
            row[x].green = bytes[1];
            row[x].red = bytes[2];
        }
        return;
    }
    // Each pixel is moved as four bytes, stepping by three, and the fourth
    // (the next pixel's blue) is then cleared as alpha. The last pixel is
    // taken byte by byte: its fourth byte may lie past the row.
    const int last = width - 1;
    for (int x = 0; x < last; ++x, bytes += 3) {
        Pixel pixel;
        std::memcpy(&pixel, bytes, 4);
        pixel.alpha = 0;
        row[x] = pixel;
    }
    row[last] = Pixel{bytes[0], bytes[1], bytes[2], 0};
}

void encodeRow24Plain(const Pixel* row, int width, std::uint8_t* bytes) {
    // The same the other way: four bytes out per pixel, stepping by three, so
    // that the next pixel overwrites the fourth; the last pixel writes three.
    const int last = width - 1;
    for (int x = 0; x < last; ++x, bytes += 3) std::memcpy(bytes, &row[x], 4);
    bytes[0] = row[last].blue;
    bytes[1] = row[last].green;
    bytes[2] = row[last].red;
}

#if VELLUMAR_X86_VECTORS
using Bytes16 = std::uint8_t __attribute__((vector_size(16)));

// Four pixels at a time, each group one byte shuffle of 16 bytes of which 12
// are the group's; the loops stop while 16 bytes are left in the row, and the
// plain loop takes the rest.
VELLUMAR_TARGET("ssse3") void decodeRow24Ssse3(const std::uint8_t* bytes, int width, Pixel* row) {
    const Bytes16 zero{};
    int x = 0;
    for (; x + 6 <= width; x += 4, bytes += 12) {
        Bytes16 group;
        std::memcpy(&group, bytes, sizeof group);
        const Bytes16 pixels =
            __builtin_shufflevector(group, zero, 0, 1, 2, 16, 3, 4, 5, 16, 6, 7, 8, 16, 9, 10, 11, 16);
        std::memcpy(static_cast<void*>(row + x), &pixels, sizeof pixels);
    }
    decodeRow24Plain(bytes, width - x, Alpha24::Cleared, row + x);
}

VELLUMAR_TARGET("ssse3") void encodeRow24Ssse3(const Pixel* row, int width, std::uint8_t* bytes) {
    int x = 0;
    for (; x + 6 <= width; x += 4, bytes += 12) {
        Bytes16 pixels;
        std::memcpy(&pixels, row + x, sizeof pixels);
        // The last four bytes are the next group's to overwrite.
        const Bytes16 group =
            __builtin_shufflevector(pixels, pixels, 0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 15, 15, 15, 15);
        std::memcpy(bytes, &group, sizeof group);
    }
    encodeRow24Plain(row + x, width - x, bytes);
}
#endif

}  // namespace

void decodeRow24(const std::uint8_t* bytes, int width, Alpha24 alpha, Pixel* row, [[maybe_unused]] VectorPath path) {
#if VELLUMAR_X86_VECTORS
    if (alpha == Alpha24::Cleared && path >= VectorPath::Ssse3) return decodeRow24Ssse3(bytes, width, row);
#endif
    decodeRow24Plain(bytes, width, alpha, row);
}

void encodeRow24(const Pixel* row, int width, std::uint8_t* bytes, [[maybe_unused]] VectorPath path) {
#if VELLUMAR_X86_VECTORS
    if (path >= VectorPath::Ssse3) return encodeRow24Ssse3(row, width, bytes);
#endif
    encodeRow24Plain(row, width, bytes);
}

// ---------------------------------------------------------------- 16 bits

namespace {

int shiftOf(unsigned mask) {
    int shift = 0;
    for (; mask > 31; mask >>= 1) ++shift;
    return shift;
}

}  // namespace

void ChannelMasks::computeShifts() {
    redShift = shiftOf(red);
    greenShift = shiftOf(green);
    blueShift = shiftOf(blue);
}

void decodeRow16(const std::uint8_t* bytes, int width, const ChannelMasks& masks, Pixel* row) {
    for (int x = 0; x < width; ++x, bytes += 2) {
        const auto word = static_cast<unsigned>(bytes[0] | bytes[1] << 8);
        const auto channel = [word](std::uint16_t mask, int shift) {
            return static_cast<std::uint8_t>(((word & mask) >> shift) << 3);
        };
        row[x] = Pixel{channel(masks.blue, masks.blueShift), channel(masks.green, masks.greenShift),
                       channel(masks.red, masks.redShift), 0};
    }
}

void encodeRow16(const Pixel* row, int width, std::uint8_t* bytes) {
    for (int x = 0; x < width; ++x, bytes += 2) {
        const auto word =
            static_cast<unsigned>((row[x].red >> 3) << 11 | (row[x].green >> 2) << 5 | (row[x].blue >> 3));
        bytes[0] = static_cast<std::uint8_t>(word);
        bytes[1] = static_cast<std::uint8_t>(word >> 8);
    }
}

}  // namespace detail

// ---------------------------------------------------------------- the public wrappers
// The encoders read only rows inside the picture, and the indexed ones only
// an object with a table to search; the decoders write only inside the grid
// (clampedRow) and look indices up through tableColor, which refuses what the
// table lacks. The pointer forms are the span forms over `length` bytes.

using detail::holdsRow;

namespace {

// A length from a span, kept where holdsRow can weigh it.
std::int64_t lengthOf(std::size_t size) {
    return size > static_cast<std::size_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(size);
}

}  // namespace

bool BMP::packRow1(std::span<std::uint8_t> bytes, int y) const {
    if (colorTable.empty() || y < 0 || y >= height || !holdsRow(lengthOf(bytes.size()), width, 1)) return false;
    detail::encodeIndexedRow<1>(row(y), width, [this](const Pixel& color) { return nearestTableIndex(color); },
                                bytes.data());
    return true;
}

bool BMP::unpackRow1(std::span<const std::uint8_t> bytes, int y) {
    if (!holdsRow(lengthOf(bytes.size()), width, 1)) return false;
    detail::decodeIndexedRow<1>(bytes.data(), width,
                                [this](unsigned index) { return tableColor(static_cast<int>(index)); }, clampedRow(y));
    return true;
}

bool BMP::packRow4(std::span<std::uint8_t> bytes, int y) const {
    if (colorTable.empty() || y < 0 || y >= height || !holdsRow(lengthOf(bytes.size()), width, 4)) return false;
    detail::encodeIndexedRow<4>(row(y), width, [this](const Pixel& color) { return nearestTableIndex(color); },
                                bytes.data());
    return true;
}

bool BMP::unpackRow4(std::span<const std::uint8_t> bytes, int y) {
    if (!holdsRow(lengthOf(bytes.size()), width, 4)) return false;
    detail::decodeIndexedRow<4>(bytes.data(), width,
                                [this](unsigned index) { return tableColor(static_cast<int>(index)); }, clampedRow(y));
    return true;
}

bool BMP::packRow8(std::span<std::uint8_t> bytes, int y) const {
    if (colorTable.empty() || y < 0 || y >= height || !holdsRow(lengthOf(bytes.size()), width, 8)) return false;
    detail::encodeIndexedRow<8>(row(y), width, [this](const Pixel& color) { return nearestTableIndex(color); },
                                bytes.data());
    return true;
}

bool BMP::unpackRow8(std::span<const std::uint8_t> bytes, int y) {
    if (!holdsRow(lengthOf(bytes.size()), width, 8)) return false;
    detail::decodeIndexedRow<8>(bytes.data(), width,
                                [this](unsigned index) { return tableColor(static_cast<int>(index)); }, clampedRow(y));
    return true;
}

bool BMP::packRow24(std::span<std::uint8_t> bytes, int y) const {
    if (y < 0 || y >= height || !holdsRow(lengthOf(bytes.size()), width, 24)) return false;
    detail::encodeRow24(row(y), width, bytes.data());
    return true;
}

bool BMP::unpackRow24(std::span<const std::uint8_t> bytes, int y) {
    if (!holdsRow(lengthOf(bytes.size()), width, 24)) return false;
    detail::decodeRow24(bytes.data(), width, detail::Alpha24::Kept, clampedRow(y));
    return true;
}

bool BMP::packRow32(std::span<std::uint8_t> bytes, int y) const {
    if (y < 0 || y >= height || !holdsRow(lengthOf(bytes.size()), width, 32)) return false;
    detail::encodeRow32(row(y), width, bytes.data());
    return true;
}

bool BMP::unpackRow32(std::span<const std::uint8_t> bytes, int y) {
    if (!holdsRow(lengthOf(bytes.size()), width, 32)) return false;
    detail::decodeRow32(bytes.data(), width, clampedRow(y));
    return true;
}

namespace {

// length bytes at bytes, or none for a negative length, which no row fits.
template <typename Byte>
std::span<Byte> spanOf(Byte* bytes, int length) {
    return length > 0 ? std::span<Byte>(bytes, static_cast<std::size_t>(length)) : std::span<Byte>();
}

}  // namespace

bool BMP::packRow1(std::uint8_t* bytes, int length, int y) const { return packRow1(spanOf(bytes, length), y); }
bool BMP::packRow4(std::uint8_t* bytes, int length, int y) const { return packRow4(spanOf(bytes, length), y); }
bool BMP::packRow8(std::uint8_t* bytes, int length, int y) const { return packRow8(spanOf(bytes, length), y); }
bool BMP::packRow24(std::uint8_t* bytes, int length, int y) const { return packRow24(spanOf(bytes, length), y); }
bool BMP::packRow32(std::uint8_t* bytes, int length, int y) const { return packRow32(spanOf(bytes, length), y); }
bool BMP::unpackRow1(const std::uint8_t* bytes, int length, int y) { return unpackRow1(spanOf(bytes, length), y); }
bool BMP::unpackRow4(const std::uint8_t* bytes, int length, int y) { return unpackRow4(spanOf(bytes, length), y); }
bool BMP::unpackRow8(const std::uint8_t* bytes, int length, int y) { return unpackRow8(spanOf(bytes, length), y); }
bool BMP::unpackRow24(const std::uint8_t* bytes, int length, int y) { return unpackRow24(spanOf(bytes, length), y); }
bool BMP::unpackRow32(const std::uint8_t* bytes, int length, int y) { return unpackRow32(spanOf(bytes, length), y); }

}  // namespace vellumar
