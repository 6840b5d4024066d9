// The programs' input paths fuzz target: arbitrary bytes are a picture each
// program loads under its own limits (and one of the fuzzer's, so that an
// execution stays short), then goes through what the program makes of it:
// quorvel's dot list, raster, preview and advice; quorvel-audio's dots, their
// order or their centre lines, and the frame's samples and bytes;
// quorvel-scope's dwell screen and, for some inputs, the beam over a video
// frame. Every step must end, within its memory, with results in range.
// Shared by the libFuzzer binary and the replay driver.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <span>
#include <streambuf>
#include <vector>

#include <vellumar/bmp.h>
#include "audio_signal.h"
#include "beam.h"
#include "dot_order.h"
#include "frame/centre_strokes.h"
#include "frame/drawing.h"
#include "frame/frame_layout.h"
#include "frame/stroke_order.h"
#include "frame/thinning.h"
#include "input_advice.h"
#include "replay.h"
#include "scope.h"
#include "trace.h"

namespace {

bool everyInput = false;

}  // namespace

namespace quorvel::fuzzing {
void prepareForReplay() { everyInput = true; }
}  // namespace quorvel::fuzzing

namespace {

using Bytes = std::span<const std::uint8_t>;

void check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

// No more pixels than a 1-bit file of the input's length holds, with some
// slack for a file cut short, and never more than the program takes.
vellumar::LoadLimits limitsFor(Bytes bytes, std::int64_t programLimit) {
    vellumar::LoadLimits limits;
    limits.maxPixels = std::min<std::int64_t>(8 * static_cast<std::int64_t>(bytes.size()) + 65536, programLimit);
    return limits;
}

// The dots ordered here, and the fewer thinned: enough for every shape a
// small file makes, few enough that one execution stays short under the
// sanitizers (the strokes' order grows faster than their count).
constexpr std::size_t mostDotsOrdered = 4000;
constexpr std::size_t mostDotsThinned = 1000;

std::uint32_t fingerprint(Bytes bytes) {
    std::uint32_t hash = 2166136261u;
    for (const std::uint8_t byte : bytes) hash = (hash ^ byte) * 16777619u;
    return hash;
}

// Row numbers are written as quorvel writes them, to nowhere.
class Discard : public std::streambuf {
protected:
    int overflow(int character) override { return character; }
};

void quorvelPath(const vellumar::BMP& input) {
    Discard nowhere;
    std::ostream rowNumbers(&nowhere);
    const auto dots = std::make_unique<quorvel::DotList>();
    const quorvel::DotCount found = quorvel::collectDots(input, *dots, rowNumbers);
    check(found.kept >= 0 && found.kept <= quorvel::dotListCapacity, "a dot count outside the list");
    vellumar::BMP output;
    check(output.resize(quorvel::rasterWidth, quorvel::rasterHeight), "the raster's size refused");
    quorvel::fillTraceRaster(output, *dots, found.kept);
    const quorvel::PreviewArea shown = quorvel::overlayPreview(input, output);
    check(shown.width <= input.getWidth() && shown.height <= input.getHeight(), "a preview larger than the input");
    static_cast<void>(quorvel::pictureAdvice(input));
}

void audioPath(const vellumar::BMP& picture, quorvel::audio::DotChoice choice, bool thin) {
    using namespace quorvel::audio;
    const std::vector<quorvel::Dot> dots = findDots(picture, choice, mostDotsOrdered);
    if (dots.empty() || dots.size() > (thin ? mostDotsThinned : mostDotsOrdered)) return;
    Drawing drawing;
    if (thin) {
        drawing = orderStrokes(strokesOfCentreLines(thinToCentreLines(dots)), Entry{});
    } else {
        const std::vector<std::uint32_t> order = orderDots(dots);
        check(order.size() == dots.size(), "an order that leaves dots out");
        std::vector<quorvel::Dot> inOrder;
        for (const std::uint32_t index : order) inOrder.push_back(dots.at(index));
        drawing = loopDrawing(inOrder, Entry{});
    }
    if (drawing.empty()) return;
    const FramePlan plan = planFrame(drawing, samplesPerFrame(48000, 60));
    if (plan.samples > (std::size_t{1} << 20)) return;
    const std::vector<StereoSample> frame =
        signalOf(layOutFrame(drawing, plan), picture.getWidth(), picture.getHeight(), Mapping{});
    for (const StereoSample& sample : frame) {
        check(std::isfinite(sample.left) && std::isfinite(sample.right) && std::abs(sample.left) <= 1 &&
                  std::abs(sample.right) <= 1,
              "a sample beyond full scale");
    }
    check(encodeFrame(frame, quorvel::SampleFormat::pcm16).size() == frame.size() * 4, "frame bytes of another size");
}

void scopePath(const vellumar::BMP& raster, bool beam) {
    vellumar::BMP view;
    quorvel::scope::drawScreen(quorvel::scope::measureDwell(raster), view);
    check(view.getWidth() == quorvel::scope::screenSize, "a screen of another size");
    if (!beam) return;
    quorvel::scope::Exposure exposure(quorvel::scope::screenSize);
    quorvel::scope::exposeRaster(raster, exposure);
    quorvel::scope::drawExposure(exposure, view);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes bytes(data, size);
    const bool messages = vellumar::warningsEnabled;
    vellumar::warningsEnabled = false;
    const std::uint32_t hash = fingerprint(bytes);

    vellumar::BMP input;
    // quorvel takes any size the library takes: its default limits.
    if (input.load(bytes, limitsFor(bytes, vellumar::LoadLimits{}.maxPixels)) ||
        input.getLoadError() == vellumar::MessageCode::PixelDataShort) {
        quorvelPath(input);
    }
    vellumar::BMP picture;
    if (picture.load(bytes, limitsFor(bytes, quorvel::audio::mostPicturePixels))) {
        audioPath(picture, {(hash & 2) != 0, (hash & 4) != 0}, (hash & 1) != 0);
    }
    vellumar::BMP raster;
    // The beam over a whole video frame takes a tenth of a second under the
    // sanitizers: one input in 64.
    if (raster.load(bytes, limitsFor(bytes, quorvel::scope::mostRasterPixels))) {
        scopePath(raster, everyInput || (hash & 0x3F0) == 0);
    }
    vellumar::warningsEnabled = messages;
    return 0;
}
