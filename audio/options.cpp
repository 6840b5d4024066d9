#include "options.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace quorvel::audio {

namespace {

// What follows it are file names, however they begin.
constexpr const char* endOfOptions = "--";

bool isHelp(const char* argument) {
    return std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "--help") == 0;
}

template <class Number>
bool parseNumber(std::string_view text, Number& value) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end;
}

}  // namespace

bool asksForHelp(int argc, char** argv) {
    for (int i = 1; i < argc && std::strcmp(argv[i], endOfOptions) != 0; ++i) {
        if (isHelp(argv[i])) return true;
    }
    return false;
}

void printUsage(std::ostream& out) {
    out << "Usage: quorvel-audio [options] input.bmp output.wav\n"
           "       quorvel-audio [options] --play input.bmp\n"
           "Draws the picture's dark pixels (red value 0) on an oscilloscope in X-Y mode\n"
           "through a sound card: left channel = X, right channel = Y. Writes a stereo\n"
           "sound file of whole frames to play on repeat (WAV, or FLAC or AIFF by the\n"
           "output's extension), or plays live until Ctrl-C.\n"
           "Options:\n"
           "  --invert            draw the other pixels (red value not 0)\n"
           "  --outline           draw only the dots on a shape's edge\n"
           "  --thin              draw the shapes' centre lines, each line once\n"
           "  --amplitude A       the picture's half-width, a fraction of full scale (default 0.9)\n"
           "  --swap              X on the right channel and Y on the left\n"
           "  --flip-x            mirror the picture left to right\n"
           "  --flip-y            turn the picture upside down\n"
           "  --refresh HZ        frames a second, 10 to 1000 (default 60); lowered when the\n"
           "                      picture needs more samples than a frame of that many holds\n"
           "  --hold N            samples each pixel of the path takes at least, 1 to 1000\n"
           "  --rate R            samples a second, 44100 to 384000 (default 48000)\n"
           "  --format F          pcm16, pcm24 or float (default pcm16; FLAC holds no float)\n"
           "  --seconds S         length of the WAV file, in whole frames (default 10)\n"
           "  --play              play on the sound device until Ctrl-C instead of writing a file\n"
           "  --device NAME       the ALSA device to play on (default: default; aplay -L lists them)\n"
           "  -h, --help          show this text\n"
           "  --                  end the options: what follows are file names, even -name.bmp\n";
}

Options parseOptions(int argc, char** argv) {
    Options options;
    bool namesOnly = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        if (namesOnly || argument == endOfOptions) {
            if (namesOnly) options.names.emplace_back(argument);
            namesOnly = true;
            continue;
        }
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
        } else if (argument == "--thin") {
            flag(options.thin);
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
            int hold = 0;
            if (!parseNumber(text, hold) || hold < 1 || hold > longestHold) {
                throw BadCommand{"--hold needs a whole number from 1 to " + std::to_string(longestHold) + ", not \"" +
                                 std::string(text) + "\""};
            }
            options.hold = hold;
        } else if (argument == "--refresh") {
            const std::string_view text = value();
            if (!parseNumber(text, options.refresh) || !(options.refresh >= lowestRefresh) ||
                !(options.refresh <= highestRefresh)) {
                throw BadCommand{"--refresh needs frames a second from 10 to 1000, not \"" + std::string(text) + "\""};
            }
        } else if (argument == "--rate") {
            const std::string_view text = value();
            if (!parseNumber(text, options.rate) || options.rate < lowestRate || options.rate > highestRate) {
                throw BadCommand{"--rate needs a whole number of samples a second from " + std::to_string(lowestRate) +
                                 " to " + std::to_string(highestRate) + ", not \"" + std::string(text) + "\""};
            }
        } else if (argument == "--format") {
            const std::string_view text = value();
            if (!parseSampleFormat(text, options.format)) {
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
    if (!options.play) {
        const std::optional<sound::Container> container = sound::containerFor(options.names[1]);
        if (!container) {
            throw BadCommand{options.names[1] + " is no WAV, FLAC or AIFF file: name the output .wav, .flac, .aif or "
                                                ".aiff (a lossy format such as MP3 or Ogg moves the samples, and with "
                                                "them the picture)"};
        }
        if (!sound::holdsFormat(*container, options.format)) {
            throw BadCommand{"FLAC holds no float samples: give --format pcm16 or pcm24, or write a .wav or .aiff"};
        }
        options.container = *container;
    }
    if (options.thin && options.choice.outline) {
        throw BadCommand{"--thin draws the centre lines and --outline the edges; give one of them"};
    }
    return options;
}

}  // namespace quorvel::audio
