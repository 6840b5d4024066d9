// The samples of an animation's sound that show each picture, as
// quorvel-audio placed them, so that quorvel-scope can draw one view a
// picture.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "picture_clock.h"

namespace quorvel::scope {

class PictureWindows {
public:
    // Pictures at a steady rate. samplesPerFrame: the refresh's frame, whose
    // whole frames each picture holds, as the file's comment gives it; 0 when
    // it is not known, and then the pictures are taken at their own times, to
    // the nearest sample.
    PictureWindows(int rate, double picturesPerSecond, std::size_t samplesPerFrame)
        : sampleRate(rate), pictureRate(picturesPerSecond), frame(samplesPerFrame), clock(refreshOf(rate, frame)) {}

    // Pictures each shown for its listed milliseconds, one after another.
    PictureWindows(int rate, const std::vector<int>& shownMilliseconds, std::size_t samplesPerFrame)
        : sampleRate(rate), frame(samplesPerFrame), clock(refreshOf(rate, frame)) {
        ShowingTimes times(0);
        listedStarts.push_back(0);
        for (const int milliseconds : shownMilliseconds) listedStarts.push_back(times.until(secondsOf(milliseconds)));
    }

    // The first sample of picture k; picture k ends where k + 1 starts, and
    // listed pictures end with the last one.
    std::uint64_t startOf(std::int64_t picture) const {
        const double seconds = listedStarts.empty()
                                   ? pictureStart(picture, pictureRate)
                                   : listedStarts[static_cast<std::size_t>(
                                         std::min<std::int64_t>(picture, *pictures()))];
        return static_cast<std::uint64_t>(clock.frameAt(seconds)) * (frame > 0 ? frame : 1);
    }

    // The listed pictures' number; none at a steady rate, where the pictures
    // go on as long as the sound.
    std::optional<std::int64_t> pictures() const {
        if (listedStarts.empty()) return std::nullopt;
        return static_cast<std::int64_t>(listedStarts.size()) - 1;
    }

    int rate() const { return sampleRate; }

private:
    static double refreshOf(int rate, std::size_t samplesPerFrame) {
        return samplesPerFrame > 0 ? rate / static_cast<double>(samplesPerFrame) : rate;
    }

    int sampleRate;
    double pictureRate = 0;
    std::size_t frame;
    PictureClock clock;
    std::vector<double> listedStarts;  // each picture's start in seconds, then the last one's end
};

}  // namespace quorvel::scope
