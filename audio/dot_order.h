// The dots quorvel-audio draws, and the order it draws them in: one closed
// path through every dot, short, with few jumps, so that the beam spends its
// time on the picture rather than between its parts.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <vector>

#include <vellumar/bmp.h>
#include "dot.h"

namespace quorvel::audio {

// The largest picture drawn: 4096 x 4096 pixels (a grid of 64 MiB), in any
// shape. A scope's spot covers hundreds of them at that size, and no finer
// detail shows.
inline constexpr std::int64_t mostPicturePixels = std::int64_t{4096} * 4096;

// Which pixels are dots.
struct DotChoice {
    bool invert = false;   // the pixels whose red byte is not 0, instead of those whose red byte is
    bool outline = false;  // only the dots with a 4-neighbour that is no dot, or on the picture's edge
};

// The picture's dots in scan order (rows from the top, columns from the
// left). A dot is a pixel whose red byte is 0, as for quorvel. The search
// stops after most + 1 dots, so that a huge picture is found too large
// without a list of all its pixels.
std::vector<Dot> findDots(const vellumar::BMP& picture, DotChoice choice,
                          std::size_t most = std::numeric_limits<std::size_t>::max() - 1);

// A closed path through the dots: every index once, the last leading back to
// the first. The same dots give the same order on every machine.
// stopRequested is asked every few milliseconds of the work; once it says
// yes the ordering ends and the result is empty.
std::vector<std::uint32_t> orderDots(std::span<const Dot> dots, const std::function<bool()>& stopRequested = {});

// A move to one of the 8 neighbouring pixels, or none; anything longer is a jump.
bool isPixelStep(Dot from, Dot to);

// Inline: the order's searches measure millions of links.
inline double distance(Dot from, Dot to) {
    const auto dx = static_cast<double>(from.x - to.x);
    const auto dy = static_cast<double>(from.y - to.y);
    return std::sqrt(dx * dx + dy * dy);
}

struct PathSummary {
    double length = 0;       // in pixels, dot to dot, the move back to the first included
    std::int64_t jumps = 0;  // moves longer than a pixel step, that one included
};

// The closed path through dots in the order given.
PathSummary summarizePath(std::span<const Dot> inOrder);

}  // namespace quorvel::audio
