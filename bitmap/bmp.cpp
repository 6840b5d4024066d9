// The bitmap object: pixel grid, bit depth, colour table and resolution.
#include <string>

#include <vellumar/bmp.h>
#include "byte_order.h"
#include "format.h"
#include "grid_memory.h"
#include "messages.h"

namespace vellumar {

using detail::hasColorTable;
using detail::isSupportedDepth;
using detail::report;
using detail::white;

namespace {

constexpr Pixel rgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return Pixel{blue, green, red, 0};
}

void fillStandardTable4(std::vector<Pixel>& table) {
    for (std::size_t i = 0; i < 16; ++i) {
        const std::size_t bits = i % 8;
        const std::uint8_t level = i < 8 ? 128 : 255;
        table[i] = rgb(bits & 1 ? level : 0, bits & 2 ? level : 0, bits & 4 ? level : 0);
    }
    table[8] = rgb(192, 192, 192);
}

void fillStandardTable8(std::vector<Pixel>& table) {
    for (std::size_t i = 0; i < 256; ++i) {
        table[i] = rgb(static_cast<std::uint8_t>(32 * (i % 8)), static_cast<std::uint8_t>(32 * ((i / 8) % 8)),
                       static_cast<std::uint8_t>(64 * (i / 64)));
    }
    // The twenty fixed entries at both ends of the table.
    const Pixel low[10] = {rgb(0, 0, 0),       rgb(128, 0, 0),     rgb(0, 128, 0),   rgb(128, 128, 0),
                           rgb(0, 0, 128),     rgb(128, 0, 128),   rgb(0, 128, 128), rgb(192, 192, 192),
                           rgb(192, 220, 192), rgb(166, 202, 240)};
    const Pixel high[10] = {rgb(255, 251, 240), rgb(160, 160, 164), rgb(128, 128, 128), rgb(255, 0, 0),
                            rgb(0, 255, 0),     rgb(255, 255, 0),   rgb(0, 0, 255),     rgb(255, 0, 255),
                            rgb(0, 255, 255),   rgb(255, 255, 255)};
    for (std::size_t i = 0; i < 10; ++i) {
        table[i] = low[i];
        table[246 + i] = high[i];
    }
}

void reportOutsideTable(int index, int colorCount, const char* request) {
    report(Severity::Warning, {"Requested color number " + std::to_string(index) + " is outside the allowed",
                               "range [0," + std::to_string(colorCount - 1) + "]. Ignoring request to " +
                                   request + " this color."});
}

}  // namespace

int integerPower(int base, int exponent) {
    int result = 1;
    for (int i = 0; i < exponent; ++i) result *= base;
    return result;
}

void BITMAPFILEHEADER::swapByteOrder() {
    using detail::swapBytes;
    bfType = swapBytes(bfType);
    bfSize = swapBytes(bfSize);
    bfReserved1 = swapBytes(bfReserved1);
    bfReserved2 = swapBytes(bfReserved2);
    bfOffBits = swapBytes(bfOffBits);
}

void BITMAPINFOHEADER::swapByteOrder() {
    using detail::swapBytes;
    biSize = swapBytes(biSize);
    biWidth = swapBytes(biWidth);
    biHeight = swapBytes(biHeight);
    biPlanes = swapBytes(biPlanes);
    biBitCount = swapBytes(biBitCount);
    biCompression = swapBytes(biCompression);
    biSizeImage = swapBytes(biSizeImage);
    biXPelsPerMeter = swapBytes(biXPelsPerMeter);
    biYPelsPerMeter = swapBytes(biYPelsPerMeter);
    biClrUsed = swapBytes(biClrUsed);
    biClrImportant = swapBytes(biClrImportant);
}

BMP::BMP() : pixels(detail::allocateGrid(1, white)) {}

// The edge pixel nearest to an outside (x, y), with the warning.
Pixel& BMP::clampedPixelAt(int x, int y) {
    if (x >= width) x = width - 1;
    if (x < 0) x = 0;
    if (y >= height) y = height - 1;
    if (y < 0) y = 0;
    report(Severity::Warning, {"Attempted to access non-existent pixel;",
                               "Truncating request to fit in the range [0," + std::to_string(width - 1) + "] x [0," +
                                   std::to_string(height - 1) + "]."});
    return row(y)[x];
}

// Row y, or for a y outside the picture the nearest edge row, with the
// warning pixelAt gives.
Pixel* BMP::clampedRow(int y) {
    if (y >= 0 && y < height) return row(y);
    return &clampedPixelAt(0, y);
}

bool BMP::resize(int newWidth, int newHeight) {
    if (newWidth <= 0 || newHeight <= 0) {
        report(Severity::Warning, {"User attempted to set a non-positive width or height.",
                                   "Size remains unchanged at " + std::to_string(width) + " x " +
                                       std::to_string(height) + "."});
        return false;
    }
    // Built in full before it replaces the old grid, so a failed allocation
    // leaves the object as it was.
    pixels = detail::allocateGrid(static_cast<std::size_t>(newWidth) * static_cast<std::size_t>(newHeight), white);
    width = newWidth;
    height = newHeight;
    return true;
}

bool BMP::changeBitDepth(int newDepth) {
    if (!isSupportedDepth(newDepth)) {
        report(Severity::Warning, {"User attempted to set unsupported bit depth " + std::to_string(newDepth) + ".",
                                   "Bit depth remains unchanged at " + std::to_string(bitDepth) + "."});
        return false;
    }
    std::vector<Pixel> table(hasColorTable(newDepth) ? static_cast<std::size_t>(integerPower(2, newDepth)) : 0);
    colorTable.swap(table);
    bitDepth = newDepth;
    if (hasColorTable(newDepth)) fillStandardColorTable();
    return true;
}

int BMP::colorCount() const { return bitDepth == 32 ? integerPower(2, 24) : integerPower(2, bitDepth); }

Pixel BMP::tableColor(int index) const {
    if (!hasColorTable(bitDepth)) {
        report(Severity::Warning, {"Attempted to access color table for a BMP object",
                                   "that lacks a color table. Ignoring request."});
        return white;
    }
    if (index < 0 || index >= colorCount()) {
        reportOutsideTable(index, colorCount(), "get");
        return white;
    }
    return colorTable[static_cast<std::size_t>(index)];
}

bool BMP::setTableColor(int index, Pixel color) {
    if (!hasColorTable(bitDepth)) {
        report(Severity::Warning, {"Attempted to change color table for a BMP object",
                                   "that lacks a color table. Ignoring request."});
        return false;
    }
    if (index < 0 || index >= colorCount()) {
        reportOutsideTable(index, colorCount(), "set");
        return false;
    }
    colorTable[static_cast<std::size_t>(index)] = color;
    return true;
}

bool BMP::fillStandardColorTable() {
    switch (bitDepth) {
        case 1:
            colorTable[0] = rgb(0, 0, 0);
            colorTable[1] = rgb(255, 255, 255);
            return true;
        case 4:
            fillStandardTable4(colorTable);
            return true;
        case 8:
            fillStandardTable8(colorTable);
            return true;
        default:
            report(Severity::Warning, {"Attempted to create color table at a bit",
                                       "depth that does not require a color table.", "Ignoring request."});
            return false;
    }
}

namespace {

// The entry nearest to color, lowest index among equals; the search ends at
// the first exact match.
template <typename EntryOf>
std::uint8_t nearestIndex(const Pixel& color, int count, EntryOf entryOf) {
    int bestIndex = 0;
    int bestDistance = 999999;
    for (int i = 0; i < count; ++i) {
        const Pixel entry = entryOf(i);
        const int dr = entry.red - color.red;
        const int dg = entry.green - color.green;
        const int db = entry.blue - color.blue;
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestIndex = i;
            bestDistance = distance;
            if (bestDistance == 0) break;
        }
    }
    return static_cast<std::uint8_t>(bestIndex);
}

}  // namespace

std::uint8_t BMP::nearestTableIndex(const Pixel& color) const {
    // With a table every index below colorCount() is inside it, so the
    // entries are read directly; without one, tableColor reports that.
    if (!colorTable.empty()) {
        return nearestIndex(color, static_cast<int>(colorTable.size()),
                            [this](int i) { return colorTable[static_cast<std::size_t>(i)]; });
    }
    return nearestIndex(color, colorCount(), [this](int i) { return tableColor(i); });
}

void BMP::resetState() {
    resize(1, 1);
    changeBitDepth(1);
}

}  // namespace vellumar
