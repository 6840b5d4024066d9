#include "frame/jump.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quorvel::audio {

// The half cosine over n periods, from - d / 2 * cos(pi * t / n), has its
// largest acceleration d / 2 * (pi / n)^2 at its ends.
int jumpPeriods(double length) {
    const double periods = std::ceil(std::numbers::pi * std::sqrt(length / (2 * jumpAcceleration)));
    return std::max(1, static_cast<int>(periods));
}

Place jumpPlace(Place from, Place to, int period, int periods) {
    const double along = (1 - std::cos(std::numbers::pi * period / periods)) / 2;
    return {from.x + along * (to.x - from.x), from.y + along * (to.y - from.y)};
}

}  // namespace quorvel::audio
