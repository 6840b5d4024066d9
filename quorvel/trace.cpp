#include "trace.h"

#include <algorithm>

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

PreviewArea overlayPreview(const BMP& input, BMP& output) {
    // Only the input pixels that land inside the output are laid in.
    const PreviewArea shown{std::clamp(output.getWidth() - previewLeft, 0, input.getWidth()),
                            std::clamp(output.getHeight() - previewTop, 0, input.getHeight())};
    for (int y = 0; y < shown.height; ++y) {
        const Pixel* from = input.row(y);
        Pixel* to = output.row(y + previewTop) + previewLeft;
        for (int x = 0; x < shown.width; ++x) to[x].blue = from[x].red == 0 ? 255 : 0;
    }
    return shown;
}

}  // namespace quorvel
