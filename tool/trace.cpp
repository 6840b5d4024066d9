#include "trace.h"

#include <algorithm>
#include <climits>

namespace quorvel {

using vellumar::BMP;
using vellumar::Pixel;

namespace {

Pixel traceColor(const Dot& dot) {
    Pixel pixel;
    pixel.red = static_cast<std::uint8_t>(dot.x & 0xFF);
    pixel.green = static_cast<std::uint8_t>(255 - (dot.y & 0xFF));
    pixel.blue = 0;
    pixel.alpha = 0;
    return pixel;
}

// An input coordinate moved into the output; past INT_MAX it stays at INT_MAX,
// which pixelAt clamps to the edge like any other outside position.
int shifted(int inputCoordinate, int offset) {
    return static_cast<int>(std::min<std::int64_t>(std::int64_t{inputCoordinate} + offset, INT_MAX));
}

}  // namespace

DotCount collectDots(const BMP& input, DotList& dots, std::ostream& rowNumbers) {
    DotCount count;
    const int width = input.getWidth();
    const int height = input.getHeight();
    for (int y = 0; y < height; ++y) {
        const Pixel* row = input.row(y);
        for (int x = 0; x < width; ++x) {
            if (row[x].red != 0) continue;
            if (count.kept < dotListCapacity) {
                dots[static_cast<std::size_t>(count.kept)] = Dot{x, y};
                ++count.kept;
            } else {
                ++count.leftOut;
            }
        }
        rowNumbers << y << std::endl;
    }
    return count;
}

void fillTraceRaster(BMP& output, const DotList& dots, std::int32_t count) {
    if (count <= 0) return;
    const int width = output.getWidth();
    const int height = output.getHeight();
    // Pixel n = y * width + x shows dot (n / dotHold) mod count. Walked in
    // scan order a run of dotHold pixels at a time, the dot index moves on by
    // one after each run, with no division per pixel. A run cut short by the
    // end of a row goes on at the start of the next.
    std::int32_t dotIndex = 0;
    int heldFor = 0;  // n mod dotHold: pixels of the current run already written
    for (int y = 0; y < height; ++y) {
        Pixel* row = output.row(y);
        for (int x = 0; x < width;) {
            const int run = std::min(dotHold - heldFor, width - x);
            std::fill_n(row + x, run, traceColor(dots[static_cast<std::size_t>(dotIndex)]));
            x += run;
            heldFor += run;
            if (heldFor == dotHold) {
                heldFor = 0;
                if (++dotIndex == count) dotIndex = 0;
            }
        }
    }
}

void overlayPreview(BMP& input, BMP& output) {
    const int width = input.getWidth();
    const int height = input.getHeight();
    for (int inputY = 0; inputY < height; ++inputY) {
        const int y = shifted(inputY, previewTop);
        for (int inputX = 0; inputX < width; ++inputX) {
            const int x = shifted(inputX, previewLeft);
            // Read and written through pixelAt each time, so an input pixel
            // that falls outside the output is clamped (and reported) on both.
            Pixel working = output.pixelAt(x, y);
            working.blue = input.pixelAt(inputX, inputY).red == 0 ? 255 : 0;
            output.pixelAt(x, y) = working;
        }
    }
}

}  // namespace quorvel
