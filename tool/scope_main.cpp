// quorvel-scope: shows, as a picture, what an X-Y display draws from a trace
// raster written by quorvel.
#include <cstring>
#include <iostream>
#include <string>

#include <vellumar/bmp.h>
#include "same_file.h"
#include "scope.h"
#include "trace.h"

namespace {

// Status for a wrong argument count, kept apart from 1, which marks a failure to read or write a
// file, and from 0 after help.
constexpr int usageStatus = 2;

void printUsage(std::ostream& out) {
    out << "Usage: quorvel-scope raster.bmp view.bmp\n"
           "    raster.bmp = trace raster to display, as quorvel writes it (1024*768)\n"
           "    view.bmp   = written: the 256*256 screen an X-Y display draws from it,\n"
           "                 black where the beam never rests, brighter where it rests longer\n";
}

// Only these exact spellings count; any other single argument falls through to the argument-count
// error below.
bool asksForHelp(const char* argument) {
    return std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "--help") == 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Help requested alone goes to standard output with status 0, while usage after an error goes
    // to standard error.
    if (argc == 2 && asksForHelp(argv[1])) {
        printUsage(std::cout);
        return 0;
    }
    if (argc != 3) {
        std::cerr << "quorvel-scope: expected two file names, got " << (argc - 1) << "\n";
        printUsage(std::cerr);
        return usageStatus;
    }
    const char* rasterName = argv[1];
    const char* viewName = argv[2];
    // Checked before anything is loaded, so naming the raster as the view returns 1 and writes
    // nothing.
    if (quorvel::sameFile(rasterName, viewName)) {
        std::cerr << "quorvel-scope: the view " << viewName
                  << " is the raster's own file, which is never overwritten; nothing written\n";
        return 1;
    }

    vellumar::BMP raster;
    if (!raster.load(rasterName)) {
        std::cerr << "quorvel-scope: cannot read the raster " << rasterName << "\n";
        return 1;
    }
    // A size mismatch only warns; the raster is still measured and drawn.
    if (raster.getWidth() != quorvel::rasterWidth || raster.getHeight() != quorvel::rasterHeight) {
        std::cerr << "quorvel-scope: warning: " << rasterName << " is " << raster.getWidth() << " x "
                  << raster.getHeight() << " pixels, not " << quorvel::rasterWidth << " x " << quorvel::rasterHeight
                  << "; drawing it anyway\n";
    }

    const quorvel::scope::DwellMap dwell = quorvel::scope::measureDwell(raster);
    vellumar::BMP view;
    // The view is drawn from the dwell map alone, not from the raster directly.
    quorvel::scope::drawScreen(dwell, view);
    // A failed save returns 1, as a failed load does.
    if (!view.save(viewName)) {
        std::cerr << "quorvel-scope: cannot write the view " << viewName << "\n";
        return 1;
    }
    return 0;
}
