// The samples of an animation's sound that show each picture, as
// quorvel-audio placed them, so that quorvel-scope can draw one view a
// picture.
#pragma once

#include <cstddef>
#include <cstdint>

#include "picture_clock.h"

namespace quorvel::scope {

class PictureWindows {
public:
    // samplesPerFrame: the refresh's frame, whose whole frames each picture
    // holds, as the file's comment gives it; 0 when it is not known, and then
    // the pictures are taken at their own times, to the nearest sample.
    PictureWindows(int rate, double picturesPerSecond, std::size_t samplesPerFrame)
        : sampleRate(rate),
          pictureRate(picturesPerSecond),
          frame(samplesPerFrame),
          clock(samplesPerFrame > 0 ? rate / static_cast<double>(samplesPerFrame) : rate) {}

    // The first sample of picture k; picture k ends where k + 1 starts.
    std::uint64_t startOf(std::int64_t picture) const {
        const std::int64_t at = clock.frameAt(pictureStart(picture, pictureRate));
        return static_cast<std::uint64_t>(at) * (frame > 0 ? frame : 1);
    }

    int rate() const { return sampleRate; }

private:
    int sampleRate;
    double pictureRate;
    std::size_t frame;
    PictureClock clock;
};

}  // namespace quorvel::scope
