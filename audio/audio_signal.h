// The stereo signal quorvel-audio sends: the left channel steers X, the right
// channel Y. One frame draws the picture once and repeats without a seam.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "frame/drawing.h"
#include "sample_format.h"

namespace quorvel::audio {

// How a picture's places become deflections.
struct Mapping {
    double amplitude = 0.9;  // of full scale, the picture's half-width
    bool swap = false;       // X on the right channel and Y on the left
    bool flipX = false;      // X negated
    bool flipY = false;      // Y negated
};

// One sample of both channels, as fractions of full scale (-1 to 1).
struct StereoSample {
    double left = 0;
    double right = 0;

    friend bool operator==(const StereoSample&, const StereoSample&) = default;
};

// The deflection for the place (x, y) of a width x height picture, x and y
// counted in pixels from the top-left corner with pixel (i, j) at (i, j):
// with D = max(width, height) and A the amplitude,
//     left  = A * (2 * (x + 0.5 + (D - width) / 2) / D - 1)
//     right = A * (1 - 2 * (y + 0.5 + (D - height) / 2) / D)
// so the picture stands upright and centred with its aspect ratio kept, before
// the swap and the flips. Places between pixels map the same way.
StereoSample deflectionAt(double x, double y, int width, int height, const Mapping& mapping);

// The frame's places (see frame/frame_layout.h) as samples.
std::vector<StereoSample> signalOf(std::span<const Place> frame, int width, int height, const Mapping& mapping);

// The frame's samples as fractions of full scale, left and right interleaved.
std::vector<double> interleaved(std::span<const StereoSample> frame);

// The frame as a WAV file's data holds it: left then right, each sample
// little-endian in the format (16-bit or 24-bit signed integers, or 32-bit
// IEEE floats). The same bytes are ALSA's S16_LE, S24_3LE and FLOAT_LE.
std::vector<std::uint8_t> encodeFrame(std::span<const StereoSample> frame, SampleFormat format);

// The samples of a frame at rate samples a second and refresh frames a
// second: rate / refresh, rounded to a whole number.
std::size_t samplesPerFrame(int rate, double refresh);

// Whole frames for about the given seconds at rate samples a second: those
// that fit, and at least one; none when they would be more than mostFrames.
// Any positive seconds are taken, up to the largest a double holds.
std::optional<std::int64_t> framesFor(double seconds, int rate, std::size_t samplesPerFrame, std::int64_t mostFrames);

}  // namespace quorvel::audio
