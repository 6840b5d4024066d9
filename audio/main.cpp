// quorvel-audio: draws a picture on an oscilloscope in X-Y mode through a
// sound card, left channel to X and right channel to Y: as a WAV file to play
// on repeat, or live. A picture, an animation, or a text.
//
//     quorvel-audio [options] picture output.wav
//     quorvel-audio [options] --play picture
//     quorvel-audio [options] --fps F picture... output.wav
//     quorvel-audio [options] --fps F --frames - output.wav
//     quorvel-audio [options] --text TEXT output.wav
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
#include "animation.h"
#include "audio_signal.h"
#include "console.h"
#include "frame/frame_layout.h"
#include "frame/picture_drawing.h"
#include "frame/stroke_order.h"
#include "library_message.h"
#include "options.h"
#include "picture_input.h"
#include "reporting.h"
#include "same_file.h"
#include "signals.h"
#include "sound_file.h"
#include "stroke_font.h"
#include "text/text_layout.h"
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

// A file declaring more than mostPicturePixels is refused before its grid is allocated.
vellumar::LoadLimits pictureLimits() {
    vellumar::LoadLimits limits;
    limits.maxPixels = mostPicturePixels;
    return limits;
}

// A still drawing: what one frame draws, in a picture of the given size.
struct Still {
    Drawing drawing;
    int width = 0;
    int height = 0;
    DrawingFigures figures;
};

// The text's strokes in the font, ordered for short jumps.
Still textStill(const Options& options) {
    const std::string fontName = options.font.value_or(defaultFontName);
    const TextDrawing text = layOutText(*options.text, loadStrokeFont(fontName));
    if (text.strokes.empty()) {
        throw PictureFailure{"--text \"" + *options.text + "\" has nothing to draw; give letters, digits or signs"};
    }
    if (!text.missing.empty()) reportMissingCharacters(text.missing);
    Still still{orderStrokes(text.strokes, Entry{}), text.width, text.height, {}};
    still.figures.strokes = still.drawing.size();
    still.figures.text = *options.text;
    still.figures.font = fontName;
    return still;
}

// The picture's drawing: its dots in a closed path, or the strokes of their
// centre lines. A status other than 0 when it cannot be drawn, after its line.
int pictureStill(const Options& options, const vellumar::BMP& picture, const std::string& inputName, Still& still) {
    const OrderedPicture ordered = orderPicture(picture, options.choice, options.thin, mostDots, interrupted);
    if (ordered.dots == 0) return failNoDots(inputName, options.choice.invert, readsEveryFormat());
    if (ordered.tooManyDots) return failTooManyDots(inputName, mostDots);
    if (ordered.stopped) return failInterrupted(options.play ? "" : options.output, interruptingSignal());
    still.drawing = enterPicture(ordered, Entry{});
    still.width = ordered.width;
    still.height = ordered.height;
    still.figures.dots = ordered.dots;
    if (options.thin) {
        still.figures.strokes = still.drawing.size();
        still.figures.centrePixels = ordered.centrePixels;
    }
    return 0;
}

int run(const Options& options) {
#ifndef QUORVEL_HAVE_ALSA
    if (options.play) return failWithoutPlay();
#endif
    Still still;
    try {
        if (options.text) {
            still = textStill(options);
        } else {
            if (const std::optional<AnimationPace> pace = asksForAnimation(options)) {
                return runAnimation(options, *pace);
            }
            const std::string& inputName = options.inputs.front();
            if (!options.play && quorvel::sameFile(inputName, options.output)) return failOutputIsInput(options.output);
            if (isBmpFile(inputName) && !options.threshold && !options.negate) {
                // As quorvel reads it: the dots are the pixels of red value 0.
                const quorvel::pictures::LibraryMessage libraryMessage;
                vellumar::BMP picture;
                if (!picture.load(inputName.c_str(), pictureLimits())) {
                    return picture.getLoadError() == vellumar::MessageCode::OverLimit
                               ? failTooLarge(inputName, libraryMessage.text())
                               : failToRead(inputName, libraryMessage.text(), readsEveryFormat());
                }
                if (const int status = pictureStill(options, picture, inputName, still)) return status;
            } else {
                const ReadPicture read = readStill(inputName, {options.threshold, options.negate});
                reportPicture(read.description, read.advice);
                if (const int status = pictureStill(options, read.picture, inputName, still)) return status;
            }
        }
    } catch (const PictureFailure& failure) {
        return failPicture(failure.line);
    } catch (const FontFailure& failure) {
        return failPicture(failure.line);
    }
    if (interrupted()) return failInterrupted(options.play ? "" : options.output, interruptingSignal());

    const double highestSpeed = options.hold ? std::min(highestDrawingSpeed, 1.0 / *options.hold) : highestDrawingSpeed;
    const std::size_t budget = samplesPerFrame(options.rate, options.refresh);
    const FramePlan plan = planFrame(still.drawing, budget, highestSpeed);
    if (plan.samples > mostSamplesPerFrame) return failLongFrame(plan.samples, mostSamplesPerFrame);
    const std::vector<StereoSample> frame =
        signalOf(layOutFrame(still.drawing, plan), still.width, still.height, options.mapping);
    const std::vector<std::uint8_t> frameBytes = encodeFrame(frame, options.format);
    reportFrame(options, still.figures, plan, budget, planFrame(still.drawing, 0, highestSpeed));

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

    const std::string& outputName = options.output;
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
