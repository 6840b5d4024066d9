// quorvel-audio's command line: what it asks for, checked as it is read.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "audio_signal.h"
#include "dot_order.h"
#include "sample_format.h"
#include "sound_file.h"

namespace quorvel::audio {

inline constexpr int lowestRate = 44100;
inline constexpr int highestRate = 384000;
inline constexpr int longestHold = 1000;
inline constexpr double lowestRefresh = 10;
inline constexpr double highestRefresh = 1000;

inline constexpr double lowestPictureRate = 0.1;

struct Options {
    DotChoice choice;
    bool thin = false;  // the shapes' centre lines, drawn as strokes
    Mapping mapping;
    std::optional<int> hold;  // samples each pixel of the path takes at least
    double refresh = 60;      // frames a second asked for
    int rate = 48000;
    SampleFormat format = SampleFormat::pcm16;
    double seconds = 10;
    bool secondsGiven = false;
    bool play = false;
    std::optional<std::string> device;
    std::vector<std::string> inputs;  // the pictures, in the order shown
    std::string output;               // without --play
    sound::Container container = sound::Container::wav;  // of the output, by its extension
    // Pictures made black and white as quorvel-prepare makes them.
    std::optional<int> threshold;
    bool negate = false;
    // An animation: pictures a second, and a stream of BMP files to read them
    // from ("-" for standard input) in place of the inputs.
    std::optional<double> fps;
    std::optional<std::string> frames;
    // A text drawn in a single-stroke font, in place of a picture.
    std::optional<std::string> text;
    std::optional<std::string> font;
};

// A refusal of the command line: what is wrong, as one line.
struct BadCommand {
    std::string reason;
};

// Whether any argument is -h or --help.
bool asksForHelp(int argc, char** argv);

void printUsage(std::ostream& out);

// The options and file names; a BadCommand when they are wrong.
Options parseOptions(int argc, char** argv);

}  // namespace quorvel::audio
