/*
 * Turns a picture's places into stereo deflections and frames into samples: signalOf maps each
 * place with deflectionAt, interleaved and encodeFrame lay a frame out for a file or for the card,
 * and samplesPerFrame and framesFor size frames in time.
 */
#include "audio_signal.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace quorvel::audio {

StereoSample deflectionAt(double x, double y, int width, int height, const Mapping& mapping) {
    const double side = std::max(width, height);
    // For width 4, height 2 and amplitude 1, side is 4: x 0 gives -0.75 and x 3 gives 0.75, while
    // y 0 gives 0.25 and y 1 gives -0.25, so the short side stays centred.
    double horizontal = mapping.amplitude * (2 * (x + 0.5 + (side - width) / 2) / side - 1);
    double vertical = mapping.amplitude * (1 - 2 * (y + 0.5 + (side - height) / 2) / side);
    if (mapping.flipX) horizontal = -horizontal;
    if (mapping.flipY) vertical = -vertical;
    return mapping.swap ? StereoSample{vertical, horizontal} : StereoSample{horizontal, vertical};
}

std::vector<StereoSample> signalOf(std::span<const Place> frame, int width, int height, const Mapping& mapping) {
    std::vector<StereoSample> signal;
    signal.reserve(frame.size());
    for (const Place place : frame) signal.push_back(deflectionAt(place.x, place.y, width, height, mapping));
    return signal;
}

std::vector<double> interleaved(std::span<const StereoSample> frame) {
    std::vector<double> samples;
    samples.reserve(2 * frame.size());
    for (const StereoSample& sample : frame) {
        samples.push_back(sample.left);
        samples.push_back(sample.right);
    }
    return samples;
}

std::vector<std::uint8_t> encodeFrame(std::span<const StereoSample> frame, SampleFormat format) {
    const std::size_t width = bytesPerSample(format);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(frame.size() * 2 * width);
    const auto put = [&](double value) {
        const std::uint32_t word = format == SampleFormat::float32
                                       ? std::bit_cast<std::uint32_t>(static_cast<float>(value))
                                       : static_cast<std::uint32_t>(integerSample(value, static_cast<int>(8 * width)));
        for (std::size_t i = 0; i < width; ++i) bytes.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
    };
    for (const StereoSample& sample : frame) {
        put(sample.left);
        put(sample.right);
    }
    return bytes;
}

std::size_t samplesPerFrame(int rate, double refresh) {
    // 48000 at 60 gives 800; the floor of 1 keeps a refresh above the rate from giving no samples.
    return static_cast<std::size_t>(std::max(1.0, std::round(rate / refresh)));
}

std::optional<std::int64_t> framesFor(double seconds, int rate, std::size_t samplesPerFrame, std::int64_t mostFrames) {
    // Compared while still a double (an infinity included), so that only a
    // count that fits is ever converted.
    const double fit = std::floor(seconds * rate / static_cast<double>(samplesPerFrame));
    if (!(fit <= static_cast<double>(mostFrames))) return std::nullopt;
    // Half a second at 48000 with 800 samples a frame gives 30 frames; a time too short for one
    // frame still gets one. A NaN also fails the test above.
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(fit));
}

}  // namespace quorvel::audio
