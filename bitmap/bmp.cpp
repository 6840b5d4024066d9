// The bitmap object: pixel grid, bit depth, colour table and resolution.
#include <string>
#include <string_view>
#include <utility>

#include <vellumar/bmp.h>
#include "byte_order.h"
#include "format.h"
#include "grid_memory.h"
#include "header_fields.h"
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
    report(MessageCode::NoSuchTableEntry,
           {"Requested color number " + std::to_string(index) + " is outside the allowed",
            "range [0," + std::to_string(colorCount - 1) + "]. Ignoring request to " + request + " this color."});
}

void reportNoTable(const char* request) {
    report(MessageCode::NoColorTable, {std::string("Attempted to ") + request + " color table for a BMP object",
                                       "that lacks a color table. Ignoring request."});
}

// The grid of one pixel that every object carries inside itself is not freed.
void keepOwnPixel(Pixel*) noexcept {}

// "1.06" from major 1 and minor 6: the minor number in two digits.
constexpr bool versionStringMatches(std::string_view version, int major, int minor) {
    const std::string_view digits = "0123456789";
    return major >= 0 && major <= 9 && minor >= 0 && minor <= 99 && version.size() == 4 &&
           version[0] == digits[static_cast<std::size_t>(major)] && version[1] == '.' &&
           version[2] == digits[static_cast<std::size_t>(minor / 10)] &&
           version[3] == digits[static_cast<std::size_t>(minor % 10)];
}
static_assert(versionStringMatches(VELLUMAR_VERSION_STRING, VELLUMAR_VERSION_MAJOR, VELLUMAR_VERSION_MINOR),
              "the version string says the version's numbers");

}  // namespace

int integerPower(int base, int exponent) noexcept {
    int result = 1;
    for (int i = 0; i < exponent; ++i) result *= base;
    return result;
}

void BITMAPFILEHEADER::swapByteOrder() noexcept {
    detail::forEachField(*this, [](auto& field) { field = detail::swapBytes(field); });
}

void BITMAPINFOHEADER::swapByteOrder() noexcept {
    detail::forEachField(*this, [](auto& field) { field = detail::swapBytes(field); });
}

BMP::BMP() noexcept : pixels(&onePixel, keepOwnPixel) {}

BMP::BMP(BMP&& other) noexcept
    : bitDepth(other.bitDepth),
      width(other.width),
      height(other.height),
      pixels(std::move(other.pixels)),
      colorTable(std::move(other.colorTable)),
      xPelsPerMeter(other.xPelsPerMeter),
      yPelsPerMeter(other.yPelsPerMeter),
      loadLimits(other.loadLimits),
      loadError(other.loadError),
      saveError(other.saveError),
      onePixel(other.onePixel) {
    if (pixels.get() == &other.onePixel) pixels = GridStorage(&onePixel, keepOwnPixel);
    other.becomeNew();
}

BMP& BMP::operator=(BMP&& other) noexcept {
    if (this == &other) return *this;
    bitDepth = other.bitDepth;
    width = other.width;
    height = other.height;
    onePixel = other.onePixel;
    pixels = std::move(other.pixels);  // frees this object's grid
    if (pixels.get() == &other.onePixel) pixels = GridStorage(&onePixel, keepOwnPixel);
    colorTable = std::move(other.colorTable);
    xPelsPerMeter = other.xPelsPerMeter;
    yPelsPerMeter = other.yPelsPerMeter;
    loadLimits = other.loadLimits;
    loadError = other.loadError;
    saveError = other.saveError;
    other.becomeNew();
    return *this;
}

// What the constructor makes, without an allocation: the object moved from
// ends so.
void BMP::becomeNew() noexcept {
    bitDepth = 24;
    width = 1;
    height = 1;
    onePixel = white;
    pixels = GridStorage(&onePixel, keepOwnPixel);
    colorTable.clear();
    xPelsPerMeter = 0;
    yPelsPerMeter = 0;
    loadLimits = LoadLimits{};
    loadError = MessageCode::None;
    saveError = MessageCode::None;
}

// The edge pixel nearest to an outside (x, y), with the warning.
const Pixel& BMP::clampedPixelAt(int x, int y) const {
    if (x >= width) x = width - 1;
    if (x < 0) x = 0;
    if (y >= height) y = height - 1;
    if (y < 0) y = 0;
    report(MessageCode::PixelOutOfRange,
           {"Attempted to access non-existent pixel;", "Truncating request to fit in the range [0," +
                                                           std::to_string(width - 1) + "] x [0," +
                                                           std::to_string(height - 1) + "]."});
    return row(y)[x];
}

Pixel& BMP::clampedPixelAt(int x, int y) {
    return const_cast<Pixel&>(std::as_const(*this).clampedPixelAt(x, y));
}

// Row y, or for a y outside the picture the nearest edge row, with the
// warning pixelAt gives.
Pixel* BMP::clampedRow(int y) {
    if (y >= 0 && y < height) return row(y);
    return &clampedPixelAt(0, y);
}

bool BMP::resize(int newWidth, int newHeight) {
    if (newWidth <= 0 || newHeight <= 0) {
        report(MessageCode::ResizeRefused, {"User attempted to set a non-positive width or height.",
                                            "Size remains unchanged at " + std::to_string(width) + " x " +
                                                std::to_string(height) + "."});
        return false;
    }
    // Built in full before it replaces the old grid, so a failed allocation
    // leaves the object as it was. The count is taken in 64 bits, where a
    // 32-bit size_t would wrap: a grid it cannot count is memory that cannot
    // be had.
    const auto count = static_cast<std::uint64_t>(newWidth) * static_cast<std::uint64_t>(newHeight);
    pixels = detail::allocateGrid(count, white);
    width = newWidth;
    height = newHeight;
    return true;
}

bool BMP::changeBitDepth(int newDepth) {
    if (!isSupportedDepth(newDepth)) {
        report(MessageCode::DepthRefused,
               {"User attempted to set unsupported bit depth " + std::to_string(newDepth) + ".",
                "Bit depth remains unchanged at " + std::to_string(bitDepth) + "."});
        return false;
    }
    std::vector<Pixel> table(hasColorTable(newDepth) ? static_cast<std::size_t>(integerPower(2, newDepth)) : 0);
    colorTable.swap(table);
    bitDepth = newDepth;
    if (hasColorTable(newDepth)) static_cast<void>(fillStandardColorTable());  // true at these depths
    return true;
}

int BMP::colorCount() const noexcept { return bitDepth == 32 ? integerPower(2, 24) : integerPower(2, bitDepth); }

Pixel BMP::tableColor(int index) const {
    if (!hasColorTable(bitDepth)) {
        reportNoTable("access");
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
        reportNoTable("change");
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
            report(MessageCode::NoColorTable, {"Attempted to create color table at a bit",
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
    // The rule covers the depths with a table, and there every index below
    // colorCount() is inside it. Without one there is nothing to search: one
    // warning, as tableColor gives, rather than one for each of up to 2^24
    // missing entries.
    if (colorTable.empty()) {
        reportNoTable("access");
        return 0;
    }
    return nearestIndex(color, static_cast<int>(colorTable.size()),
                        [this](int i) { return colorTable[static_cast<std::size_t>(i)]; });
}

void BMP::resetState() {
    // Neither can be refused with these values.
    static_cast<void>(resize(1, 1));
    static_cast<void>(changeBitDepth(1));
}

}  // namespace vellumar
