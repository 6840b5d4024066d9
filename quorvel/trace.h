// The trace encoding: the dark pixels of the input become a dot list, the dot
// list becomes a 1024 x 768 raster whose red byte is a dot's column and whose
// green byte is 255 minus its row, and the input itself is laid into the blue
// channel as a preview.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>

#include <vellumar/bmp.h>
#include "dot.h"
#include "trace_raster.h"

namespace quorvel {

// The pixel count of a 256 x 256 input: such an input never needs more dots.
inline constexpr std::int32_t dotListCapacity = 65536;
using DotList = std::array<Dot, dotListCapacity>;

// Each dot is shown for dotHold consecutive pixels of the raster.
inline constexpr int dotHold = 8;

// Where the input's top-left corner lands in the raster: a 256 x 256 input sits
// in its middle.
inline constexpr int previewLeft = 384;
inline constexpr int previewTop = 256;

struct DotCount {
    std::int32_t kept = 0;     // entries of the dot list in use
    std::int64_t leftOut = 0;  // dark pixels found once the list was full
};

// Lists the pixels whose red byte is 0, in scan order (rows from the top,
// columns from the left), keeping the first dotListCapacity of them. After each
// row its number goes to rowNumbers as one line.
DotCount collectDots(const vellumar::BMP& input, DotList& dots, std::ostream& rowNumbers);

// Writes every pixel of output, in scan order: pixel n shows dot
// (n / dotHold) mod count, and the walk through the list carries on across rows.
// Does nothing when count is not positive, as there is nothing to show.
void fillTraceRaster(vellumar::BMP& output, const DotList& dots, std::int32_t count);

// The part of the input a preview shows: its top-left width x height pixels.
struct PreviewArea {
    int width = 0;
    int height = 0;
};

// Sets the blue byte of the output pixels the input covers, placed at
// (previewLeft, previewTop): 255 where the input pixel's red byte is 0, else 0.
// The preview is cut at the output's edges; returns the part that is shown.
PreviewArea overlayPreview(const vellumar::BMP& input, vellumar::BMP& output);

}  // namespace quorvel
