#include "beam.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <optional>
#include <utility>

namespace quorvel::scope {

Exposure::Exposure(int side) : size(side), time(static_cast<std::size_t>(side) * static_cast<std::size_t>(side), 0.0) {}

void Exposure::rest(BeamPlace at, double duration) {
    if (!(at.x >= 0 && at.y >= 0 && at.x < size && at.y < size)) return;
    time[index(static_cast<int>(at.x), static_cast<int>(at.y))] += duration;
}

namespace {

// The part of the move from `from` to `to` on a square screen of the given
// side, as the fractions of the move where it enters and leaves it; none
// when it misses the screen or a place is not a number.
std::optional<std::pair<double, double>> partOnScreen(BeamPlace from, BeamPlace to, double side) {
    double enter = 0;
    double leave = 1;
    // Each edge in turn (Liang and Barsky): the move's reach past it over
    // the fraction of the move.
    const auto within = [&](double start, double change, double low, double high) {
        if (!std::isfinite(start) || !std::isfinite(change)) return false;
        if (change == 0) return start >= low && start <= high;
        const double atLow = (low - start) / change;
        const double atHigh = (high - start) / change;
        enter = std::max(enter, std::min(atLow, atHigh));
        leave = std::min(leave, std::max(atLow, atHigh));
        return enter <= leave;
    };
    if (!within(from.x, to.x - from.x, 0, side) || !within(from.y, to.y - from.y, 0, side)) return std::nullopt;
    return std::pair{enter, leave};
}

}  // namespace

void Exposure::sweep(BeamPlace from, BeamPlace to, double duration) {
    // Only the part on the screen is split, so that a move of any length
    // costs at most a screen's width of pieces; what lies off it is lost.
    const auto part = partOnScreen(from, to, size);
    if (!part) return;
    const auto [enter, leave] = *part;
    const BeamPlace start{from.x + enter * (to.x - from.x), from.y + enter * (to.y - from.y)};
    const BeamPlace end{from.x + leave * (to.x - from.x), from.y + leave * (to.y - from.y)};
    duration *= leave - enter;
    from = start;
    to = end;
    // Pieces of at most half a pixel, each giving its share of the time to
    // the pixel under its middle.
    const double span = std::hypot(to.x - from.x, to.y - from.y);
    const int pieces = std::max(1, static_cast<int>(std::ceil(2 * span)));
    const double share = duration / pieces;
    for (int piece = 0; piece < pieces; ++piece) {
        const double along = (piece + 0.5) / pieces;
        rest({from.x + along * (to.x - from.x), from.y + along * (to.y - from.y)}, share);
    }
}

BeamPlace soundPlace(double left, double right, int side) {
    return {(left + 1) / 2 * side, (1 - right) / 2 * side};
}

namespace {

// The zeroth modified Bessel function, for the Kaiser window.
double besselI0(double x) {
    double sum = 1;
    double term = 1;
    for (int k = 1; k < 50; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

// The filter's taps, one row per place within a sample period: a sinc
// low-pass at the cutoff under a Kaiser window reaching halfWidth samples
// either side, each row scaled to pass a steady level unchanged.
constexpr int halfWidth = 32;
constexpr double kaiserBeta = 8.6;

std::vector<double> filterTaps() {
    std::vector<double> taps(static_cast<std::size_t>(oversampling) * 2 * halfWidth);
    for (int phase = 0; phase < oversampling; ++phase) {
        double sum = 0;
        for (int tap = 0; tap < 2 * halfWidth; ++tap) {
            // Sample n - halfWidth + 1 + tap, seen from time n + phase / oversampling.
            const double offset = static_cast<double>(phase) / oversampling + halfWidth - 1 - tap;
            const double window = std::abs(offset) < halfWidth
                                      ? besselI0(kaiserBeta * std::sqrt(1 - (offset / halfWidth) * (offset / halfWidth))) /
                                            besselI0(kaiserBeta)
                                      : 0;
            const double argument = 2 * cutoff * offset;
            const double sinc = argument == 0 ? 1 : std::sin(std::numbers::pi * argument) / (std::numbers::pi * argument);
            const double value = 2 * cutoff * sinc * window;
            taps[static_cast<std::size_t>(phase * 2 * halfWidth + tap)] = value;
            sum += value;
        }
        for (int tap = 0; tap < 2 * halfWidth; ++tap) taps[static_cast<std::size_t>(phase * 2 * halfWidth + tap)] /= sum;
    }
    return taps;
}

}  // namespace

void reconstructSound(std::span<const float> interleaved, const std::function<void(double, double)>& visit) {
    reconstructSound(interleaved, SampleWindow{0, interleaved.size() / 2}, visit);
}

void reconstructSound(std::span<const float> interleaved, SampleWindow window,
                      const std::function<void(double, double)>& visit) {
    const std::size_t total = interleaved.size() / 2;
    if (total == 0 || window.count == 0) return;
    const std::vector<double> taps = filterTaps();
    // Each channel over the window with halfWidth samples more on either
    // side, taken round the loop, so that the filter runs over the seam as a
    // repeating player does.
    const std::size_t before = total * (halfWidth / total + 1) - halfWidth;
    const auto padded = [&](std::size_t channel) {
        std::vector<double> values(window.count + 2 * halfWidth);
        for (std::size_t i = 0; i < values.size(); ++i) {
            const std::size_t n = (window.first % total + before + i) % total;
            values[i] = interleaved[2 * n + channel];
        }
        return values;
    };
    const std::vector<double> left = padded(0);
    const std::vector<double> right = padded(1);
    for (std::size_t n = 0; n < window.count; ++n) {
        for (int phase = 0; phase < oversampling; ++phase) {
            const double* row = taps.data() + static_cast<std::ptrdiff_t>(phase) * 2 * halfWidth;
            // Samples n - halfWidth + 1 to n + halfWidth, shifted by the padding.
            const double* leftFirst = left.data() + n + 1;
            const double* rightFirst = right.data() + n + 1;
            double x = 0;
            double y = 0;
            for (int tap = 0; tap < 2 * halfWidth; ++tap) {
                x += row[tap] * leftFirst[tap];
                y += row[tap] * rightFirst[tap];
            }
            visit(x, y);
        }
    }
}

void exposeSound(std::span<const float> interleaved, Exposure& exposure) {
    exposeSound(interleaved, SampleWindow{0, interleaved.size() / 2}, exposure);
}

void exposeSound(std::span<const float> interleaved, SampleWindow window, Exposure& exposure) {
    BeamPlace previous{};
    bool started = false;
    reconstructSound(interleaved, window, [&](double left, double right) {
        const BeamPlace place = soundPlace(left, right, exposure.side());
        if (started) exposure.sweep(previous, place, 1.0 / oversampling);
        previous = place;
        started = true;
    });
}

std::size_t repeatPeriod(std::span<const float> interleaved) {
    // The longest border of each prefix (Knuth, Morris and Pratt's failure
    // function) over the sample pairs: the whole's longest border b leaves
    // the period count - b.
    const std::size_t count = interleaved.size() / 2;
    if (count == 0) return 0;
    const auto same = [&](std::size_t a, std::size_t b) {
        return interleaved[2 * a] == interleaved[2 * b] && interleaved[2 * a + 1] == interleaved[2 * b + 1];
    };
    std::vector<std::size_t> border(count, 0);
    for (std::size_t i = 1; i < count; ++i) {
        std::size_t k = border[i - 1];
        while (k > 0 && !same(i, k)) k = border[k - 1];
        if (same(i, k)) ++k;
        border[i] = k;
    }
    return count - border[count - 1];
}

void exposeSamples(std::span<const float> interleaved, Exposure& exposure) {
    for (std::size_t n = 0; n + 1 < interleaved.size(); n += 2) {
        exposure.rest(soundPlace(interleaved[n], interleaved[n + 1], exposure.side()), 1);
    }
}

void exposeRaster(const vellumar::BMP& raster, Exposure& exposure) {
    const BeamPlace blank{0.5, 255.5};
    BeamPlace previous = blank;
    const auto visit = [&](BeamPlace place) {
        exposure.sweep(previous, place, 1);
        previous = place;
    };
    for (int line = 0; line < videoFrameLines; ++line) {
        for (int clock = 0; clock < videoLineClocks; ++clock) {
            if (line < raster.getHeight() && line < 768 && clock < raster.getWidth() && clock < 1024) {
                const vellumar::Pixel pixel = raster.row(line)[clock];
                visit({pixel.red + 0.5, 255 - pixel.green + 0.5});
            } else {
                visit(blank);
            }
        }
    }
}

int beamBrightness(double time, double reference) {
    if (!(time > 0) || !(reference > 0)) return 0;
    return static_cast<int>(std::lround(255 * std::min(1.0, time / reference)));
}

void drawExposure(const Exposure& exposure, vellumar::BMP& view) {
    const int side = exposure.side();
    std::vector<double> lit;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            if (exposure.at(x, y) > 0) lit.push_back(exposure.at(x, y));
        }
    }
    double reference = 0;
    if (!lit.empty()) {
        const auto rank = lit.begin() + static_cast<std::ptrdiff_t>(lit.size() * 99 / 100);
        std::nth_element(lit.begin(), rank, lit.end());
        reference = *rank;
    }
    // 24 bits and a positive size: neither is ever refused.
    static_cast<void>(view.changeBitDepth(24));
    static_cast<void>(view.resize(side, side));
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const auto level = static_cast<std::uint8_t>(beamBrightness(exposure.at(x, y), reference));
            const auto tint = static_cast<std::uint8_t>(level / 4);
            view.pixelAt(x, y) = vellumar::Pixel{tint, level, tint, 0};
        }
    }
}

}  // namespace quorvel::scope
