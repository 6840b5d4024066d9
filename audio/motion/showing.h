// How the pictures of an animation are shown at the steady refresh of the
// frame budget: each held for a whole number of refresh frames, the changes
// placed so that the pictures keep their own rate on average, and each
// picture's frames filling its share exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "frame/drawing.h"
#include "frame/frame_layout.h"
#include "picture_clock.h"

namespace quorvel::audio {

using quorvel::PictureClock;

// Frames of one plan, shown one after another.
struct PlannedFrames {
    FramePlan plan;
    std::size_t samples = 0;  // of each frame
    std::int64_t count = 0;
    // The plan takes more samples than a frame of its share holds: only that
    // many are played, and the end of the drawing is lost.
    bool cut = false;
};

// The frames that show a drawing for `frames` refresh frames of `budget`
// samples, frames x budget samples in all:
// - when it fits the budget, that many frames of the budget;
// - otherwise as many longer frames as the drawing at highestSpeed fits in,
//   the samples shared out evenly (so it is refreshed less often, as a
//   still picture over the budget is), a sample more for the first ones;
// - when not one frame of it fits in the whole time, one frame of all the
//   samples drawn as fast as that takes.
// At most two plans, the longer frames first.
std::vector<PlannedFrames> planShowing(const Drawing& drawing, std::size_t budget, std::int64_t frames,
                                       double highestSpeed = highestDrawingSpeed);

}  // namespace quorvel::audio
