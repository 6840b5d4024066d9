/*
 * Writes quorvel-audio's messages. Each failure goes as one line on standard error, prefixed with
 * the program's name, and returns the exit status for the caller to hand back. The figures of a
 * drawing, a frame or an animation go to standard output. Refusals of the command line return
 * usageStatus, an interruption returns signalStatusBase plus the signal, and the other failures
 * mostly return failureStatus. The reports turn samples a frame into a refresh rate, the sample
 * rate divided by them, and add advice when a picture goes over its budget or is refreshed below
 * 50 times a second, naming only the helps not already in use.
 */
#include "reporting.h"

#include <algorithm>
#include <csignal>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <utility>
#include <vector>

#include "input_name.h"
#include "input_recipe.h"
#include "number_text.h"
#include "output_file.h"
#include "sample_format.h"

namespace quorvel::audio {

namespace {

// Below this a scope's picture flickers visibly.
constexpr double steadyRefreshRate = 50;



// std::endl flushes, so the line is out before the caller returns the status.
int fail(const std::string& line, int status = failureStatus) {
    std::cerr << "quorvel-audio: " << line << std::endl;
    return status;
}

// What helps a picture that needs more samples than a frame holds, leaving
// out what is already done.
std::string overBudgetAdvice(const Options& options) {
    // The last help is always present. The helps are joined with commas and a final "or": without
    // --thin, --outline or --text, and with --hold 4 at 48000 samples a second, it gives "--thin,
    // --outline, a smaller --hold, a higher --rate (up to 384000) or a picture with fewer dots".
    std::vector<std::string> helps;
    if (!options.thin && !options.choice.outline && !options.text) {
        helps.push_back("--thin");
        helps.push_back("--outline");
    }
    // A hold of 1 cannot be lowered, so dropping --hold is offered instead.
    if (options.hold) helps.push_back(*options.hold > 1 ? "a smaller --hold" : "no --hold");
    // At the highest rate, no higher rate is offered.
    if (options.rate < highestRate) helps.push_back("a higher --rate (up to " + std::to_string(highestRate) + ")");
    helps.push_back(options.text ? "a shorter text" : "a picture with fewer dots");
    std::string text;
    for (std::size_t i = 0; i < helps.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == helps.size() ? " or " : ", ") + helps[i];
    }
    return text;
}

}  // namespace

// A refusal of the command line points to --help and ends with the usage status, not the general
// failure status.
int failCommand(const BadCommand& bad) {
    return fail(bad.reason + "; see quorvel-audio --help", usageStatus);
}

int failWithoutPlay() {
    return fail("this quorvel-audio was built without ALSA and cannot play; install libasound2-dev and build "
                "again, or write a WAV file instead");
}

int failOutputIsInput(const std::string& output) {
    return fail("the output " + output + " is the input picture itself; name another output file");
}

int failToRead(const std::string& input, const std::string& libraryMessage, bool readsEveryFormat) {
    // A cause found from the name alone replaces the library's message. Otherwise the message,
    // when there is one, goes in parentheses, and the advice depends on the build: open the file
    // in a viewer with libvips, make an uncompressed BMP without it.
    if (const std::string cause = unreadableByName(input); !cause.empty()) {
        return fail("cannot read " + input + ": " + cause + "; name a picture file");
    }
    return fail("cannot read " + input + (libraryMessage.empty() ? "" : " (" + libraryMessage + ")") +
                (readsEveryFormat ? "; check that it opens in a picture viewer, or save it again as PNG"
                                  : "; give an uncompressed BMP file. " + recipeAdvice()));
}

int failTooLarge(const std::string& input, const std::string& libraryMessage) {
    return fail("cannot read " + input + " (" + libraryMessage +
                "): a scope shows no finer detail than 4096 x 4096 pixels; scale the picture down");
}

// --invert is checked first, since with it the light pixels are the dots. A libvips build then
// suggests --threshold, and a build without it gives the advice for light strokes.
int failNoDots(const std::string& input, bool inverted, bool readsEveryFormat) {
    if (inverted) return fail(input + " has no light pixels (red value not 0) to draw; drop --invert");
    if (readsEveryFormat) {
        return fail(input + " has no dark pixels (red value 0) to draw; give --threshold N to draw the pixels darker "
                            "than N (1 to 255), or the picture it was made from, which quorvel-audio reads as it is");
    }
    return fail(input + " has no dark pixels (red value 0) to draw. " + lightStrokesAdvice());
}

int failTooManyDots(const std::string& input, std::size_t most) {
    return fail(input + " has more than " + std::to_string(most) +
                " dots, the most a frame carries; add --outline or use a smaller picture");
}

int failLongFrame(std::size_t samplesPerFrame, std::size_t most) {
    return fail("one frame would take " + std::to_string(samplesPerFrame) + " samples, more than " +
                std::to_string(most) + "; use fewer dots or a smaller --hold");
}

int failToPlay(const std::string& reason) {
    return fail(reason + "; connect a sound card, name another device with --device (aplay -L lists "
                         "them), or write a WAV file instead");
}

// The limit named depends on the container: 4 GiB for a WAV or AIFF file, and for FLAC the most
// written to one file. It ends with the usage status.
int failTooLong(const Options& options) {
    std::ostringstream line;
    line << options.seconds << " seconds of " << formatName(options.format) << " at " << options.rate
         << " samples a second make more than "
         << (options.container == sound::Container::flac ? std::string("4 GiB of samples, the most written to one file")
             : options.container == sound::Container::aiff ? std::string("an AIFF file holds (4 GiB)")
                                                            : std::string("a WAV file holds (4 GiB)"))
         << "; ask for fewer --seconds";
    return fail(line.str(), usageStatus);
}

// SIGTERM and SIGHUP are named, and any other signal is called an interruption; an empty output
// means no file was being written. The status is signalStatusBase plus the signal, so SIGINT,
// signal 2, gives that base plus 2.
int failInterrupted(const std::string& output, int signal) {
    const std::string how = signal == SIGTERM ? "stopped by SIGTERM"
                            : signal == SIGHUP ? "stopped by SIGHUP"
                                               : "interrupted";
    return fail(how + (output.empty() ? " before playing" : "; " + output + " was not written"),
                signalStatusBase + signal);
}

// The advice chosen from the error code is added only when there is any.
int failToWrite(const std::string& output, const std::string& reason, const std::error_code& error) {
    const std::string advice = writeAdvice(error);
    return fail("cannot write " + output + ": " + reason + (advice.empty() ? "" : "; " + advice));
}

int failPicture(const std::string& line) { return fail(line); }

// Each picture needs at least one refresh frame, so a picture rate above the refresh is refused
// with the usage status.
int failFpsAboveRefresh(double fps, double refreshRate) {
    return fail("--fps " + plain(fps) + " is above the " + fixed(refreshRate, 2) +
                    " frames a second of the refresh, and each picture needs a frame at least; give a higher "
                    "--refresh or a lower --fps",
                usageStatus);
}

// Unlike failTooLong, this ends with the general failure status and names the output that was not
// written.
int failAnimationTooLong(const Options& options) {
    return fail("the animation makes more than " +
                std::string(options.container == sound::Container::flac ? "4 GiB of samples, the most written to one file"
                            : options.container == sound::Container::aiff ? "an AIFF file holds (4 GiB)"
                                                                           : "a WAV file holds (4 GiB)") +
                "; " + options.output + " was not written: show fewer pictures, or give a lower --rate or --format pcm16");
}

void reportPicture(const std::string& description, const std::string& advice) {
    std::cout << "picture: " << description << "\n";
    // The advice line is printed only when it is non-empty, as readStill gives it only for a
    // probably light-on-dark picture.
    if (!advice.empty()) std::cout << advice << "\n";
    std::cout << std::flush;
}

void reportMissingCharacters(const std::string& missing) {
    // Counts characters, not bytes, by skipping UTF-8 continuation bytes (10xxxxxx). So "é", two
    // bytes, is one character and is quoted alone, while "ab" is listed after "these:".
    const auto characters = std::count_if(missing.begin(), missing.end(),
                                          [](char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; });
    std::cout << "The font has no glyph for " << (characters == 1 ? "\"" + missing + "\"" : "these: \"" + missing + "\"")
              << ", drawn as \"?\"." << std::endl;
}

void reportAnimation(const Options& options, double steadyRate, const SequenceFigures& figures,
                     std::size_t samplesPerFrame) {
    // The refresh comes from the frame actually used: 48000 samples a second over frames of 800
    // samples give 60.00.
    const double refreshRate = options.rate / static_cast<double>(samplesPerFrame);
    // Shows one number when every picture is held equally long, otherwise the range, such as "1 to
    // 3". The plural follows the most frames held.
    const std::string held = figures.fewestFramesHeld == figures.mostFramesHeld
                                 ? std::to_string(figures.mostFramesHeld)
                                 : std::to_string(figures.fewestFramesHeld) + " to " +
                                       std::to_string(figures.mostFramesHeld);
    // A steady rate without --fps is labelled as the pictures' own pace. The dots a picture are a
    // whole-number average, and 0 when there are no pictures.
    std::cout << "pictures: " << figures.pictures
              << (steadyRate > 0 ? " at " + plain(steadyRate) + " a second" : std::string(" at their own pace"))
              << (steadyRate > 0 && !options.fps ? " (their own pace)" : "")
              << ", each held " << held << (figures.mostFramesHeld == 1 ? " frame" : " frames") << "\n"
              << "frame: " << samplesPerFrame << " samples, refreshed " << fixed(refreshRate, 2)
              << " times a second at " << options.rate << " samples a second\n"
              << "dots: " << (figures.pictures > 0 ? figures.dots / static_cast<std::uint64_t>(figures.pictures) : 0)
              << " a picture on average, " << figures.mostDots << " at most";
    if (figures.empty > 0) {
        std::cout << "; " << figures.empty << (figures.empty == 1 ? " picture" : " pictures")
                  << " without dots, the beam parked at the centre";
    }
    std::cout << std::endl;
    if (figures.skipped > 0) {
        std::cout << figures.skipped << (figures.skipped == 1 ? " picture was" : " pictures were")
                  << " shown for less than half a frame, and left out." << std::endl;
    }
    // Pictures over the budget are refreshed less often in their time, and those cut short are
    // counted among them.
    if (figures.fewerFrames > 0) {
        std::cout << figures.fewerFrames << (figures.fewerFrames == 1 ? " picture takes" : " pictures take")
                  << " more samples than a frame of --refresh " << plain(options.refresh)
                  << " holds at " << fixed(highestDrawingSpeed, 2)
                  << " pixels a sample, and " << (figures.fewerFrames == 1 ? "is" : "are")
                  << " refreshed less often in " << (figures.fewerFrames == 1 ? "its" : "their") << " time"
                  << (figures.cut > 0 ? ", " + std::to_string(figures.cut) + " of them drawn in part" : std::string())
                  << "; what helps: " << overBudgetAdvice(options) << "." << std::endl;
    }
}

void reportAnimationWritten(const Options& options, const SequenceFigures& figures) {
    // The seconds are samples over rate: 480000 samples at 48000 give 10.00.
    std::cout << "wrote " << options.output << ": " << figures.pictures
              << (figures.pictures == 1 ? " picture, " : " pictures, ") << figures.frames
              << (figures.frames == 1 ? " frame, " : " frames, ")
              << fixed(static_cast<double>(figures.samples) / options.rate, 2) << " seconds, stereo "
              << formatName(options.format) << " at " << options.rate << " samples a second" << std::endl;
}

void reportPlayedAnimation(const SequenceFigures& figures, std::int64_t repeated, bool stopped) {
    std::cout << (stopped ? "Stopped after " : "Played ") << figures.pictures
              << (figures.pictures == 1 ? " picture, " : " pictures, ") << figures.frames
              << (figures.frames == 1 ? " frame" : " frames");
    // Mentioned only when frames were repeated, each repeat being a frame shown again while the
    // next picture was late.
    if (repeated > 0) {
        std::cout << "; " << repeated << (repeated == 1 ? " frame" : " frames")
                  << " played again while the next picture was not ready: this machine orders the pictures slower "
                     "than they are shown (--thin, --outline or a lower --fps helps)";
    }
    std::cout << "." << std::endl;
}

void reportFrame(const Options& options, const DrawingFigures& drawing, const FramePlan& plan, std::size_t budget,
                 const FramePlan& fastest) {
    // The refresh comes from the frame the plan chose, which can be longer than the budget asked
    // for.
    const double refreshRate = options.rate / static_cast<double>(plan.samples);
    // A text names its font and strokes. A picture names its dots and the drawing mode, with thin
    // checked before outline and plain dots last.
    if (!drawing.text.empty()) {
        std::cout << "text: \"" << drawing.text << "\" in " << drawing.font << "\n"
                  << "drawing: " << drawing.strokes << (drawing.strokes == 1 ? " stroke" : " strokes")
                  << " of the font, each drawn once\n";
    } else {
        std::cout << "dots: " << drawing.dots << "\n"
                  << "drawing: "
                  << (options.thin ? "thin, " + std::to_string(drawing.strokes) +
                                         (drawing.strokes == 1 ? " stroke" : " strokes") +
                                         " along the shapes' centre lines (" + std::to_string(drawing.centrePixels) +
                                         (drawing.centrePixels == 1 ? " pixel), each drawn once"
                                                                    : " pixels), each drawn once")
                      : options.choice.outline
                          ? std::string("outline, one closed path through the dots on the shapes' edges")
                          : std::string("dots, one closed path through every dot"))
                  << "\n";
    }
    // A drawn length of 0 means only single dots, so no speed is given. The jumps' share is
    // jumpPeriods over samples: 120 of 800 samples is 15.0 %.
    std::cout << "frame: " << plan.samples << " samples, refreshed " << fixed(refreshRate, 2) << " times a second at "
              << options.rate << " samples a second\n"
              << (plan.drawnLength > 0 ? "speed: " + fixed(plan.drawingSpeed, 2) + " pixels a sample along " +
                                             fixed(plan.drawnLength, 1) + " pixels of lines\n"
                                       : std::string("speed: no lines, only single dots, each held in turn\n"))
              << "jumps: " << plan.jumps << " over " << fixed(plan.jumpLength, 1) << " pixels, crossed in "
              << plan.jumpPeriods << " samples (" << fixed(100.0 * static_cast<double>(plan.jumpPeriods) /
                                                               static_cast<double>(plan.samples), 1)
              << " % of the frame)" << std::endl;
    const bool flickers = refreshRate < steadyRefreshRate;
    // Over the budget, any flicker is mentioned inside this message; only a picture within the
    // budget gets the separate flicker advice.
    if (plan.overBudget) {
        std::cout << "At " << fixed(plan.highestSpeed, 2) << " pixels a sample, "
                  << (options.hold ? "as --hold " + std::to_string(*options.hold) + " asks"
                                   : std::string("the fastest that keeps its detail"))
                  << ", the picture takes " << plan.samples
                  << " samples, more than the " << budget << " of --refresh " << plain(options.refresh)
                  << ": it is refreshed " << fixed(refreshRate, 2) << " times a second instead"
                  << (flickers ? ", and flickers" : "") << "; what helps: " << overBudgetAdvice(options) << "."
                  << std::endl;
    } else if (flickers) {
        // The refresh suggested is the fastest frame's, the rate over fastest.samples but at most
        // 1000: 48000 over 200 samples gives 240.00.
        std::cout << "Below " << steadyRefreshRate << " frames a second the picture flickers on a scope; what helps: "
                  << "a higher --refresh (the picture fits in up to "
                  << fixed(std::min(highestRefresh, options.rate / static_cast<double>(fastest.samples)), 2)
                  << " frames a second at this rate)." << std::endl;
    }
}

void reportPlaying(const std::string& device) {
    std::cout << "Playing on \"" << device << "\"; Ctrl-C stops." << std::endl;
}

// Flushed without adding a newline.
void reportStopped() { std::cout << stoppedLine << std::flush; }

void reportWritten(const Options& options, std::int64_t frames, std::size_t samplesPerFrame) {
    // The seconds are frames times samples a frame, over the rate: 600 frames of 800 samples at
    // 48000 give 10.00.
    std::cout << "wrote " << options.output << ": " << frames << (frames == 1 ? " frame, " : " frames, ")
              << fixed(static_cast<double>(frames) * static_cast<double>(samplesPerFrame) / options.rate, 2)
              << " seconds, stereo " << formatName(options.format) << " at " << options.rate << " samples a second"
              << std::endl;
}

}  // namespace quorvel::audio
