/*
 * Builds a 256-bin histogram of grey values and finds a level that splits it into dark and light.
 * otsuSplit runs through every candidate level above `first`, growing the dark class one value at
 * a time, and keeps the level with the greatest spread between the classes. classMeans gives each
 * side's mean for a chosen level. Nothing is kept between calls.
 */
#include "threshold.h"

#include <cstddef>

namespace quorvel::prepare {

namespace {

double countOf(const Histogram& histogram, int value) {
    return static_cast<double>(histogram[static_cast<std::size_t>(value)]);
}

}  // namespace

Histogram histogramOf(std::span<const std::uint8_t> values) {
    Histogram histogram{};
    for (const std::uint8_t value : values) ++histogram[value];
    return histogram;
}

Split otsuSplit(const Histogram& histogram, int first) {
    double total = 0;
    double sum = 0;
    for (int value = first; value < 256; ++value) {
        total += countOf(histogram, value);
        sum += value * countOf(histogram, value);
    }
    // With no values at or above `first`, the default split, level 0, is returned.
    if (total == 0) return {};
    const double mean = sum / total;
    double spread = 0;
    for (int value = first; value < 256; ++value) spread += countOf(histogram, value) * (value - mean) * (value - mean);

    double darkCount = 0;
    double darkSum = 0;
    double best = -1;
    int firstBest = 0;
    int lastBest = 0;
    double bestDarkCount = 0;
    // Level L puts the values first..L-1 in the dark class. Running sums carry each class forward,
    // so each level costs one step. Empty classes are skipped, so a one-valued histogram leaves
    // best at -1 and returns level 0.
    for (int level = first + 1; level < 256; ++level) {
        darkCount += countOf(histogram, level - 1);
        darkSum += (level - 1) * countOf(histogram, level - 1);
        const double lightCount = total - darkCount;
        if (darkCount == 0 || lightCount == 0) continue;
        const double apart = darkSum / darkCount - (sum - darkSum) / lightCount;
        const double between = darkCount * lightCount * apart * apart / total;
        // Levels between the same two occupied values split alike; the
        // margin keeps rounding from choosing among them.
        if (between > best * (1 + 1e-12)) {
            best = between;
            firstBest = lastBest = level;
            bestDarkCount = darkCount;
        } else if (between >= best * (1 - 1e-12)) {
            lastBest = level;
        }
    }
    if (best < 0) return {};
    // The middle of a tie: with only values 10 and 20, levels 11 through 20 split alike, giving
    // (11 + 20 + 1) / 2 = 16.
    return {(firstBest + lastBest + 1) / 2, spread > 0 ? best / spread : 0, bestDarkCount, total - bestDarkCount};
}

ClassMeans classMeans(const Histogram& histogram, int level) {
    double counts[2] = {0, 0};
    double sums[2] = {0, 0};
    for (int value = 0; value < 256; ++value) {
        const std::size_t side = value < level ? 0 : 1;
        counts[side] += countOf(histogram, value);
        sums[side] += value * countOf(histogram, value);
    }
    // An empty side reads as 0 for dark or 255 for light.
    return {counts[0] > 0 ? sums[0] / counts[0] : 0, counts[1] > 0 ? sums[1] / counts[1] : 255};
}

}  // namespace quorvel::prepare
