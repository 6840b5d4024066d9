// What an X-Y display draws from a trace raster: every raster pixel steers the
// beam to x = red, y = 255 - green, and the screen lights where the beam rests.
#pragma once

#include <cstdint>
#include <vector>

#include <vellumar/bmp.h>

namespace quorvel::scope {

// The beam reaches 256 x 256 positions: one byte per deflection axis.
inline constexpr int screenSize = 256;

// Lit positions are never dimmer than this, so a position the beam touched
// once still stands out clearly from the black of one it never touched.
inline constexpr int dimmestLit = 64;

// The largest raster drawn: 16 trace rasters' pixels (a grid of 48 MiB), in
// any shape, what quorvel writes and whatever else a view can be made of.
inline constexpr std::int64_t mostRasterPixels = std::int64_t{16} * 1024 * 768;

// Raster pixels spent at each beam position, indexed y * screenSize + x.
using DwellMap = std::vector<std::uint32_t>;

// Counts how many pixels of the raster hold the beam at each position.
DwellMap measureDwell(const vellumar::BMP& raster);

// Brightness of a position: 0 where the beam never rests, otherwise from
// dimmestLit (shortest dwell) up to 255 (the longest dwell on the screen),
// in proportion to the dwell time.
int brightness(std::uint32_t dwell, std::uint32_t longestDwell);

// Makes view the 256 x 256 screen at 24 bits: black where the beam never rests,
// phosphor green (green = brightness, red = blue = brightness / 4) where it does.
void drawScreen(const DwellMap& dwell, vellumar::BMP& view);

}  // namespace quorvel::scope
