/*
 * Reads quorvel-audio's command line into Options, checking each value against its range as it is
 * read, and checking the whole once all of it is read. parseOptions walks the arguments once. A
 * long option written as name=value is split at its first '=', a flag refuses a value, any other
 * option takes its attached value or the next argument, and after "--" every argument is a file
 * name. After the loop, checkNames takes the output from the last name and asks for the pictures
 * each mode needs. The output's extension then chooses its container, and checkCombinations
 * refuses options that cannot go together. Every refusal is a BadCommand carrying one line.
 */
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

// from_chars must use up the whole text, so "12x", " 12", "+12" and an empty text all fail. For a
// double it also reads "inf" and "nan", which is why the callers test their ranges with
// comparisons a NaN fails and, for --seconds, test finiteness as well.
template <class Number>
bool parseNumber(std::string_view text, Number& value) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end;
}

// The output is the last name unless --play; the others are the pictures.
void checkNames(Options& options) {
    // Without --play the last name is the output, so at least one name is needed. A lone name
    // passes only when --frames or --text gives the picture. For example, "pic.bmp out.wav" leaves
    // inputs {pic.bmp} and output out.wav, while "--text HI out.wav" leaves no inputs. With --play
    // the output stays empty.
    if (!options.play) {
        if (options.inputs.empty() || (options.inputs.size() == 1 && !options.frames && !options.text)) {
            throw BadCommand{"expected two file names, picture and output.wav (or --play picture)"};
        }
        options.output = options.inputs.back();
        options.inputs.pop_back();
    }
    const std::size_t pictures = options.inputs.size();
    // Text mode needs no picture, so any picture name or --frames is refused, and the remaining
    // checks are skipped.
    if (options.text) {
        if (pictures > 0 || options.frames) {
            throw BadCommand{"--text draws the text in place of a picture; leave out the picture"};
        }
        return;
    }
    // --frames reads the pictures from a stream, so named pictures are refused, and the stream
    // needs a picture rate.
    if (options.frames) {
        if (pictures > 0) {
            throw BadCommand{"--frames " + *options.frames + " gives the pictures; name no other picture"};
        }
        if (!options.fps) throw BadCommand{"--frames needs --fps F, the pictures a second of the stream"};
        return;
    }
    // Reached with no picture only under --play, since without it the checks above leave at least
    // one name.
    if (pictures == 0) throw BadCommand{"--play takes one file name, the picture to play"};
    // Several pictures are an animation only with --fps, and the message is worded for the mode; a
    // single picture needs no rate.
    if (pictures > 1 && !options.fps) {
        throw BadCommand{options.play ? "--play takes one file name, the picture to play; several pictures make an "
                                        "animation with --fps F, the pictures a second"
                                      : std::to_string(pictures) +
                                            " pictures make an animation: give --fps F, the pictures a second (or "
                                            "name one picture and the output)"};
    }
}

// An animation is any run with --fps. secondsGiven, not seconds, tells a typed --seconds from its
// default of 10, so only a --seconds actually given is refused together with --fps.
void checkCombinations(const Options& options) {
    const bool animation = options.fps.has_value();
    if (options.text && (options.threshold || options.negate || options.choice.invert || options.choice.outline)) {
        throw BadCommand{"--text draws strokes; --threshold, --negate, --invert and --outline are for pictures"};
    }
    if (options.text && options.thin) throw BadCommand{"--text is drawn in strokes already; leave out --thin"};
    if (options.font && !options.text) throw BadCommand{"--font sets the font of --text; add --text"};
    if (animation && options.secondsGiven) {
        throw BadCommand{"--seconds sets the length of a still picture's file; an animation lasts as long as its "
                         "pictures"};
    }
}

}  // namespace

// The scan stops at "--", so a file named -h after it is no request for help. Nothing else about
// the arguments is checked, so help is found even beside arguments parseOptions would refuse.
bool asksForHelp(int argc, char** argv) {
    for (int i = 1; i < argc && std::strcmp(argv[i], endOfOptions) != 0; ++i) {
        if (isHelp(argv[i])) return true;
    }
    return false;
}

// The ranges in this text are written out by hand and are not built from the constants the parsers
// check.
void printUsage(std::ostream& out) {
    out << "Usage: quorvel-audio [options] picture output.wav\n"
           "       quorvel-audio [options] --play picture\n"
           "       quorvel-audio [options] --fps F picture... output.wav\n"
           "       quorvel-audio [options] --fps F --frames - output.wav\n"
           "       quorvel-audio [options] --text TEXT output.wav\n"
           "Draws a picture on an oscilloscope in X-Y mode through a sound card: left\n"
           "channel = X, right channel = Y. A BMP file is drawn by its dark pixels (red\n"
           "value 0), as quorvel draws it; any other picture (PNG, JPEG, GIF, WebP, TIFF,\n"
           "HEIF, SVG, PDF) is made black and white as quorvel-prepare makes it, within\n"
           "256 x 256. Writes a stereo sound file of whole frames to play on repeat (WAV,\n"
           "or FLAC or AIFF by the output's extension), or plays live until Ctrl-C.\n"
           "Options:\n"
           "  --invert            draw the other pixels (red value not 0)\n"
           "  --outline           draw only the dots on a shape's edge\n"
           "  --thin              draw the shapes' centre lines, each line once\n"
           "  --threshold N       make pixels darker than N (1 to 255) the dots, as quorvel-prepare\n"
           "                      does; a BMP file too\n"
           "  --negate            swap light and dark first, for light lines on a dark ground\n"
           "  --amplitude A       the picture's half-width, a fraction of full scale (default 0.9)\n"
           "  --swap              X on the right channel and Y on the left\n"
           "  --flip-x            mirror the picture left to right\n"
           "  --flip-y            turn the picture upside down\n"
           "  --refresh HZ        frames a second, 10 to 1000 (default 60); lowered when the\n"
           "                      picture needs more samples than a frame of that many holds\n"
           "  --hold N            samples each pixel of the path takes at least, 1 to 1000\n"
           "  --rate R            samples a second, 44100 to 384000 (default 48000)\n"
           "  --format F          pcm16, pcm24 or float (default pcm16; FLAC holds no float)\n"
           "  --seconds S         length of the file of a still picture, in whole frames (default 10)\n"
           "  --fps F             an animation: the pictures one after another, F a second, each\n"
           "                      made black and white as quorvel-prepare makes it; an animated GIF\n"
           "                      or WebP plays at its own pace without it\n"
           "  --frames -          the animation's pictures from standard input, as BMP files one\n"
           "                      after another (or from the file named in place of -)\n"
           "  --text TEXT         draw the text in a single-stroke font; \\n starts a new line\n"
           "  --font NAME         the font of --text (default futural)\n"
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
        // The first "--" only switches to names and is not kept itself. Every later argument, a
        // second "--" included, is taken as a file name as it stands.
        if (namesOnly || argument == endOfOptions) {
            if (namesOnly) options.inputs.emplace_back(argument);
            namesOnly = true;
            continue;
        }
        std::optional<std::string_view> attached;
        // Only arguments starting with "--" are split, at the first '='. So "--text=a=b" gives the
        // value "a=b", "--play=" gives an empty attached value that flag refuses, and "--bogus=1"
        // is reported as the unknown option --bogus.
        if (const auto equals = argument.find('='); argument.starts_with("--") && equals != std::string_view::npos) {
            attached = argument.substr(equals + 1);
            argument = argument.substr(0, equals);
        }
        // Without an attached value, the next argument is consumed by advancing i, so it is never
        // read as an option itself: "--text --play" draws the text "--play".
        const auto value = [&]() -> std::string_view {
            if (attached) return *attached;
            if (i + 1 >= argc) throw BadCommand{std::string(argument) + " needs a value"};
            return argv[++i];
        };
        // Repeating a flag only sets it again, while a repeated option with a value keeps its last
        // value; names accumulate in order.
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
            // The negated comparison also refuses a NaN read from "nan". The accepted range is
            // above 0 up to 1, so 0 is refused and 1 accepted.
            if (!parseNumber(text, options.mapping.amplitude) || !(options.mapping.amplitude > 0) ||
                options.mapping.amplitude > 1) {
                throw BadCommand{"--amplitude needs a fraction of full scale above 0 and at most 1, not \"" +
                                 std::string(text) + "\""};
            }
        } else if (argument == "--hold") {
            const std::string_view text = value();
            // The hold is parsed into a plain int first, so the optional is set only for a valid
            // hold.
            int hold = 0;
            if (!parseNumber(text, hold) || hold < 1 || hold > longestHold) {
                throw BadCommand{"--hold needs a whole number from 1 to " + std::to_string(longestHold) + ", not \"" +
                                 std::string(text) + "\""};
            }
            options.hold = hold;
        } else if (argument == "--refresh") {
            const std::string_view text = value();
            // The checks are written as negated comparisons so a NaN fails both; 10 and 1000
            // themselves are accepted.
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
            // isfinite is needed because from_chars accepts "inf", which passes the test for above
            // 0.
            if (!parseNumber(text, options.seconds) || !(options.seconds > 0) || !std::isfinite(options.seconds)) {
                throw BadCommand{"--seconds needs a length above 0, not \"" + std::string(text) + "\""};
            }
            // Marks that --seconds was typed, which checkCombinations relies on.
            options.secondsGiven = true;
        } else if (argument == "--device") {
            // Any name is taken here; after the loop, a --device without --play is refused.
            options.device = std::string(value());
        } else if (argument == "--threshold") {
            const std::string_view text = value();
            int level = 0;
            if (!parseNumber(text, level) || level < 1 || level > 255) {
                throw BadCommand{"--threshold needs a whole number from 1 to 255, not \"" + std::string(text) + "\""};
            }
            options.threshold = level;
        } else if (argument == "--negate") {
            flag(options.negate);
        } else if (argument == "--fps") {
            const std::string_view text = value();
            double fps = 0;
            // Only the range 0.1 to 1000 is checked here, with negated comparisons so a NaN is
            // refused.
            if (!parseNumber(text, fps) || !(fps >= lowestPictureRate) || !(fps <= highestRefresh)) {
                throw BadCommand{"--fps needs pictures a second from 0.1 to 1000, not \"" + std::string(text) + "\""};
            }
            options.fps = fps;
        } else if (argument == "--frames") {
            options.frames = std::string(value());
        } else if (argument == "--text") {
            options.text = std::string(value());
        } else if (argument == "--font") {
            options.font = std::string(value());
        } else if (argument.starts_with("-") && argument.size() > 1) {
            throw BadCommand{"unknown option " + std::string(argument)};
        } else {
            options.inputs.emplace_back(argument);
        }
    }
    // checkNames runs first because the container check below needs the output it takes from the
    // names.
    checkNames(options);
    if (options.device && !options.play) throw BadCommand{"--device names the device --play plays on"};
    if (!options.play) {
        // With --play there is no output file, so the container keeps its default and the format
        // is not checked against it.
        const std::optional<sound::Container> container = sound::containerFor(options.output);
        if (!container) {
            throw BadCommand{options.output + " is no WAV, FLAC or AIFF file: name the output .wav, .flac, .aif or "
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
    checkCombinations(options);
    return options;
}

}  // namespace quorvel::audio
