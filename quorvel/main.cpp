// quorvel: turns a 256 x 256 black-and-white BMP into a 1024 x 768 trace raster
// for an X-Y display.
//
//     quorvel input output
//
// Exit status: 0 after a complete conversion; 1 when the input could not be
// read in full, the output could not be written or is the input itself, the
// input has no dark pixels, or standard output could not be written; -1
// after the usage text. Every run that does
// not end in a complete raster ends with a line that says why.
#include <cerrno>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include <vellumar/bmp.h>
#include "console.h"
#include "input_advice.h"
#include "input_name.h"
#include "output_file.h"
#include "same_file.h"
#include "trace.h"

namespace {

constexpr int intendedInputSize = 256;

using quorvel::recipeAdvice;

void printUsage() {
    std::cout << "quorvel " QUORVEL_VERSION " Copyright (C) the quorvel authors" << std::endl;
    std::cout << "https://quorvel.example.org/" << std::endl;
    std::cout << std::endl;
    std::cout << "Using Vellumar Version " VELLUMAR_VERSION_STRING << std::endl;
    std::cout << "Copyright (C) the Vellumar authors" << std::endl;
    std::cout << "https://vellumar.example.org/" << std::endl;
    std::cout << std::endl;
    std::cout << "Usage: quorvel input output " << std::endl;
    std::cout << "    input  = 256*256  'monochrome' bitmap file " << std::endl;
    std::cout << "    output = 1024*768  24bit color bitmap file " << std::endl;
    std::cout << std::endl;
}

// Says what the input's size does to the raster when it is not the intended
// 256 x 256, and, when withRecipe, how to make one that is; true when it said so.
bool reportInputSize(const vellumar::BMP& input, bool withRecipe) {
    const int width = input.getWidth();
    const int height = input.getHeight();
    if (width == intendedInputSize && height == intendedInputSize) return false;
    std::cout << "The input is " << width << " x " << height << " pixels, not " << intendedInputSize << " x "
              << intendedInputSize << ": ";
    if (width > intendedInputSize || height > intendedInputSize) {
        std::cout << "its parts beyond " << intendedInputSize
                  << " wrap onto the picture, as coordinates are taken modulo " << intendedInputSize << ".";
    } else {
        std::cout << "it fills only the top-left part of the screen.";
    }
    if (withRecipe) std::cout << " " << recipeAdvice();
    std::cout << std::endl;
    return true;
}

// Says when the picture is probably not what was meant (a texture, mostly
// dots, dark parts that are not black, no dots at all), with the command that
// mends it where one does; true when it said so, and then no other line gives
// the command.
bool adviseOnPicture(const vellumar::BMP& input) {
    const std::optional<std::string> advice = quorvel::pictureAdvice(input);
    if (advice) std::cout << *advice << std::endl;
    return advice.has_value();
}

// The input is never written over, whatever the output's name: "./x.bmp"
// and a link lead to the same file. True when the output is refused.
bool refuseToOverwriteInput(const char* inputName, const char* outputName) {
    if (!quorvel::sameFile(inputName, outputName)) return false;
    std::cout << "The output is the same file as the input, which is never overwritten; no output written."
              << std::endl;
    return true;
}

// Why a load failed, in a user's words, where the library's own message does
// not say it so: empty for the other refusals.
std::string causeOfFailedLoad(vellumar::MessageCode code, const char* inputName) {
    switch (code) {
        case vellumar::MessageCode::CannotOpen:
            return quorvel::unreadableByName(inputName);
        case vellumar::MessageCode::TopDown:
            return "its rows are stored top-down";
        case vellumar::MessageCode::Compressed:
        case vellumar::MessageCode::UnsupportedCompression:
            return "it is compressed";
        case vellumar::MessageCode::BitFieldsNot16:
            return "its colours are stored through colour masks, which quorvel reads only at 16 bits";
        default:
            return "";
    }
}

std::error_code errnoCode() { return {errno, std::generic_category()}; }

// Saves the raster into a new file beside the output, which takes the
// output's name once it is complete: a full disk or a stopped run leaves an
// earlier output as it was. The library's messages say what failed; the
// result says why, in the system's words.
std::error_code saveOutput(const vellumar::BMP& output, const char* outputName) {
    quorvel::OutputFile destination(outputName);
    if (!destination.ready()) {
        // With nothing of the output's name to lose, the library tries the
        // name itself, and says in its own words why it cannot open it.
        std::error_code absent;
        if (std::filesystem::exists(std::filesystem::symlink_status(outputName, absent))) return destination.error();
        errno = 0;
        return output.save(outputName) ? std::error_code{} : destination.error();
    }
    errno = 0;
    if (!output.save(destination.name().c_str())) {
        const std::error_code error = errnoCode();
        return error ? error : std::make_error_code(std::errc::io_error);
    }
    return destination.keep() ? std::error_code{} : destination.error();
}

int convert(const char* inputName, const char* outputName) {
    // A failed load has reported itself; the run goes on with what the input holds.
    vellumar::BMP input;
    const bool loaded = input.load(inputName);
    std::cerr << input.getHeight() << std::endl;

    const auto dots = std::make_unique_for_overwrite<quorvel::DotList>();
    const quorvel::DotCount found = quorvel::collectDots(input, *dots, std::cout);
    std::cout << "dot = " << found.kept << std::endl;
    if (found.leftOut > 0) {
        std::cout << "Left out " << found.leftOut << " dark pixels beyond the first " << quorvel::dotListCapacity
                  << "." << std::endl;
    }

    // A failed load leaves a white picture unless it read some rows before the
    // data ran out: dots after a failed load mean a part of the input was read.
    const bool readInPart = !loaded && found.kept > 0;
    const bool pictureRead = loaded || readInPart;
    // The recipe is given at most once a run: in the line about the picture,
    // in the size line, or else just before the last line of a run whose input
    // could not be read in full (the recipe makes a file quorvel reads).
    const bool adviceGiven = pictureRead && adviseOnPicture(input);
    const bool recipeGiven = (pictureRead && reportInputSize(input, !adviceGiven)) || adviceGiven;
    const auto adviseRecipe = [&] {
        if (!recipeGiven) std::cout << recipeAdvice() << std::endl;
    };

    if (found.kept == 0) {
        adviseRecipe();
        if (loaded) {
            std::cout << "Nothing to trace: the input has no dark pixels (red value 0); no output written."
                      << std::endl;
        } else {
            const std::string cause = causeOfFailedLoad(input.getLoadError(), inputName);
            std::cout << "Nothing to trace: the input could not be read" << (cause.empty() ? "" : ", as " + cause)
                      << "; no output written." << std::endl;
        }
        return 1;
    }
    if (refuseToOverwriteInput(inputName, outputName)) return 1;

    // Declared after the input, so it is destroyed first.
    vellumar::BMP output;
    static_cast<void>(output.resize(quorvel::rasterWidth, quorvel::rasterHeight));  // positive sizes: never refused
    quorvel::fillTraceRaster(output, *dots, found.kept);
    const quorvel::PreviewArea shown = quorvel::overlayPreview(input, output);
    if (shown.width < input.getWidth() || shown.height < input.getHeight()) {
        std::cout << "The blue preview shows only the top-left " << shown.width << " x " << shown.height
                  << " pixels of the input; the rest lies outside the raster." << std::endl;
    }
    const std::error_code saveError = saveOutput(output, outputName);

    if (!loaded) adviseRecipe();
    if (saveError) {
        std::cout << "The output could not be written: " << quorvel::systemReason(saveError) << "; "
                  << quorvel::writeAdvice(saveError) << "." << std::endl;
        return 1;
    }
    if (readInPart) {
        std::cout << "Traced in part: the input's pixel data ended early, and its missing rows count as white; "
                     "output written."
                  << std::endl;
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    // The height line on standard error must land after everything already on
    // standard output, and at once.
    std::cerr.tie(&std::cout);
    std::cerr.setf(std::ios::unitbuf);

    if (argc != 3) {
        printUsage();
        return quorvel::finishStandardOutput(-1, "quorvel");
    }
    return quorvel::finishStandardOutput(convert(argv[1], argv[2]), "quorvel");
}
