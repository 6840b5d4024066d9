#include "trace.h"

#include <algorithm>

namespace quorvel {

using vellumar::BMP;
using vellumar::Pixel;

namespace {

Pixel traceColour(const Dot& dot) {
    Pixel pixel;
    pixel.red = static_cast<std::uint8_t>(dot.x & 0xFF);
    pixel.green = static_cast<std::uint8_t>(255 - (dot.y & 0xFF));
    pixel.blue = 0;
    pixel.alpha = 0;
    return pixel;
}

}  // namespace

DotCount collectDots(BMP& input, DotList& dots, std::ostream& rowNumbers) {
    DotCount count;
    const int width = input.getWidth();
    const int height = input.getHeight();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (input.pixelAt(x, y).red != 0) continue;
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
    // Pixel n = y * width + x shows dot (n / dotHold) mod count. The raster is
    // filled column by column, the order in which the grid stores it. A step
    // down a column adds width to n: the dot index moves on by
    // width / dotHold, and by one more whenever the hold phase n mod dotHold
    // passes dotHold, all without a division per pixel.
    const std::int32_t dotStep = (width / dotHold) % count;
    const int phaseStep = width % dotHold;
    for (int x = 0; x < width; ++x) {
        Pixel* column = output.column(x);
        // When rows are whole multiples of dotHold, the columns of one hold
        // group show the same dot in every row: copies of the group's first.
        if (phaseStep == 0 && x % dotHold != 0) {
            std::copy_n(output.column(x - 1), height, column);
            continue;
        }
        std::int32_t dotIndex = (x / dotHold) % count;
        int phase = x % dotHold;
        for (int y = 0; y < height; ++y) {
            column[y] = traceColour(dots[static_cast<std::size_t>(dotIndex)]);
            dotIndex += dotStep;
            phase += phaseStep;
            if (phase >= dotHold) {
                phase -= dotHold;
                ++dotIndex;
            }
            if (dotIndex >= count) dotIndex -= count;
        }
    }
}

PreviewArea overlayPreview(BMP& input, BMP& output) {
    // Only the input pixels that land inside the output are laid in, so every
    // pixelAt stays inside both pictures.
    const PreviewArea shown{std::clamp(output.getWidth() - previewLeft, 0, input.getWidth()),
                            std::clamp(output.getHeight() - previewTop, 0, input.getHeight())};
    for (int inputY = 0; inputY < shown.height; ++inputY) {
        for (int inputX = 0; inputX < shown.width; ++inputX) {
            Pixel& covered = output.pixelAt(inputX + previewLeft, inputY + previewTop);
            covered.blue = input.pixelAt(inputX, inputY).red == 0 ? 255 : 0;
        }
    }
    return shown;
}

}  // namespace quorvel
