// A decoded picture handed over a row of greys at a time, top row first:
// colours turned grey, negated when asked, and transparent parts laid on
// white. Pages or frames follow one another, each pageHeight() rows.
#pragma once

#include <cstdint>
#include <span>

#include "cells.h"

namespace quorvel::pictures {

class RowSource {
public:
    virtual ~RowSource() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;  // of all pages together
    virtual int pageHeight() const = 0;
    // The next row into greys, which holds width() values; throws PictureError.
    virtual void nextRow(std::span<std::uint8_t> greys) = 0;
};

// Interleaved 8-bit pixels of one to four bands (grey, grey and alpha, RGB,
// RGBA) as greys, one a pixel.
void toGreys(std::span<const std::uint8_t> pixels, int bands, bool negate, std::span<std::uint8_t> greys);

// The next `rows` rows of the source, a page, reduced into a box x box square.
Cells reduceRows(RowSource& source, int rows, int box);

}  // namespace quorvel::pictures
