// Levels that split a picture's greys into dark and light.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace quorvel::prepare {

using Histogram = std::array<std::uint64_t, 256>;

Histogram histogramOf(std::span<const std::uint8_t> values);

// Otsu's split of the values from `first` up: the level that parts them into
// the two classes with the least spread inside each, values below it being the
// dark class. Where several levels split alike (two values and none between),
// the middle one.
struct Split {
    int level = 0;          // 0 when the values are all one
    double separation = 0;  // the spread between the classes over the whole spread, 0 to 1
    double darkCount = 0;   // the values in the dark class
    double lightCount = 0;
};
Split otsuSplit(const Histogram& histogram, int first = 0);

// The mean of the values below level and of those at or above it.
struct ClassMeans {
    double dark;
    double light;
};
ClassMeans classMeans(const Histogram& histogram, int level);

}  // namespace quorvel::prepare
