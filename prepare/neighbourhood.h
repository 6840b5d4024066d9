// What lies around each cell of a grey picture, within a square window cut
// off at the picture's edges: the lightest value, and the mean.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace quorvel::prepare {

struct GreyPicture {
    int width = 0;
    int height = 0;
    std::span<const std::uint8_t> values;  // row by row from the top
};

// The lightest within radius cells across and down: a window of
// 2 radius + 1 a side.
std::vector<std::uint8_t> lightestAround(const GreyPicture& picture, int radius);

// The mean within radius cells across and down.
std::vector<double> meanAround(const GreyPicture& picture, int radius);

}  // namespace quorvel::prepare
