#include "audio_signal.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "dot_order.h"

namespace quorvel::audio {

StereoSample deflectionAt(double x, double y, int width, int height, const Mapping& mapping) {
    const double side = std::max(width, height);
    double horizontal = mapping.amplitude * (2 * (x + 0.5 + (side - width) / 2) / side - 1);
    double vertical = mapping.amplitude * (1 - 2 * (y + 0.5 + (side - height) / 2) / side);
    if (mapping.flipX) horizontal = -horizontal;
    if (mapping.flipY) vertical = -vertical;
    return mapping.swap ? StereoSample{vertical, horizontal} : StereoSample{horizontal, vertical};
}

namespace {

// Where the i-th of n crossing samples stands between two dots, from 0 (the
// first dot) to 1 (the next), both ends left out.
double crossingFraction(int i, int n, bool eased) {
    const double even = static_cast<double>(i) / (n + 1);
    return eased ? (1 - std::cos(std::numbers::pi * even)) / 2 : even;
}

}  // namespace

int crossingSamples(Dot from, Dot to, const Crossing& crossing) {
    if (isPixelStep(from, to)) return 0;
    // A half cosine's steepest step is pi / 2 times the even step.
    const double stretch = crossing.eased ? std::numbers::pi / 2 : 1;
    const double steps = std::ceil(stretch * distance(from, to) / crossing.longestStep);
    return std::max(0, static_cast<int>(steps) - 1);
}

std::size_t frameLength(std::span<const Dot> inOrder, int hold, const Crossing& crossing) {
    std::size_t length = inOrder.size() * static_cast<std::size_t>(hold);
    for (std::size_t i = 0; i < inOrder.size(); ++i) {
        length += static_cast<std::size_t>(crossingSamples(inOrder[i], inOrder[(i + 1) % inOrder.size()], crossing));
    }
    return length;
}

std::vector<StereoSample> buildFrame(std::span<const Dot> inOrder, int width, int height, const Mapping& mapping,
                                     int hold, const Crossing& crossing) {
    std::vector<StereoSample> frame;
    frame.reserve(frameLength(inOrder, hold, crossing));
    for (std::size_t i = 0; i < inOrder.size(); ++i) {
        const Dot here = inOrder[i];
        const Dot next = inOrder[i + 1 < inOrder.size() ? i + 1 : 0];
        frame.insert(frame.end(), static_cast<std::size_t>(hold), deflectionAt(here.x, here.y, width, height, mapping));
        const int crossingCount = crossingSamples(here, next, crossing);
        for (int k = 1; k <= crossingCount; ++k) {
            const double along = crossingFraction(k, crossingCount, crossing.eased);
            frame.push_back(deflectionAt(here.x + along * (next.x - here.x), here.y + along * (next.y - here.y), width,
                                         height, mapping));
        }
    }
    return frame;
}

std::int32_t integerSample(double value, int bits) {
    const double fullScale = std::ldexp(1.0, bits - 1);
    return static_cast<std::int32_t>(std::clamp(std::round(value * fullScale), -fullScale, fullScale - 1));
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

std::int64_t framesFor(double seconds, int rate, std::size_t samplesPerFrame) {
    const double fit = std::floor(seconds * rate / static_cast<double>(samplesPerFrame));
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(fit));
}

}  // namespace quorvel::audio
