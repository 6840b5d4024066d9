#include "preparation.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "neighbourhood.h"
#include "threshold.h"

namespace quorvel::prepare {

namespace {

// More cells than this made dark by the darkest of each block is a texture
// (a halftone, grain, hatching), not lines on a ground.
constexpr double mostDarkestShare = 0.5;
// An edge is a change of at least a third of the gap between the picture's
// dark and light greys within a cell's reach, and never less than this.
constexpr double leastEdgeContrast = 24;
// Uneven light: at least this share of the cells where the one level parts
// dark from light lie on no edge, where the light fades past the level.
// (In line art, logos and icons the share is 0; photos of pages in uneven
// light give 0.04 with dense small text to 0.15 with large words.)
constexpr double softBoundaryShare = 0.01;
// A lighter shape on the ground: the light side parts again, each part at
// least this share of the cells, with Otsu's separation at least
// cleanSeparation. (A flat orange square on white gives 0.995; the paper of a
// photo, the edges of line art and of text at most 0.9.)
constexpr double leastShapeShare = 0.01;
constexpr double cleanSeparation = 0.95;

// The window for the light around a cell: wider than a stroke, narrower than
// the changes of the light, about a 32nd of the picture.
int windowRadius(int width, int height) { return std::clamp(std::max(width, height) / 32, 2, 16); }

std::size_t at(int x, int y, int width) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
}

std::size_t markDots(std::span<const std::uint8_t> greys, int level, std::vector<std::uint8_t>& dots) {
    dots.resize(greys.size());
    std::size_t count = 0;
    for (std::size_t i = 0; i < greys.size(); ++i) {
        dots[i] = greys[i] < level ? 1 : 0;
        count += dots[i];
    }
    return count;
}

// Whether one level would cut across a fading light rather than along the
// edges of what is drawn: the dark cells next to a light one, and how many of
// them see no edge among their eight neighbours.
bool unevenlyLit(const GreyPicture& picture, const Histogram& histogram, int level) {
    const ClassMeans means = classMeans(histogram, level);
    const double edgeContrast = std::max(leastEdgeContrast, (means.light - means.dark) / 3);
    const auto grey = [&](int x, int y) { return picture.values[at(x, y, picture.width)]; };
    const auto light = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < picture.width && y < picture.height && grey(x, y) >= level;
    };
    std::size_t boundary = 0;
    std::size_t soft = 0;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            if (light(x, y) || !(light(x - 1, y) || light(x + 1, y) || light(x, y - 1) || light(x, y + 1))) continue;
            ++boundary;
            int lightest = 0;
            int darkest = 255;
            for (int ny = std::max(0, y - 1); ny <= std::min(picture.height - 1, y + 1); ++ny) {
                for (int nx = std::max(0, x - 1); nx <= std::min(picture.width - 1, x + 1); ++nx) {
                    lightest = std::max<int>(lightest, grey(nx, ny));
                    darkest = std::min<int>(darkest, grey(nx, ny));
                }
            }
            if (lightest - darkest < edgeContrast) ++soft;
        }
    }
    return boundary > 0 && static_cast<double>(soft) >= softBoundaryShare * static_cast<double>(boundary);
}

// Whether the cells from level up to but not including upper lie more beside
// the ground (upper and lighter) than beside what is darker: a shape on the
// ground, not a light part inside a dark one.
bool besideGround(const GreyPicture& picture, int level, int upper) {
    std::size_t ground = 0;
    std::size_t darker = 0;
    const auto count = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= picture.width || y >= picture.height) return;
        const int grey = picture.values[at(x, y, picture.width)];
        ground += grey >= upper;
        darker += grey < level;
    };
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const int grey = picture.values[at(x, y, picture.width)];
            if (grey < level || grey >= upper) continue;
            count(x - 1, y);
            count(x + 1, y);
            count(x, y - 1);
            count(x, y + 1);
        }
    }
    return ground >= darker;
}

// Otsu's level, moved up past each lighter shape that stands apart from the
// ground, so that it is kept.
int levelPastLightShapes(const GreyPicture& picture, const Histogram& histogram, const Split& split, bool& moved) {
    const double total = split.darkCount + split.lightCount;
    int level = split.level;
    moved = false;
    for (;;) {
        const Split light = otsuSplit(histogram, level);
        if (light.level == 0 || light.separation < cleanSeparation || light.darkCount < leastShapeShare * total ||
            light.lightCount < leastShapeShare * total || !besideGround(picture, level, light.level)) {
            return level;
        }
        level = light.level;
        moved = true;
    }
}

// Each cell as a share of the light around it (255 the light itself): the
// picture as it would look evenly lit, thresholded at its own Otsu level.
std::size_t markAgainstLight(const GreyPicture& picture, Threshold& threshold, std::vector<std::uint8_t>& dots) {
    const int radius = windowRadius(picture.width, picture.height);
    const std::vector<std::uint8_t> lightest = lightestAround(picture, radius);
    const std::vector<double> light = meanAround({picture.width, picture.height, lightest}, radius);
    std::vector<std::uint8_t> shares(picture.values.size());
    for (std::size_t i = 0; i < shares.size(); ++i) {
        const double share = 255.0 * picture.values[i] / std::max(1.0, light[i]);
        shares[i] = static_cast<std::uint8_t>(std::clamp(std::lround(share), 0L, 255L));
    }
    const auto [lowest, highest] = std::minmax_element(light.begin(), light.end());
    threshold.lightLowest = static_cast<int>(std::lround(*lowest));
    threshold.lightHighest = static_cast<int>(std::lround(*highest));
    threshold.level = std::max(1, otsuSplit(histogramOf(shares)).level);
    return markDots(shares, threshold.level, dots);
}

}  // namespace

namespace {

// From the darkest grey to the lightest. Within less than an edge's contrast
// the picture is one grey to the eye (a blank video frame with a codec's
// faint line), and no level should part it.
int greySpan(const Histogram& histogram) {
    const auto present = [](std::uint64_t count) { return count > 0; };
    const auto darkest = std::find_if(histogram.begin(), histogram.end(), present);
    const auto lightest = std::find_if(histogram.rbegin(), histogram.rend(), present);
    if (darkest == histogram.end()) return 0;
    return static_cast<int>((histogram.rend() - lightest - 1) - (darkest - histogram.begin()));
}

// The level for these greys, chosen or given, and the dots it makes.
void markPicture(const GreyPicture& picture, const PrepareOptions& options, Preparation& result) {
    Threshold& threshold = result.threshold;
    const Histogram histogram = histogramOf(picture.values);
    const Split split = otsuSplit(histogram);
    if (options.threshold) {
        threshold.choice = LevelChoice::Given;
        threshold.level = *options.threshold;
    } else if (split.level == 0 || greySpan(histogram) < leastEdgeContrast) {
        threshold.choice = LevelChoice::OneShade;
        threshold.level = 128;
    } else if (unevenlyLit(picture, histogram, split.level)) {
        threshold.choice = LevelChoice::Local;
        result.dotCount = markAgainstLight(picture, threshold, result.dots);
        return;
    } else {
        bool moved = false;
        threshold.level = levelPastLightShapes(picture, histogram, split, moved);
        threshold.choice = moved ? LevelChoice::OtsuPastLightShapes : LevelChoice::Otsu;
    }
    result.dotCount = markDots(picture.values, threshold.level, result.dots);
}

}  // namespace

Preparation prepare(const pictures::Cells& cells, const PrepareOptions& options) {
    Preparation result;
    result.width = cells.width;
    result.height = cells.height;
    if (!cells.reduced) {
        markPicture({cells.width, cells.height, cells.mean}, options, result);
        return result;
    }
    result.pooling = Pooling::Darkest;
    markPicture({cells.width, cells.height, cells.darkest}, options, result);
    result.darkestShare = static_cast<double>(result.dotCount) / static_cast<double>(cells.darkest.size());
    if (result.darkestShare <= mostDarkestShare) return result;
    Preparation byMean;
    byMean.width = cells.width;
    byMean.height = cells.height;
    byMean.pooling = Pooling::Mean;
    byMean.darkestShare = result.darkestShare;
    markPicture({cells.width, cells.height, cells.mean}, options, byMean);
    // A line that crosses every block (a long thin strip) is no texture: the
    // mean would lose it whole.
    return byMean.dotCount > 0 ? byMean : result;
}

bool drawDots(const Preparation& preparation, int enlargement, int side, vellumar::BMP& picture) {
    if (!picture.resize(side, side) || !picture.changeBitDepth(1)) return false;
    const int left = (side - preparation.width * enlargement) / 2;
    const int top = (side - preparation.height * enlargement) / 2;
    const vellumar::Pixel black{0, 0, 0, 0};
    for (int y = 0; y < preparation.height; ++y) {
        for (int x = 0; x < preparation.width; ++x) {
            if (preparation.dots[static_cast<std::size_t>(y) * static_cast<std::size_t>(preparation.width) +
                                 static_cast<std::size_t>(x)] == 0) {
                continue;
            }
            for (int dy = 0; dy < enlargement; ++dy) {
                vellumar::Pixel* row = picture.row(top + y * enlargement + dy);
                std::fill_n(row + left + x * enlargement, enlargement, black);
            }
        }
    }
    return true;
}

}  // namespace quorvel::prepare
