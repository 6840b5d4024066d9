// quorvel-audio: draws a picture on an oscilloscope in X-Y mode through a
// sound card, left channel to X and right channel to Y: as a WAV file to play
// on repeat, or live.
//
//     quorvel-audio [options] input.bmp output.wav
//     quorvel-audio [options] --play input.bmp
//
// Exit status: 0 when the file was written, or when playing was stopped with
// Ctrl-C; 1 when the input, the output or the sound device failed; 2 for a
// wrong command line; 128 + the signal's number when Ctrl-C (130), SIGTERM or
// SIGHUP stopped it before the file was written or the playing began. Every
// failure ends in one line on standard error saying why and what to do.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include <vellumar/bmp.h>
#include "audio_signal.h"
#include "console.h"
#include "dot_order.h"
#include "frame/centre_strokes.h"
#include "frame/frame_layout.h"
#include "frame/stroke_order.h"
#include "frame/thinning.h"
#include "options.h"
#include "reporting.h"
#include "same_file.h"
#include "signals.h"
#include "sound_file.h"
#ifdef QUORVEL_HAVE_ALSA
#include "sound_card.h"
#endif

namespace {

using namespace quorvel::audio;

// More dots than a 1024 x 1024 picture holds make a frame of seconds: no
// picture on a scope, and ordering them would take much memory and time.
constexpr std::size_t mostDots = 1 << 20;
// The longest frame held in memory, about 16 MiB of samples: 87 seconds at
// 48000 samples a second.
constexpr std::size_t mostSamplesPerFrame = 1 << 22;

// Pictures up to 4096 x 4096 pixels (a grid of 64 MiB), in any shape: a
// scope's spot covers hundreds of them at that size, and no finer detail
// shows. A file declaring more is refused before its grid is allocated.
vellumar::LoadLimits pictureLimits() {
    vellumar::LoadLimits limits;
    limits.maxPixels = std::int64_t{4096} * 4096;
    return limits;
}

int run(const Options& options) {
#ifndef QUORVEL_HAVE_ALSA
    if (options.play) return failWithoutPlay();
#endif
    const std::string& inputName = options.names[0];
    if (!options.play && quorvel::sameFile(inputName, options.names[1])) return failOutputIsInput(options.names[1]);

    LibraryMessage libraryMessage;
    vellumar::BMP picture;
    if (!picture.load(inputName.c_str(), pictureLimits())) {
        return picture.getLoadError() == vellumar::MessageCode::OverLimit ? failTooLarge(inputName, libraryMessage.text())
                                                                          : failToRead(inputName, libraryMessage.text());
    }

    const std::vector<quorvel::Dot> dots = findDots(picture, options.choice, mostDots);
    if (dots.empty()) return failNoDots(inputName, options.choice.invert);
    if (dots.size() > mostDots) return failTooManyDots(inputName, mostDots);
    DrawingFigures figures{dots.size()};
    Drawing drawing;
    if (options.thin) {
        const std::vector<quorvel::Dot> centre = thinToCentreLines(dots);
        drawing = orderStrokes(strokesOfCentreLines(centre), Entry{});
        figures.strokes = drawing.size();
        figures.centrePixels = centre.size();
    } else {
        const std::vector<std::uint32_t> order = orderDots(dots, interrupted);
        if (order.empty()) return failInterrupted(options.play ? "" : options.names[1], interruptingSignal());
        std::vector<quorvel::Dot> inOrder;
        inOrder.reserve(dots.size());
        for (const std::uint32_t index : order) inOrder.push_back(dots[index]);
        drawing = loopDrawing(inOrder, Entry{});
    }
    if (interrupted()) return failInterrupted(options.play ? "" : options.names[1], interruptingSignal());

    const double highestSpeed = options.hold ? std::min(highestDrawingSpeed, 1.0 / *options.hold) : highestDrawingSpeed;
    const std::size_t budget = samplesPerFrame(options.rate, options.refresh);
    const FramePlan plan = planFrame(drawing, budget, highestSpeed);
    if (plan.samples > mostSamplesPerFrame) return failLongFrame(plan.samples, mostSamplesPerFrame);
    const std::vector<StereoSample> frame =
        signalOf(layOutFrame(drawing, plan), picture.getWidth(), picture.getHeight(), options.mapping);
    const std::vector<std::uint8_t> frameBytes = encodeFrame(frame, options.format);
    reportFrame(options, figures, plan, budget, planFrame(drawing, 0, highestSpeed));

#ifdef QUORVEL_HAVE_ALSA
    if (options.play) {
        const std::string device = options.device.value_or("default");
        // A signal also makes a write blocked on a stalled device let go, and
        // a device that does not is left to the system.
        setStopAction(abortPlaying);
        setStopDeadline(stoppedLine, 0);
        const std::string failure = playLoop(
            device, frameBytes, options.rate, options.format, [&device] { reportPlaying(device); }, interrupted);
        clearStopDeadline();
        if (!failure.empty()) return failToPlay(failure);
        reportStopped();
        return 0;
    }
#endif

    const std::string& outputName = options.names[1];
    // Frames are weighed against the limit divided by a frame's bytes, so
    // that no product of them can wrap.
    const auto mostFrames = static_cast<std::int64_t>(quorvel::sound::soundDataLimit / frameBytes.size());
    const std::optional<std::int64_t> frames = framesFor(options.seconds, options.rate, frame.size(), mostFrames);
    if (!frames) return failTooLong(options);
    const quorvel::sound::SoundWrite write = quorvel::sound::writeSound(
        outputName, options.container, interleaved(frame), *frames, options.rate, options.format, interrupted);
    // Whether the file was written is the write's own answer: a Ctrl-C that
    // comes after the file took its name stops nothing.
    if (!write.written) {
        return write.stopped ? failInterrupted(outputName, interruptingSignal())
                             : failToWrite(outputName, write.failure, write.error);
    }
    reportWritten(options, *frames, frame.size());
    return 0;
}

int runCommand(int argc, char** argv) {
    if (asksForHelp(argc, argv)) {
        printUsage(std::cout);
        return 0;
    }
    catchInterrupt();
    Options options;
    try {
        options = parseOptions(argc, argv);
    } catch (const BadCommand& bad) {
        return failCommand(bad);
    }
    return run(options);
}

}  // namespace

int main(int argc, char** argv) { return quorvel::finishStandardOutput(runCommand(argc, argv), "quorvel-audio"); }
