// The size of the trace raster, the video frame quorvel writes and
// quorvel-scope draws the screen of: a 1024 x 768 picture, a common video mode.
#pragma once

namespace quorvel {

inline constexpr int rasterWidth = 1024;
inline constexpr int rasterHeight = 768;

}  // namespace quorvel
