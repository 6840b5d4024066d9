// When the pictures of an animation change, in whole refresh frames: what
// quorvel-audio writes and what quorvel-scope shows picture by picture. The
// standard library only.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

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

// The seconds of a picture's time in whole milliseconds, as the sound file's
// comment lists it.
inline double secondsOf(int milliseconds) { return milliseconds / 1000.0; }

// Until when each picture is shown, the pictures counted one by one: at a
// steady rate, picture k until (k + 1) / rate seconds, by pictureStart;
// otherwise the pictures' own times added up in order. quorvel-audio places
// the pictures by it and quorvel-scope finds them by it, so that the two
// sums, rounded alike, give the same frames.
class ShowingTimes {
public:
    // picturesPerSecond: 0 when each picture is shown for its own time.
    explicit ShowingTimes(double picturesPerSecond)
        : steadyRate(picturesPerSecond > 0 ? std::optional<double>(picturesPerSecond) : std::nullopt) {}

    // The end of the next picture, shown for `seconds` unless the rate is steady.
    double until(double seconds) {
        ++pictures;
        elapsed = steadyRate ? pictureStart(pictures, *steadyRate) : elapsed + seconds;
        return elapsed;
    }

private:
    std::optional<double> steadyRate;
    std::int64_t pictures = 0;
    double elapsed = 0;
};

}  // namespace quorvel
