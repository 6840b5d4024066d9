// quorvel-prepare: the 256 x 256 black-and-white BMP file quorvel draws, made
// from a picture of any common format.
//
//     quorvel-prepare [options] picture output.bmp
//
// Exit status: 0 when the output was written; 1 when the picture could not be
// read, gave no dots, or the output could not be written; 2 for a wrong
// command line. Every failure ends in one line on standard error saying why
// and what to do, and leaves no output file (an earlier one stays as it was).
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include <vellumar/bmp.h>
#include "command_line.h"
#include "picture_file.h"
#include "preparation.h"
#include "report.h"
#include "same_file.h"
#include "output_file.h"

namespace {

namespace prepare = quorvel::prepare;
namespace pictures = quorvel::pictures;

constexpr int failureStatus = 1;
constexpr int usageStatus = 2;
// What quorvel takes: a square of this side.
constexpr int side = 256;

int fail(const std::string& line, int status = failureStatus) {
    std::cerr << "quorvel-prepare: " << line << std::endl;
    return status;
}

int run(const prepare::CommandLine& command) {
    if (quorvel::sameFile(command.picture, command.output)) {
        return fail("the output " + command.output + " is the picture itself; name another output file");
    }
    std::error_code ignored;
    if (std::filesystem::is_directory(command.output, ignored)) {
        return fail("the output " + command.output + " is a folder; name a file, such as " +
                    (std::filesystem::path(command.output) / "input.bmp").string());
    }
    try {
        const pictures::PictureFile picture(command.picture);
        const pictures::PictureInfo& info = picture.info();
        if (command.page > info.pages) {
            const std::string kind = info.delays.empty() ? "page" : "frame";
            return fail(info.pages == 1 ? command.picture + " has one " + kind + " only; leave out --page"
                                        : command.picture + " has " + std::to_string(info.pages) + " " + kind +
                                              "s; ask for a --page from 1 to " + std::to_string(info.pages),
                        usageStatus);
        }
        pictures::ReadOptions reading;
        reading.box = side;
        reading.negate = command.negate;
        const pictures::Cells cells = picture.readPage(command.page - 1, reading);
        const prepare::Preparation preparation = prepare::prepare(cells, {command.threshold});
        if (preparation.dotCount == 0) {
            return fail(prepare::noDotsLine(command.picture, preparation));
        }
        vellumar::BMP output;
        if (!prepare::drawDots(preparation, cells.enlargement, side, output)) {
            return fail("no memory for a " + std::to_string(side) + " x " + std::to_string(side) + " picture");
        }
        std::vector<std::uint8_t> bytes;
        std::string reason = "the picture is too large for a BMP file";
        // Written beside the output and renamed: a failed run leaves an earlier output as it was.
        if (!output.save(bytes, command.output.c_str()) || !quorvel::replaceFile(command.output, bytes, reason)) {
            return fail("cannot write " + command.output + " (" + reason +
                        "); check that its folder exists and can be written to");
        }
        std::cout << prepare::describe({command.picture, command.output, info, command.page - 1, command.negate, cells,
                                        preparation, side})
                  << std::endl;
        if (const std::string advice = prepare::negateAdvice(preparation, command.negate); !advice.empty()) {
            std::cout << advice << std::endl;
        }
        return 0;
    } catch (const pictures::PictureError& error) {
        return fail(error.what());
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> words(argv + std::min(argc, 1), argv + argc);
    if (prepare::asksForHelp(words)) {
        std::cout << prepare::usageText;
        return 0;
    }
    prepare::CommandLine command;
    try {
        command = prepare::parseCommandLine(words);
    } catch (const prepare::BadCommand& bad) {
        return fail(bad.reason + "; see quorvel-prepare --help", usageStatus);
    }
    return run(command);
}
