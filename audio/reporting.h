// What quorvel-audio says: the lines about the frame on standard output, and
// each failure as one line on standard error that says why and what to do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>

#include <vellumar/bmp.h>
#include "dot_order.h"
#include "frame/frame_layout.h"
#include "motion/picture_sequence.h"
#include "options.h"

namespace quorvel::audio {

// The exit statuses besides 0.
inline constexpr int failureStatus = 1;
inline constexpr int usageStatus = 2;
// 128 + the signal's number, as a shell reports a program a signal ended:
// 130 for Ctrl-C (SIGINT), 143 for SIGTERM, 129 for SIGHUP.
inline constexpr int signalStatusBase = 128;

// Each says in one line why the run fails and returns the exit status.
int failCommand(const BadCommand& bad);
int failWithoutPlay();
int failOutputIsInput(const std::string& output);
// Without libvips, the advice gives ImageMagick's command that makes a BMP file.
int failToRead(const std::string& input, const std::string& libraryMessage, bool readsEveryFormat);
int failTooLarge(const std::string& input, const std::string& libraryMessage);
// Without libvips, the advice gives ImageMagick's command with a raised threshold.
int failNoDots(const std::string& input, bool inverted, bool readsEveryFormat);
int failTooManyDots(const std::string& input, std::size_t most);
int failLongFrame(std::size_t samplesPerFrame, std::size_t most);
int failToPlay(const std::string& reason);
int failTooLong(const Options& options);
// The signal stopped the run: before the frame was played, or before the
// output was complete (empty output for --play).
int failInterrupted(const std::string& output, int signal);
int failToWrite(const std::string& output, const std::string& reason, const std::error_code& error);
// A picture, a font or a stream that failed, its line made already.
int failPicture(const std::string& line);
int failFpsAboveRefresh(double fps, double refreshRate);
int failAnimationTooLong(const Options& options);

// The frame's dots, drawing, samples, refresh rate, speed and jumps; when the
// picture took more samples than the budget, or is refreshed so seldom that
// it flickers, a line that says so and what helps. fastest: the plan of the
// same drawing at the fewest samples that keep its detail.
struct DrawingFigures {
    std::size_t dots = 0;
    std::size_t strokes = 0;       // with --thin or --text
    std::size_t centrePixels = 0;  // with --thin
    std::string text;              // with --text, and its font
    std::string font;
};
void reportFrame(const Options& options, const DrawingFigures& drawing, const FramePlan& plan, std::size_t budget,
                 const FramePlan& fastest);
void reportPlaying(const std::string& device);
// The line that ends a play stopped by a signal, also where the device held
// on and the program ended without it.
inline constexpr const char* stoppedLine = "Stopped.\n";
void reportStopped();
void reportWritten(const Options& options, std::int64_t frames, std::size_t samplesPerFrame);

// The line on what was made of a picture that was thresholded, and the
// advice for one that is probably light on dark, when there is any.
void reportPicture(const std::string& description, const std::string& advice);
// The characters of --text the font has no glyph for.
void reportMissingCharacters(const std::string& missing);

// An animation's pictures: how they are held, their dots, those parked at the
// centre and those over the budget; then the file, or what was played.
// steadyRate: the pictures a second when steady, 0 when each has its own time.
void reportAnimation(const Options& options, double steadyRate, const SequenceFigures& figures,
                     std::size_t samplesPerFrame);
void reportAnimationWritten(const Options& options, const SequenceFigures& figures);
void reportPlayedAnimation(const SequenceFigures& figures, std::int64_t repeated, bool stopped);

}  // namespace quorvel::audio
