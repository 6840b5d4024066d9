/*
 * Splits a picture's time into frames. A drawing that fits at the highest speed gets frames of the
 * budget. Otherwise it gets fewer, longer frames that together fill exactly the same number of
 * samples.
 */
#include "motion/showing.h"

#include <cmath>
#include <limits>

namespace quorvel::audio {

namespace {

// The plan in exactly `samples`, drawn faster than highestSpeed when that is
// what it takes.
PlannedFrames planIn(const Drawing& drawing, std::size_t samples, double highestSpeed, std::int64_t count) {
    PlannedFrames planned{planFrame(drawing, samples, highestSpeed), samples, count, false};
    // When the drawing still does not fit, it is drawn at any speed, and it is cut if it is still
    // too long.
    if (planned.plan.overBudget) planned.plan = planFrame(drawing, samples, std::numeric_limits<double>::infinity());
    planned.cut = planned.plan.samples > samples;
    return planned;
}

}  // namespace

std::vector<PlannedFrames> planShowing(const Drawing& drawing, std::size_t budget, std::int64_t frames,
                                       double highestSpeed) {
    if (frames <= 0) return {};
    const FramePlan atBudget = planFrame(drawing, budget, highestSpeed);
    if (!atBudget.overBudget) return {{atBudget, budget, frames, false}};
    const std::size_t total = budget * static_cast<std::size_t>(frames);
    // For example, a budget of 1000 and 5 frames give 5000 samples. A drawing needing 1500 then
    // gets 3 longer frames with base 1666, and 2 of them take one extra sample: 1667 + 1667 + 1666
    // = 5000.
    const std::size_t longer = std::max<std::size_t>(1, total / atBudget.samples);
    const std::size_t base = total / longer;
    const std::size_t withExtra = total % longer;
    std::vector<PlannedFrames> shown;
    if (withExtra > 0) {
        shown.push_back(planIn(drawing, base + 1, highestSpeed, static_cast<std::int64_t>(withExtra)));
    }
    shown.push_back(planIn(drawing, base, highestSpeed, static_cast<std::int64_t>(longer - withExtra)));
    return shown;
}

}  // namespace quorvel::audio
