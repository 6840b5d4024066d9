// When the pictures of an animation change, in whole refresh frames: what
// quorvel-audio writes and what quorvel-scope shows picture by picture. The
// standard library only.
#pragma once

#include <cmath>
#include <cstdint>

namespace quorvel {

// The picture shown from t seconds on starts with the refresh frame nearest
// t times the refresh rate (a half rounded up): at 60 frames a second,
// pictures at 30 a second are held 2 frames each, at 24 a second 3 and 2 in
// turn, and the n-th picture starts within half a frame of n / 24 seconds.
class PictureClock {
public:
    explicit PictureClock(double refreshRate) : framesPerSecond(refreshRate) {}

    std::int64_t frameAt(double seconds) const {
        return static_cast<std::int64_t>(std::floor(seconds * framesPerSecond + 0.5));
    }
    // The frames of a picture shown from start to end seconds.
    std::int64_t framesBetween(double start, double end) const { return frameAt(end) - frameAt(start); }

private:
    double framesPerSecond;
};

// When picture k of pictures at a steady rate starts, in seconds: k / rate,
// computed so, and not summed, so that both programs find the same frame.
inline double pictureStart(std::int64_t picture, double picturesPerSecond) {
    return static_cast<double>(picture) / picturesPerSecond;
}

}  // namespace quorvel
