/*
 * Computes, for each cell of a grey picture, the lightest value and the mean within a square
 * window that is cut off at the picture's edges. Both are separable: one pass runs along the rows,
 * and a second runs along the columns over the first pass's output. This gives the same result as
 * scanning the full square at every cell.
 */
#include "neighbourhood.h"

#include <algorithm>
#include <cstddef>

namespace quorvel::prepare {

namespace {

// Row-major index, computed in size_t so that y * width cannot overflow an int.
std::size_t at(int x, int y, int width) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
}

// The lightest along rows (across) or columns (down).
std::vector<std::uint8_t> lightestAlong(const std::vector<std::uint8_t>& in, int width, int height, int radius,
                                        bool across) {
    std::vector<std::uint8_t> out(in.size());
    const int length = across ? width : height;
    const int lines = across ? height : width;
    for (int line = 0; line < lines; ++line) {
        const auto index = [&](int position) { return across ? at(position, line, width) : at(line, position, width); };
        for (int position = 0; position < length; ++position) {
            const int last = std::min(length - 1, position + radius);
            // Starts from 0, the lowest byte, so the result is exactly the maximum over the
            // clipped window; with radius 0 each value stays as it was.
            std::uint8_t lightest = 0;
            for (int other = std::max(0, position - radius); other <= last; ++other) {
                lightest = std::max(lightest, in[index(other)]);
            }
            out[index(position)] = lightest;
        }
    }
    return out;
}

}  // namespace

std::vector<std::uint8_t> lightestAround(const GreyPicture& picture, int radius) {
    const std::vector<std::uint8_t> across =
        lightestAlong({picture.values.begin(), picture.values.end()}, picture.width, picture.height, radius, true);
    // The maximum along rows, followed by the maximum of those along columns, equals the maximum
    // over the whole square window.
    return lightestAlong(across, picture.width, picture.height, radius, false);
}

std::vector<double> meanAround(const GreyPicture& picture, int radius) {
    // Running sums along each axis in turn, of the values and of how many
    // there are, so that a window cut off by an edge divides by its own count.
    const auto sumAlong = [&](const std::vector<double>& in, bool across) {
        std::vector<double> out(in.size());
        const int length = across ? picture.width : picture.height;
        const int lines = across ? picture.height : picture.width;
        for (int line = 0; line < lines; ++line) {
            const auto index = [&](int position) {
                return across ? at(position, line, picture.width) : at(line, position, picture.width);
            };
            double windowSum = 0;
            // The window for position 0 covers 0 to radius, cut at length - 1. For example, radius
            // 2 with length 3 sums positions 0 to 2.
            for (int position = 0; position <= std::min(radius, length - 1); ++position) windowSum += in[index(position)];
            for (int position = 0; position < length; ++position) {
                // At each position the window is [position - radius, position + radius]. Storing
                // the sum first, then adding position + radius + 1 and dropping position - radius,
                // moves the window one step for the next position.
                out[index(position)] = windowSum;
                if (position + radius + 1 < length) windowSum += in[index(position + radius + 1)];
                if (position - radius >= 0) windowSum -= in[index(position - radius)];
            }
        }
        return out;
    };
    std::vector<double> sums = sumAlong(sumAlong({picture.values.begin(), picture.values.end()}, true), false);
    // Summing ones over the same windows gives each clipped window's cell count. With radius 1
    // that is 4 at a corner and 9 inside. Dividing by the count makes a window cut off at an edge
    // a true mean.
    const std::vector<double> counts = sumAlong(sumAlong(std::vector<double>(sums.size(), 1.0), true), false);
    for (std::size_t i = 0; i < sums.size(); ++i) sums[i] /= counts[i];
    return sums;
}

}  // namespace quorvel::prepare
