// quorvel-scope: shows, as a picture, what an X-Y display draws from a trace
// raster written by quorvel, or from a stereo sound file such as
// quorvel-audio writes (left = X, right = Y).
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <vellumar/bmp.h>
#include "beam.h"
#include "console.h"
#include "frames.h"
#include "input.h"
#include "number_text.h"
#include "output_file.h"
#ifdef QUORVEL_HAVE_VIPS
#include "picture_file.h"
#endif
#include "same_file.h"
#include "scope.h"
#include "view_file.h"
#include "trace_raster.h"

namespace {

using quorvel::fixed;

// Exit status for a refused command line. It is kept apart from the 1 returned when a file cannot
// be read or written.
constexpr int usageStatus = 2;

// Goes to standard output, with exit 0, only for a lone -h or --help. Every refusal writes it to
// standard error after its own line.
void printUsage(std::ostream& out) {
    out << "Usage: quorvel-scope raster.bmp view.bmp\n"
           "       quorvel-scope sound.wav view.bmp\n"
           "       quorvel-scope --beam [--exposure SECONDS|all] raster.bmp|sound.wav view.bmp\n"
           "       quorvel-scope --beam --frames FOLDER [--fps F] [--exposure SECONDS] sound.wav\n"
           "    raster.bmp = trace raster to display, as quorvel writes it (1024*768)\n"
           "    sound.wav  = stereo sound, as quorvel-audio writes it: left = X, right = Y\n"
           "    view.bmp   = written: the screen an X-Y display draws from it (256*256 for a\n"
           "                 raster, 512*512 for a sound), black where the beam never rests,\n"
           "                 brighter where it rests longer\n"
           "    --beam     = draw the beam's moves too, fainter the faster they are: for a sound\n"
           "                 as the sound card's filter shapes it, for a raster with the video\n"
           "                 output's blanking\n"
           "    --exposure = with --beam on a sound, the time the view takes in from the start:\n"
           "                 SECONDS (above 0, at most 60), or all of the file (default 0.04,\n"
           "                 the 1/25 s of an eye or a camera, so that flicker shows); with\n"
           "                 --frames, of each picture's time (default all of it)\n"
           "    --frames   = one view for each picture of an animation's sound, as FOLDER/000001.bmp\n"
           "                 and on, made into a video by ffmpeg -framerate F -i FOLDER/%06d.bmp\n"
           "    --fps      = with --frames, the pictures a second, where the file does not say\n";
}

// What the eye or a camera takes in at once.
constexpr double defaultExposure = 1.0 / 25;
// Upper bound that parseExposure accepts. The usage text and the refusal message in runCommand
// both spell out 60, so changing it means changing them too.
constexpr double longestExposure = 60;
// Below this a scope's picture flickers visibly.
constexpr double steadyRefreshRate = 50;


// The refresh rate the sound repeats at; then, for a view of part of it,
// the part and, below a steady refresh, how much of a frame that is.
void reportSound(std::size_t samples, int rate, std::size_t period, std::optional<std::size_t> exposed) {
    // Frames a second of the repeating figure: 48000 samples a second with a period of 960 gives
    // 50.00.
    const double refreshRate = rate / static_cast<double>(period);
    // A period shorter than the file means the samples repeat inside it. Otherwise the whole file
    // is taken as one frame that plays on repeat.
    if (period < samples) {
        std::cout << "refresh: " << fixed(refreshRate, 2) << " frames a second (the samples repeat every " << period
                  << ", at " << rate << " samples a second)\n";
    } else {
        std::cout << "refresh: " << fixed(refreshRate, 2) << " frames a second played on repeat (the samples do not "
                  << "repeat within the file's " << samples << ", at " << rate << " samples a second)\n";
    }
    if (!exposed) return;
    // For 1920 samples at 48000 a second with a period of 960, this prints 0.040 seconds and 2.00
    // frames.
    std::cout << "view: " << fixed(static_cast<double>(*exposed) / rate, 3) << " seconds from the start, " << *exposed
              << " samples, " << fixed(static_cast<double>(*exposed) / static_cast<double>(period), 2) << " frames\n";
    // A view shorter than one frame at a slow refresh shows a frame drawn in part. For example,
    // 1920 samples of a 4800-sample period at 48000 a second is a 10-frames-a-second refresh and
    // 40 % of a frame.
    if (refreshRate < steadyRefreshRate && *exposed < period) {
        std::cout << "Below " << steadyRefreshRate << " frames a second a scope's picture flickers: in the view's "
                  << fixed(static_cast<double>(*exposed) / rate, 3) << " seconds the beam draws "
                  << fixed(100.0 * static_cast<double>(*exposed) / static_cast<double>(period), 0) << " % of a frame.\n";
    } else if (refreshRate < steadyRefreshRate) {
        // Flicker shows in a still view only as a frame drawn in part.
        std::cout << "Below " << steadyRefreshRate << " frames a second a scope's picture flickers, which a view of "
                  << "a frame or more does not show; --exposure "
                  << fixed(0.5 * static_cast<double>(period) / rate, 3) << ", half a frame, does.\n";
    }
    std::cout << std::flush;
}

// Checked only when it is the sole argument. Among other words, -h or --help falls through to the
// unknown-option refusal.
bool asksForHelp(const char* argument) {
    return std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "--help") == 0;
}

// A file declaring more than mostRasterPixels is refused before its grid is allocated.
vellumar::LoadLimits rasterLimits() {
    // Only the pixel cap is set: 16 * 1024 * 768 = 12582912 pixels. The other limits keep their
    // defaults.
    vellumar::LoadLimits limits;
    limits.maxPixels = quorvel::scope::mostRasterPixels;
    return limits;
}

// A raster in another format than BMP (a PNG, say), through libvips, at its
// own size and in its own colours. False after a line saying why not.
bool loadRasterPicture(quorvel::scope::Input& input, const char* rasterName, vellumar::BMP& raster) {
#ifdef QUORVEL_HAVE_VIPS
    // The picture is opened by its name rather than through input, so a raster that arrives by
    // pipe cannot take this path.
    if (!input.isPlainFile()) {
        std::cerr << "quorvel-scope: cannot read the raster " << rasterName
                  << ": from a pipe only a BMP raster is read; name the file itself\n";
        return false;
    }
    try {
        quorvel::pictures::Limits limits;
        limits.maxPixels = quorvel::scope::mostRasterPixels;
        const quorvel::pictures::PictureFile picture(rasterName, limits);
        raster = picture.readColours(0);
        // Red and green are the beam's x and y, so lossy compression moves the drawn points. The
        // raster is still drawn; it is only warned about.
        if (picture.info().format == "JPEG") {
            std::cerr << "quorvel-scope: warning: " << rasterName << " is a JPEG, whose compression moves the "
                      << "colours, and with them the beam's places; keep a raster as PNG or BMP\n";
        }
        return true;
    } catch (const quorvel::pictures::PictureError& error) {
        std::cerr << "quorvel-scope: " << error.what() << "\n";
        return false;
    }
#else
    (void)input;
    (void)raster;
    std::cerr << "quorvel-scope: cannot read the raster " << rasterName
              << ": it is no BMP file, and this quorvel-scope was built without libvips, which reads PNG and the "
                 "other formats; install libvips-dev and build again, or save the raster as BMP\n";
    return false;
#endif
}

// Loads the raster: a BMP through input with the pixel cap, any other format through libvips.
// Draws either the beam's moves (--beam) or the dwell map, then returns saveView's status, or 1
// when loading failed.
int showRaster(quorvel::scope::Input& input, const char* rasterName, const char* viewName, bool beam) {
    vellumar::BMP raster;
    if (!input.isBmp()) {
        if (!loadRasterPicture(input, rasterName, raster)) return 1;
    } else if (!input.loadRaster(raster, rasterLimits())) {
        std::cerr << "quorvel-scope: cannot read the raster " << rasterName << "\n";
        return 1;
    }
    // A raster of another size is only warned about. measureDwell walks the raster's own width and
    // height, and each pixel still maps to a beam position.
    if (raster.getWidth() != quorvel::rasterWidth || raster.getHeight() != quorvel::rasterHeight) {
        std::cerr << "quorvel-scope: warning: " << rasterName << " is " << raster.getWidth() << " x "
                  << raster.getHeight() << " pixels, not " << quorvel::rasterWidth << " x " << quorvel::rasterHeight
                  << "; drawing it anyway\n";
    }

    vellumar::BMP view;
    if (beam) {
        // Beam path: the exposure grid is screenSize square, 256 positions a side, like the dwell
        // map.
        quorvel::scope::Exposure exposure(quorvel::scope::screenSize);
        quorvel::scope::exposeRaster(raster, exposure);
        quorvel::scope::drawExposure(exposure, view);
    } else {
        const quorvel::scope::DwellMap dwell = quorvel::scope::measureDwell(raster);
        quorvel::scope::drawScreen(dwell, view);
    }
    return quorvel::scope::saveView(view, viewName);
}

// What showSound's exposure is for all of the file.
constexpr double allOfTheFile = 0;

// exposure: the seconds the beam view takes in, or allOfTheFile.
int showSound(quorvel::scope::Input& input, const char* soundName, const char* viewName, bool beam,
              double exposure) {
#ifdef QUORVEL_HAVE_SNDFILE
    quorvel::sound::StereoSound sound;
    // readSound returns an empty string on success and the reason otherwise.
    if (const std::string failure = input.readSound(sound); !failure.empty()) {
        std::cerr << "quorvel-scope: cannot read the sound file " << soundName << ": " << failure << "\n";
        return 1;
    }
    // Samples are interleaved left, right, so the pair count is half the vector. This count feeds
    // the reports and the window for all of the file.
    const std::size_t samples = sound.samples.size() / 2;
    // cut marks a file longer than what was read. The warning gives the part kept: 480000 pairs at
    // 48000 a second is 10.00 seconds.
    if (sound.cut) {
        std::cerr << "quorvel-scope: warning: " << soundName << " holds more than " << samples
                  << " sample pairs; drawing the first " << samples << ", "
                  << fixed(static_cast<double>(samples) / sound.rate, 2) << " seconds\n";
    }
    quorvel::scope::Exposure screen(quorvel::scope::soundScreenSize);
    std::optional<std::size_t> exposed;
    if (beam) {
        // The window starts at sample 0 and spans exposure times rate, rounded: 0.04 s at 44100
        // gives 1764 samples. It is at least 1, so a very short exposure still draws a sample.
        // allOfTheFile takes every pair.
        const quorvel::scope::SampleWindow window{
            0, exposure > 0 ? std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(exposure * sound.rate)))
                            : samples};
        quorvel::scope::exposeSound(sound.samples, window, screen);
        exposed = window.count;
    } else {
        // Without --beam, exposeSamples takes in the whole sound and exposed stays empty, so only
        // the refresh is reported.
        quorvel::scope::exposeSamples(sound.samples, screen);
    }
    reportSound(samples, sound.rate, quorvel::scope::repeatPeriod(sound.samples), exposed);
    vellumar::BMP view;
    quorvel::scope::drawExposure(screen, view);
    // A failed save returns its own status, and a zero declaredPairs returns the save's 0. A
    // nonzero declaredPairs marks a file that ended before its declared length: the view is kept,
    // but the run exits 1.
    if (const int status = quorvel::scope::saveView(view, viewName); status != 0 || sound.declaredPairs == 0) return status;
    // Drawn from what it holds, as a trace of a cut picture is; the run still fails.
    std::cerr << "quorvel-scope: " << soundName << " ends after " << samples << " of the " << sound.declaredPairs
              << " sample pairs it declares; the view shows those " << samples << "\n";
    return 1;
#else
    (void)input;
    (void)viewName;
    (void)beam;
    (void)exposure;
    std::cerr << "quorvel-scope: " << soundName
              << " is a sound file, and this quorvel-scope was built without libsndfile; install libsndfile1-dev "
                 "and build again\n";
    return 1;
#endif
}

// The seconds of --exposure, allOfTheFile for "all"; false when it is neither.
bool parseExposure(std::string_view text, double& exposure) {
    if (text == "all") {
        exposure = allOfTheFile;
        return true;
    }
    double seconds = 0;
    // from_chars must use the whole text, so 0.04s fails on its trailing letter. The negated
    // comparisons also reject NaN, and 0 or anything above 60 fails.
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error != std::errc() || stop != text.data() + text.size() || !(seconds > 0) || !(seconds <= longestExposure)) {
        return false;
    }
    exposure = seconds;
    return true;
}

// Reads options and names in one pass and checks how they combine. Then it either runs --frames on
// one sound or draws one input into one view file. Returns 0, 1 for a file that fails, 2 for a
// refused command line, or what showFrames returns.
int runCommand(int argc, char** argv) {
    if (argc == 2 && asksForHelp(argv[1])) {
        printUsage(std::cout);
        return 0;
    }
    bool beam = false;
    bool exposureGiven = false;
    bool namesOnly = false;  // after "--", every word is a file name
    double exposure = defaultExposure;
    std::optional<std::string> frames;
    std::optional<double> fps;
    std::vector<const char*> names;
    // Prints the reason and the usage, and yields usageStatus for the caller to return.
    const auto refuse = [](const std::string& line) {
        std::cerr << "quorvel-scope: " << line << "\n";
        printUsage(std::cerr);
        return usageStatus;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (namesOnly) {
            names.push_back(argv[i]);
        } else if (argument == "--") {
            namesOnly = true;
        } else if (argument == "--beam") {
            beam = true;
        } else if (argument == "--frames") {
            if (i + 1 >= argc) return refuse("--frames needs the folder the views go into");
            frames = argv[++i];
        } else if (argument == "--fps") {
            if (i + 1 >= argc) return refuse("--fps needs the pictures a second");
            const std::string_view value = argv[++i];
            double rate = 0;
            const auto [stop, error] = std::from_chars(value.data(), value.data() + value.size(), rate);
            // Accepts only a whole number text from 0.1 to 1000. The comparisons are negated so
            // that NaN is refused too.
            if (error != std::errc() || stop != value.data() + value.size() || !(rate >= 0.1) || !(rate <= 1000)) {
                return refuse("--fps needs pictures a second from 0.1 to 1000, not \"" + std::string(value) + "\"");
            }
            fps = rate;
        } else if (argument == "--exposure" || argument.starts_with("--exposure=")) {
            // Both --exposure 0.5 and --exposure=0.5 are accepted. The attached form takes what
            // follows the first '=', so --exposure= gives an empty value that parseExposure
            // refuses.
            const bool attached = argument != "--exposure";
            if (!attached && i + 1 >= argc) {
                std::cerr << "quorvel-scope: --exposure needs a value\n";
                printUsage(std::cerr);
                return usageStatus;
            }
            const std::string_view value = attached ? argument.substr(argument.find('=') + 1) : argv[++i];
            if (!parseExposure(value, exposure)) {
                std::cerr << "quorvel-scope: --exposure needs seconds above 0 and at most 60, or all, not \""
                          << value << "\"\n";
                printUsage(std::cerr);
                return usageStatus;
            }
            exposureGiven = true;
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            std::cerr << "quorvel-scope: unknown option " << argv[i] << "\n";
            printUsage(std::cerr);
            return usageStatus;
        } else {
            names.push_back(argv[i]);
        }
    }
    // Checked after the whole loop, so --exposure may come before --beam.
    if (exposureGiven && !beam) {
        std::cerr << "quorvel-scope: --exposure sets the time of the --beam view; add --beam\n";
        printUsage(std::cerr);
        return usageStatus;
    }
    if (fps && !frames) return refuse("--fps tells --frames the pictures a second; add --frames FOLDER");
    if (frames) {
        if (names.size() != 1) return refuse("--frames takes one file name, the sound; its views go into the folder");
        // With --frames, all is refused as the default it would only restate. A given number is
        // passed on, and an absent one goes as nullopt.
        if (exposureGiven && exposure == allOfTheFile) {
            return refuse("--exposure all is the default of --frames: each view takes in its picture's whole time");
        }
        // A nonempty failure() means the input could not be opened or read. Its reason is printed
        // and the run exits 1.
        quorvel::scope::Input input(names[0]);
        if (!input.failure().empty()) {
            std::cerr << "quorvel-scope: cannot read " << names[0] << ": " << input.failure() << "\n";
            return 1;
        }
        // A raster is a single picture, so --frames with one is a usage error, not a file error.
        if (!input.isSound()) return refuse("--frames draws the pictures of a sound; " + std::string(names[0]) +
                                            " is a raster, which is one picture");
        return quorvel::scope::showFrames(
            input, names[0],
            {*frames, beam, fps, exposureGiven ? std::optional<double>(exposure) : std::nullopt});
    }
    if (names.size() != 2) {
        std::cerr << "quorvel-scope: expected two file names, got " << names.size() << "\n";
        printUsage(std::cerr);
        return usageStatus;
    }
    const char* inputName = names[0];
    const char* viewName = names[1];
    // Compared before the input is opened, so a view named as the input stops the run with nothing
    // written.
    if (quorvel::sameFile(inputName, viewName)) {
        std::cerr << "quorvel-scope: the view " << viewName
                  << " is the input's own file, which is never overwritten; nothing written\n";
        return 1;
    }
    quorvel::scope::Input input(inputName);
    if (!input.failure().empty()) {
        std::cerr << "quorvel-scope: cannot read " << inputName << ": " << input.failure() << "\n";
        return 1;
    }
    // Anything not recognised as sound is drawn as a raster. --exposure is refused there because a
    // raster is one frame.
    if (!input.isSound()) {
        if (exposureGiven) {
            std::cerr << "quorvel-scope: --exposure is for a sound; a raster's view is one frame of video\n";
            printUsage(std::cerr);
            return usageStatus;
        }
        return showRaster(input, inputName, viewName, beam);
    }
    // The sound path uses exposure as parsed, or defaultExposure (1/25 s) when none was given. It
    // matters only with --beam.
    return showSound(input, inputName, viewName, beam, exposure);
}

}  // namespace

int main(int argc, char** argv) { return quorvel::finishStandardOutput(runCommand(argc, argv), "quorvel-scope"); }
