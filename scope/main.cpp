// quorvel-scope: shows, as a picture, what an X-Y display draws from a trace
// raster written by quorvel, or from a stereo sound file such as
// quorvel-audio writes (left = X, right = Y).
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <vellumar/bmp.h>
#include "beam.h"
#include "same_file.h"
#include "scope.h"
#include "trace_raster.h"
#ifdef QUORVEL_HAVE_SNDFILE
#include "sound_file.h"
#endif

namespace {

constexpr int usageStatus = 2;

void printUsage(std::ostream& out) {
    out << "Usage: quorvel-scope raster.bmp view.bmp\n"
           "       quorvel-scope sound.wav view.bmp\n"
           "       quorvel-scope --beam raster.bmp|sound.wav view.bmp\n"
           "    raster.bmp = trace raster to display, as quorvel writes it (1024*768)\n"
           "    sound.wav  = stereo sound, as quorvel-audio writes it: left = X, right = Y\n"
           "    view.bmp   = written: the screen an X-Y display draws from it (256*256 for a\n"
           "                 raster, 512*512 for a sound), black where the beam never rests,\n"
           "                 brighter where it rests longer\n"
           "    --beam     = draw the beam's moves too, fainter the faster they are: for a sound\n"
           "                 as the sound card's filter shapes it, for a raster with the video\n"
           "                 output's blanking\n";
}

bool asksForHelp(const char* argument) {
    return std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "--help") == 0;
}

// A sound file starts with the name of its container; a raster with "BM".
bool looksLikeSound(const char* name) {
    std::ifstream in(name, std::ios::binary);
    char start[4] = {};
    in.read(start, sizeof start);
    return in.gcount() == 4 && (std::memcmp(start, "RIFF", 4) == 0 || std::memcmp(start, "RF64", 4) == 0 ||
                                std::memcmp(start, "RIFX", 4) == 0 || std::memcmp(start, "FORM", 4) == 0 ||
                                std::memcmp(start, "fLaC", 4) == 0 || std::memcmp(start, "OggS", 4) == 0);
}

int saveView(const vellumar::BMP& view, const char* viewName) {
    if (!view.save(viewName)) {
        std::cerr << "quorvel-scope: cannot write the view " << viewName << "\n";
        return 1;
    }
    return 0;
}

int showRaster(const char* rasterName, const char* viewName, bool beam) {
    vellumar::BMP raster;
    if (!raster.load(rasterName)) {
        std::cerr << "quorvel-scope: cannot read the raster " << rasterName << "\n";
        return 1;
    }
    if (raster.getWidth() != quorvel::rasterWidth || raster.getHeight() != quorvel::rasterHeight) {
        std::cerr << "quorvel-scope: warning: " << rasterName << " is " << raster.getWidth() << " x "
                  << raster.getHeight() << " pixels, not " << quorvel::rasterWidth << " x " << quorvel::rasterHeight
                  << "; drawing it anyway\n";
    }

    vellumar::BMP view;
    if (beam) {
        quorvel::scope::Exposure exposure(quorvel::scope::screenSize);
        quorvel::scope::exposeRaster(raster, exposure);
        quorvel::scope::drawExposure(exposure, view);
    } else {
        const quorvel::scope::DwellMap dwell = quorvel::scope::measureDwell(raster);
        quorvel::scope::drawScreen(dwell, view);
    }
    return saveView(view, viewName);
}

int showSound(const char* soundName, const char* viewName, bool beam) {
#ifdef QUORVEL_HAVE_SNDFILE
    quorvel::sound::StereoSound sound;
    if (const std::string failure = quorvel::sound::readStereoSound(soundName, sound); !failure.empty()) {
        std::cerr << "quorvel-scope: cannot read the sound file " << soundName << ": " << failure << "\n";
        return 1;
    }
    quorvel::scope::Exposure exposure(quorvel::scope::soundScreenSize);
    if (beam) {
        quorvel::scope::exposeSound(sound.samples, exposure);
    } else {
        quorvel::scope::exposeSamples(sound.samples, exposure);
    }
    vellumar::BMP view;
    quorvel::scope::drawExposure(exposure, view);
    return saveView(view, viewName);
#else
    (void)viewName;
    (void)beam;
    std::cerr << "quorvel-scope: " << soundName
              << " is a sound file, and this quorvel-scope was built without libsndfile; install libsndfile1-dev "
                 "and build again\n";
    return 1;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && asksForHelp(argv[1])) {
        printUsage(std::cout);
        return 0;
    }
    bool beam = false;
    std::vector<const char*> names;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--beam") == 0) {
            beam = true;
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            std::cerr << "quorvel-scope: unknown option " << argv[i] << "\n";
            printUsage(std::cerr);
            return usageStatus;
        } else {
            names.push_back(argv[i]);
        }
    }
    if (names.size() != 2) {
        std::cerr << "quorvel-scope: expected two file names, got " << names.size() << "\n";
        printUsage(std::cerr);
        return usageStatus;
    }
    const char* inputName = names[0];
    const char* viewName = names[1];
    if (quorvel::sameFile(inputName, viewName)) {
        std::cerr << "quorvel-scope: the view " << viewName
                  << " is the input's own file, which is never overwritten; nothing written\n";
        return 1;
    }
    return looksLikeSound(inputName) ? showSound(inputName, viewName, beam) : showRaster(inputName, viewName, beam);
}
