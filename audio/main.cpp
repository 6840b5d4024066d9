// quorvel-audio: draws a picture on an oscilloscope in X-Y mode through a
// sound card, left channel to X and right channel to Y: as a WAV file to play
// on repeat, or live.
//
//     quorvel-audio [options] input.bmp output.wav
//     quorvel-audio [options] --play input.bmp
//
// Exit status: 0 when the file was written, or when playing was stopped with
// Ctrl-C; 1 when the input, the output or the sound device failed; 2 for a
// wrong command line; 130 when Ctrl-C interrupted writing the file. Every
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

int run(const Options& options) {
#ifndef QUORVEL_HAVE_ALSA
    if (options.play) return failWithoutPlay();
#endif
    const std::string& inputName = options.names[0];
    if (!options.play && quorvel::sameFile(inputName, options.names[1])) return failOutputIsInput(options.names[1]);

    LibraryMessage libraryMessage;
    vellumar::BMP picture;
    if (!picture.load(inputName.c_str())) return failToRead(inputName, libraryMessage.text());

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
        std::vector<quorvel::Dot> inOrder;
        inOrder.reserve(dots.size());
        for (const std::uint32_t index : orderDots(dots)) inOrder.push_back(dots[index]);
        drawing = loopDrawing(inOrder, Entry{});
    }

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
        const std::string failure = playLoop(
            device, frameBytes, options.rate, options.format, [&device] { reportPlaying(device); }, interrupted);
        if (!failure.empty()) return failToPlay(failure);
        reportStopped();
        return 0;
    }
#endif

    const std::string& outputName = options.names[1];
    const std::int64_t frames = framesFor(options.seconds, options.rate, frame.size());
    if (static_cast<std::uint64_t>(frames) * frameBytes.size() > quorvel::sound::soundDataLimit) {
        return failTooLong(options);
    }
    const quorvel::sound::SoundWrite write = quorvel::sound::writeSound(
        outputName, options.container, interleaved(frame), frames, options.rate, options.format, interrupted);
    // Whether the file was written is the write's own answer: a Ctrl-C that
    // comes after the file took its name stops nothing.
    if (!write.written) {
        return write.stopped ? failInterrupted(outputName) : failToWrite(outputName, write.failure, write.error);
    }
    reportWritten(options, frames, frame.size());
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
