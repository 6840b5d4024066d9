// The 1-bit picture quorvel draws, made from a picture's cells: which grey of
// each cell counts, the level that splits dark from light, and the dots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <vellumar/bmp.h>

#include "cells.h"

namespace quorvel::prepare {

// Which grey of a cell is thresholded.
enum class Pooling {
    OnePixel,  // the cell is one source pixel
    Darkest,   // the darkest pixel of its block, so that a thin line stays a line
    Mean,      // the block's mean: the darkest would have made most cells dark (a texture)
};

enum class LevelChoice {
    Given,     // by the caller
    Otsu,      // Otsu's level of the picture's greys
    OtsuPastLightShapes,  // Otsu's, moved up past lighter shapes that stand apart from the ground
    OneShade,  // the picture has one grey, or greys closer than an edge: mid-grey decides
    Local,     // each cell against the light around it, for a picture in uneven light
};

struct Threshold {
    LevelChoice choice = LevelChoice::Otsu;
    // A cell darker than level is a dot. For Local: darker than level / 255 of
    // the light around it.
    int level = 128;
    // For Local: the light around the cells ranges from lightLowest to lightHighest.
    int lightLowest = 0;
    int lightHighest = 255;
};

struct PrepareOptions {
    std::optional<int> threshold;  // a level to use in place of the one chosen
};

struct Preparation {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> dots;  // 1 for a dot, row by row from the top
    std::size_t dotCount = 0;
    Pooling pooling = Pooling::OnePixel;
    double darkestShare = 0;  // for Mean: the share of cells the darkest would have made dots
    Threshold threshold;
};

Preparation prepare(const pictures::Cells& cells, const PrepareOptions& options);

// The picture quorvel reads: side x side at 1 bit per pixel, white, each dot
// a square of enlargement x enlargement black pixels, the whole centred.
// False when the picture cannot be made (no memory).
[[nodiscard]] bool drawDots(const Preparation& preparation, int enlargement, int side, vellumar::BMP& picture);

}  // namespace quorvel::prepare
