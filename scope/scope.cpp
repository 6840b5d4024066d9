/*
 * Turns a trace raster into the screen an X-Y display draws from it. measureDwell counts, for each
 * of the 256 x 256 beam positions, the raster pixels that steer the beam there. drawScreen then
 * scales every count against the largest one into green phosphor brightness.
 */
#include "scope.h"

#include <algorithm>
#include <cstddef>

namespace quorvel::scope {

namespace {

// x and y come from pixel bytes, so each stays below 256. For example, (3, 2) lands at 2 * 256 + 3
// = 515.
std::size_t positionIndex(int x, int y) {
    return static_cast<std::size_t>(y) * screenSize + static_cast<std::size_t>(x);
}

}  // namespace

DwellMap measureDwell(const vellumar::BMP& raster) {
    DwellMap dwell(static_cast<std::size_t>(screenSize) * screenSize, 0);
    for (int y = 0; y < raster.getHeight(); ++y) {
        const vellumar::Pixel* row = raster.row(y);
        // 255 - green flips the axis, so that green 255 lands in row 0, the top of the view.
        for (int x = 0; x < raster.getWidth(); ++x) ++dwell[positionIndex(row[x].red, 255 - row[x].green)];
    }
    return dwell;
}

int brightness(std::uint32_t dwell, std::uint32_t longestDwell) {
    if (dwell == 0 || longestDwell == 0) return 0;
    // 64-bit: a dwell can approach the pixel count of a very large raster.
    const std::uint64_t span = 255 - dimmestLit;
    // With dimmestLit 64 the span is 191. A dwell of 1 against a longest of 4 gives 64 + 191 / 4 =
    // 64 + 47 = 111, since integer division floors. The longest dwell gives 255.
    return dimmestLit + static_cast<int>(span * dwell / longestDwell);
}

void drawScreen(const DwellMap& dwell, vellumar::BMP& view) {
    // Neither is refused with these values.
    static_cast<void>(view.changeBitDepth(24));
    static_cast<void>(view.resize(screenSize, screenSize));
    // When every count is 0, longestDwell is 0 and brightness returns 0, so the whole view is
    // black.
    const std::uint32_t longestDwell = *std::max_element(dwell.begin(), dwell.end());
    for (int y = 0; y < screenSize; ++y) {
        for (int x = 0; x < screenSize; ++x) {
            const auto level = static_cast<std::uint8_t>(brightness(dwell[positionIndex(x, y)], longestDwell));
            // Red and blue get a quarter of the level: 255 gives 63.
            const auto tint = static_cast<std::uint8_t>(level / 4);
            view.pixelAt(x, y) = vellumar::Pixel{tint, level, tint, 0};
        }
    }
}

}  // namespace quorvel::scope
