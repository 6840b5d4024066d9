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
#include <csignal>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <vellumar/bmp.h>
#include "audio_signal.h"
#include "dot_order.h"
#include "same_file.h"
#include "sound_file.h"
#ifdef QUORVEL_HAVE_ALSA
#include "sound_card.h"
#endif

namespace {

namespace audio = quorvel::audio;

constexpr int failureStatus = 1;
constexpr int usageStatus = 2;
constexpr int interruptedStatus = 130;

// More dots than a 1024 x 1024 picture holds make a frame of seconds: no
// picture on a scope, and ordering them would take much memory and time.
constexpr std::size_t mostDots = 1 << 20;
// The longest frame held in memory, about 16 MiB of samples: 87 seconds at
// 48000 samples a second.
constexpr std::size_t mostSamplesPerFrame = 1 << 22;
constexpr int lowestRate = 44100;
constexpr int highestRate = 384000;
constexpr int longestHold = 1000;
// Below this the picture flickers visibly.
constexpr double steadyRefreshRate = 30;

volatile std::sig_atomic_t interrupted = 0;

extern "C" void onInterrupt(int) { interrupted = 1; }

void printUsage(std::ostream& out) {
    out << "Usage: quorvel-audio [options] input.bmp output.wav\n"
           "       quorvel-audio [options] --play input.bmp\n"
           "Draws the picture's dark pixels (red value 0) on an oscilloscope in X-Y mode\n"
           "through a sound card: left channel = X, right channel = Y. Writes a stereo\n"
           "WAV file of whole frames to play on repeat, or plays live until Ctrl-C.\n"
           "Options:\n"
           "  --invert            draw the other pixels (red value not 0)\n"
           "  --outline           draw only the dots on a shape's edge\n"
           "  --amplitude A       the picture's half-width, a fraction of full scale (default 0.9)\n"
           "  --swap              X on the right channel and Y on the left\n"
           "  --flip-x            mirror the picture left to right\n"
           "  --flip-y            turn the picture upside down\n"
           "  --hold N            samples each dot is held, 1 to 1000 (default 1)\n"
           "  --rate R            samples a second, 44100 to 384000 (default 48000)\n"
           "  --format F          pcm16, pcm24 or float (default pcm16)\n"
           "  --seconds S         length of the WAV file, in whole frames (default 10)\n"
           "  --play              play on the sound device until Ctrl-C instead of writing a file\n"
           "  --device NAME       the ALSA device to play on (default: default; aplay -L lists them)\n"
           "  -h, --help          show this text\n";
}

struct Options {
    audio::DotChoice choice;
    audio::Mapping mapping;
    int hold = 1;
    int rate = 48000;
    quorvel::SampleFormat format = quorvel::SampleFormat::pcm16;
    double seconds = 10;
    bool play = false;
    std::optional<std::string> device;
    std::vector<std::string> names;
};

// A refusal of the command line: what is wrong, as one line.
struct BadCommand {
    std::string reason;
};

template <class Number>
bool parseNumber(std::string_view text, Number& value) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end;
}

Options parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        std::optional<std::string_view> attached;
        if (const auto equals = argument.find('='); argument.starts_with("--") && equals != std::string_view::npos) {
            attached = argument.substr(equals + 1);
            argument = argument.substr(0, equals);
        }
        const auto value = [&]() -> std::string_view {
            if (attached) return *attached;
            if (i + 1 >= argc) throw BadCommand{std::string(argument) + " needs a value"};
            return argv[++i];
        };
        const auto flag = [&](bool& setting) {
            if (attached) throw BadCommand{std::string(argument) + " takes no value"};
            setting = true;
        };
        if (argument == "--invert") {
            flag(options.choice.invert);
        } else if (argument == "--outline") {
            flag(options.choice.outline);
        } else if (argument == "--swap") {
            flag(options.mapping.swap);
        } else if (argument == "--flip-x") {
            flag(options.mapping.flipX);
        } else if (argument == "--flip-y") {
            flag(options.mapping.flipY);
        } else if (argument == "--play") {
            flag(options.play);
        } else if (argument == "--amplitude") {
            const std::string_view text = value();
            if (!parseNumber(text, options.mapping.amplitude) || !(options.mapping.amplitude > 0) ||
                options.mapping.amplitude > 1) {
                throw BadCommand{"--amplitude needs a fraction of full scale above 0 and at most 1, not \"" +
                                 std::string(text) + "\""};
            }
        } else if (argument == "--hold") {
            const std::string_view text = value();
            if (!parseNumber(text, options.hold) || options.hold < 1 || options.hold > longestHold) {
                throw BadCommand{"--hold needs a whole number from 1 to " + std::to_string(longestHold) + ", not \"" +
                                 std::string(text) + "\""};
            }
        } else if (argument == "--rate") {
            const std::string_view text = value();
            if (!parseNumber(text, options.rate) || options.rate < lowestRate || options.rate > highestRate) {
                throw BadCommand{"--rate needs a whole number of samples a second from " + std::to_string(lowestRate) +
                                 " to " + std::to_string(highestRate) + ", not \"" + std::string(text) + "\""};
            }
        } else if (argument == "--format") {
            const std::string_view text = value();
            if (!quorvel::parseSampleFormat(text, options.format)) {
                throw BadCommand{"--format needs pcm16, pcm24 or float, not \"" + std::string(text) + "\""};
            }
        } else if (argument == "--seconds") {
            const std::string_view text = value();
            if (!parseNumber(text, options.seconds) || !(options.seconds > 0) || !std::isfinite(options.seconds)) {
                throw BadCommand{"--seconds needs a length above 0, not \"" + std::string(text) + "\""};
            }
        } else if (argument == "--device") {
            options.device = std::string(value());
        } else if (argument.starts_with("-") && argument.size() > 1) {
            throw BadCommand{"unknown option " + std::string(argument)};
        } else {
            options.names.emplace_back(argument);
        }
    }
    const std::size_t expected = options.play ? 1 : 2;
    if (options.names.size() != expected) {
        throw BadCommand{options.play ? "--play takes one file name, the input picture"
                                      : "expected two file names, input.bmp and output.wav (or --play input.bmp)"};
    }
    if (options.device && !options.play) throw BadCommand{"--device names the device --play plays on"};
    return options;
}

std::string fixed(double value, int decimals) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(decimals) << value;
    return text.str();
}

int fail(const std::string& line) {
    std::cerr << "quorvel-audio: " << line << std::endl;
    return failureStatus;
}

// What helps a frame that is played too seldom, leaving out what is already done.
std::string flickerAdvice(const Options& options) {
    std::vector<std::string> helps;
    if (!options.choice.outline) helps.push_back("--outline");
    if (options.hold > 1) helps.push_back("a smaller --hold");
    if (options.rate < highestRate) helps.push_back("a higher --rate (up to " + std::to_string(highestRate) + ")");
    helps.push_back("a picture with fewer dots");
    std::string text;
    for (std::size_t i = 0; i < helps.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == helps.size() ? " or " : ", ") + helps[i];
    }
    return text;
}

int run(const Options& options) {
#ifndef QUORVEL_HAVE_ALSA
    if (options.play) {
        return fail("this quorvel-audio was built without ALSA and cannot play; install libasound2-dev and build "
                    "again, or write a WAV file instead");
    }
#endif
    const std::string& inputName = options.names[0];
    if (!options.play && quorvel::sameFile(inputName, options.names[1])) {
        return fail("the output " + options.names[1] + " is the input picture itself; name another output file");
    }

    // The library's message, if any, becomes part of the one line.
    std::string libraryMessage;
    vellumar::messageHandler = [&libraryMessage](const vellumar::Message& message) {
        if (!libraryMessage.empty() || message.lines.empty()) return;
        libraryMessage = message.lines.front();
        if (libraryMessage.ends_with('.') || libraryMessage.ends_with('!')) libraryMessage.pop_back();
    };
    vellumar::BMP picture;
    if (!picture.load(inputName.c_str())) {
        return fail("cannot read " + inputName + (libraryMessage.empty() ? "" : " (" + libraryMessage + ")") +
                    "; give an uncompressed BMP file, such as ImageMagick makes from any picture with: convert "
                    "picture.png -colorspace gray -threshold 50% -type bilevel BMP3:input.bmp");
    }

    const std::vector<quorvel::Dot> dots = audio::findDots(picture, options.choice, mostDots);
    if (dots.empty()) {
        return fail(inputName + (options.choice.invert ? " has no light pixels (red value not 0) to draw; drop --invert"
                                                       : " has no dark pixels (red value 0) to draw; draw in black, "
                                                         "or add --invert to draw the light ones"));
    }
    if (dots.size() > mostDots) {
        return fail(inputName + " has more than " + std::to_string(mostDots) +
                    " dots, the most a frame carries; add --outline or use a smaller picture");
    }
    std::vector<quorvel::Dot> inOrder;
    inOrder.reserve(dots.size());
    for (const std::uint32_t index : audio::orderDots(dots)) inOrder.push_back(dots[index]);
    const audio::PathSummary path = audio::summarizePath(inOrder);

    const std::size_t samplesPerFrame = audio::frameLength(inOrder, options.hold);
    if (samplesPerFrame > mostSamplesPerFrame) {
        return fail("one frame would take " + std::to_string(samplesPerFrame) + " samples, more than " +
                    std::to_string(mostSamplesPerFrame) + "; use fewer dots or a smaller --hold");
    }
    const std::vector<audio::StereoSample> frame =
        audio::buildFrame(inOrder, picture.getWidth(), picture.getHeight(), options.mapping, options.hold);
    const std::vector<std::uint8_t> frameBytes = audio::encodeFrame(frame, options.format);
    const double refreshRate = options.rate / static_cast<double>(frame.size());

    std::cout << "dots: " << dots.size() << "\n"
              << "samples per frame: " << frame.size() << " (each dot held " << options.hold << ", "
              << frame.size() - dots.size() * static_cast<std::size_t>(options.hold) << " crossing jumps)\n"
              << "refresh rate: " << fixed(refreshRate, 2) << " frames a second at " << options.rate
              << " samples a second\n"
              << "jumps: " << path.jumps << "; path length: " << fixed(path.length, 1)
              << " pixels, dot to dot around the loop" << std::endl;
    if (refreshRate < steadyRefreshRate) {
        std::cout << "Below " << steadyRefreshRate << " frames a second the picture flickers; what helps: "
                  << flickerAdvice(options) << "." << std::endl;
    }

    const auto stopRequested = [] { return interrupted != 0; };
#ifdef QUORVEL_HAVE_ALSA
    if (options.play) {
        const std::string device = options.device.value_or("default");
        const std::string failure = audio::playLoop(
            device, frameBytes, options.rate, options.format,
            [&device] { std::cout << "Playing on \"" << device << "\"; Ctrl-C stops." << std::endl; }, stopRequested);
        if (!failure.empty()) {
            return fail(failure + "; connect a sound card, name another device with --device (aplay -L lists "
                                  "them), or write a WAV file instead");
        }
        std::cout << "Stopped." << std::endl;
        return 0;
    }
#endif

    const std::string& outputName = options.names[1];
    const std::int64_t frames = audio::framesFor(options.seconds, options.rate, frame.size());
    if (static_cast<std::uint64_t>(frames) * frameBytes.size() > quorvel::sound::wavDataLimit) {
        std::cerr << "quorvel-audio: " << options.seconds << " seconds of " << quorvel::formatName(options.format)
                  << " at " << options.rate << " samples a second make more than a WAV file holds (4 GiB); ask for "
                  << "fewer --seconds" << std::endl;
        return usageStatus;
    }
    const std::string failure =
        quorvel::sound::writeWav(outputName, frameBytes, frames, options.rate, options.format, stopRequested);
    if (interrupted) {
        std::cerr << "quorvel-audio: interrupted; " << outputName << " was not written" << std::endl;
        return interruptedStatus;
    }
    if (!failure.empty()) {
        return fail("cannot write " + outputName + ": " + failure +
                    "; check that its folder exists and can be written to");
    }
    std::cout << "wrote " << outputName << ": " << frames << (frames == 1 ? " frame, " : " frames, ")
              << fixed(static_cast<double>(frames) * static_cast<double>(frame.size()) / options.rate, 2)
              << " seconds, stereo " << quorvel::formatName(options.format) << " at " << options.rate
              << " samples a second" << std::endl;
    return 0;
}

bool asksForHelp(const char* argument) {
    return std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "--help") == 0;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (asksForHelp(argv[i])) {
            printUsage(std::cout);
            return 0;
        }
    }
    // Ctrl-C is caught rather than left to end the program, so that playing
    // stops cleanly and a half-written file is removed. Without SA_RESTART a
    // write blocked on the sound device returns at once.
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);

    Options options;
    try {
        options = parseOptions(argc, argv);
    } catch (const BadCommand& bad) {
        std::cerr << "quorvel-audio: " << bad.reason << "; see quorvel-audio --help" << std::endl;
        return usageStatus;
    }
    return run(options);
}
