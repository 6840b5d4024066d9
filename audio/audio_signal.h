// The stereo signal quorvel-audio sends: the left channel steers X, the right
// channel Y. One frame visits every dot once, in the order of orderDots, and
// repeats without a seam.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "dot.h"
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
// the swap and the flips. Places between pixels (on a jump) map the same way.
StereoSample deflectionAt(double x, double y, int width, int height, const Mapping& mapping);

// How a jump, a move to a dot that is not one of the 8 neighbours, is
// crossed: by extra samples between the two dots, no step longer than
// longestStep pixels, spaced evenly or, when eased, as a half cosine (slow
// away from the first dot and into the next). A sound card's reconstruction
// filter rings after a sudden step, by about a tenth of its size and for a
// few dozen samples. Steps of at most 4 pixels, evenly spaced, keep that
// below half a pixel, as the path's own pixel steps do, at the fewest extra
// samples; and the beam still crosses four times as fast as it draws, so a
// jump stays faint.
struct Crossing {
    double longestStep = 4;
    bool eased = false;
};

// The extra samples the move from one dot to the next gets: none for a pixel
// step or a move no longer than longestStep.
int crossingSamples(Dot from, Dot to, const Crossing& crossing);

// The samples of one frame, without making it.
std::size_t frameLength(std::span<const Dot> inOrder, int hold, const Crossing& crossing = {});

// One frame: each dot of inOrder held for hold samples, each followed by the
// crossing to the next dot, the last one's to the first.
std::vector<StereoSample> buildFrame(std::span<const Dot> inOrder, int width, int height, const Mapping& mapping,
                                     int hold, const Crossing& crossing = {});

// A fraction of full scale as a signed integer sample of the given bits:
// round(value * 2^(bits - 1)), kept within the integer's range (32767 is the
// largest at 16 bits). The float format stores the value itself.
std::int32_t integerSample(double value, int bits);

// The frame as a WAV file's data holds it: left then right, each sample
// little-endian in the format (16-bit or 24-bit signed integers, or 32-bit
// IEEE floats). The same bytes are ALSA's S16_LE, S24_3LE and FLOAT_LE.
std::vector<std::uint8_t> encodeFrame(std::span<const StereoSample> frame, SampleFormat format);

// Whole frames for about the given seconds at rate samples a second: those
// that fit, and at least one.
std::int64_t framesFor(double seconds, int rate, std::size_t samplesPerFrame);

}  // namespace quorvel::audio
