/*
 * Turns interleaved pixels into greys and gathers one page's rows from a RowSource into cells
 * through a BlockReducer sized by fitInBox.
 */
#include "row_source.h"

#include <cstddef>
#include <vector>

namespace quorvel::pictures {

namespace {

// A grey over white, by its opacity.
std::uint8_t onWhite(unsigned grey, unsigned alpha) {
    // Alpha 255 keeps the grey and 0 gives white; adding 127 rounds the division, so grey 0 at
    // alpha 128 gives (32385 + 127) / 255 = 127.
    return static_cast<std::uint8_t>((grey * alpha + 255u * (255u - alpha) + 127u) / 255u);
}

}  // namespace

void toGreys(std::span<const std::uint8_t> pixels, int bands, bool negate, std::span<std::uint8_t> greys) {
    const auto step = static_cast<std::size_t>(bands);
    const bool hasColour = bands >= 3;
    // The alpha band is the last one when there are 2 or 4 bands; greys.size() sets how many
    // pixels are read.
    const bool hasAlpha = bands == 2 || bands == 4;
    for (std::size_t x = 0; x < greys.size(); ++x) {
        const std::uint8_t* pixel = pixels.data() + x * step;
        unsigned grey = hasColour ? luminance(pixel[0], pixel[1], pixel[2]) : pixel[0];
        if (negate) grey = 255u - grey;
        greys[x] = hasAlpha ? onWhite(grey, pixel[step - 1]) : static_cast<std::uint8_t>(grey);
    }
}

Cells reduceRows(RowSource& source, int rows, int box) {
    // The box is fitted to this page's rows, not to the source's whole height.
    const CellSize size = fitInBox(source.width(), rows, box);
    BlockReducer reducer(source.width(), rows, size.width, size.height);
    std::vector<std::uint8_t> greys(static_cast<std::size_t>(source.width()));
    for (int row = 0; row < rows; ++row) {
        source.nextRow(greys);
        reducer.addRow(greys);
    }
    return reducer.take();
}

}  // namespace quorvel::pictures
