// quorvel: turns a 256 x 256 black-and-white BMP into a 1024 x 768 trace raster
// for an X-Y display.
//
//     quorvel input output
//
// Exit status: 0 after a complete conversion; 1 when the input could not be
// read in full, the output could not be written, or the input has no dark
// pixels; -1 after the usage text.
#include <iostream>
#include <memory>

#include <vellumar/bmp.h>
#include "trace.h"

namespace {

// Written as a number, with the stream's default format.
constexpr double vellumarVersion = VELLUMAR_VERSION;

void printUsage() {
    std::cout << "quorvel " QUORVEL_VERSION " Copyright (C) the quorvel authors" << std::endl;
    std::cout << "https://quorvel.example.org/" << std::endl;
    std::cout << std::endl;
    std::cout << "Using Vellumar Version " << vellumarVersion << std::endl;
    std::cout << "Copyright (C) the Vellumar authors" << std::endl;
    std::cout << "https://vellumar.example.org/" << std::endl;
    std::cout << std::endl;
    std::cout << "Usage: quorvel input output " << std::endl;
    std::cout << "    input  = 256*256  'monochrome' bitmap file " << std::endl;
    std::cout << "    output = 1024*768  24bit color bitmap file " << std::endl;
    std::cout << std::endl;
}

int convert(const char* inputName, const char* outputName) {
    // A failed load has reported itself; the run goes on with what the input holds.
    vellumar::BMP input;
    bool complete = input.load(inputName);
    std::cerr << input.getHeight() << std::endl;

    auto dots = std::make_unique<quorvel::DotList>();
    const quorvel::DotCount found = quorvel::collectDots(input, *dots, std::cout);
    std::cout << "dot = " << found.kept << std::endl;
    if (found.leftOut > 0) {
        std::cout << "Left out " << found.leftOut << " dark pixels beyond the first " << quorvel::dotListCapacity
                  << "." << std::endl;
    }
    if (found.kept == 0) {
        std::cout << "Nothing to trace: the input has no dark pixels; no output written." << std::endl;
        return 1;
    }

    // Declared after the input, so it is destroyed first.
    vellumar::BMP output;
    output.resize(quorvel::rasterWidth, quorvel::rasterHeight);
    quorvel::fillTraceRaster(output, *dots, found.kept);
    quorvel::overlayPreview(input, output);
    complete &= output.save(outputName);
    return complete ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    // The height line on standard error must land after everything already on
    // standard output, and at once.
    std::cerr.tie(&std::cout);
    std::cerr.setf(std::ios::unitbuf);

    if (argc != 3) {
        printUsage();
        return -1;
    }
    return convert(argv[1], argv[2]);
}
