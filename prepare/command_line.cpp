/*
 * Turns the words after the program's name into a CommandLine. Options take their values either
 * attached with '=' or as the next word, and exactly two other words must remain, taken in order
 * as the picture and the output names. Each refusal is thrown as a BadCommand carrying one line.
 * asksForHelp is a separate scan that main runs first, so -h or --help wins even on a command line
 * that would otherwise be refused.
 */
#include "command_line.h"

#include <charconv>
#include <vector>

namespace quorvel::prepare {

const char* const usageText =
    "Usage: quorvel-prepare [options] picture output.bmp\n"
    "Makes the 256 x 256 black-and-white BMP file quorvel draws from a PNG, JPEG,\n"
    "GIF, WebP, TIFF, HEIF, SVG, PDF or BMP picture: transparent parts white, the\n"
    "picture upright, scaled to fit with its aspect kept (small pictures by whole\n"
    "factors, unsmoothed), and each pixel black or white by a level chosen from\n"
    "the picture's own greys.\n"
    "Options:\n"
    "  --threshold N   make pixels darker than N (1 to 255) black, in place of the\n"
    "                  level chosen from the picture\n"
    "  --negate        swap light and dark first, for light lines on a dark ground\n"
    "  --page N        the page of a document or frame of an animation (default 1)\n"
    "  -h, --help      show this text\n";

namespace {

// Accepts only text that from_chars reads whole as an int: "12" gives true, while "12x", "", " 12"
// and "+12" give false. A number too large for int sets an error and so also gives false.
bool parseWholeNumber(std::string_view text, int& value) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end;
}

}  // namespace

bool asksForHelp(std::span<const std::string_view> words) {
    for (const std::string_view word : words) {
        if (word == "-h" || word == "--help") return true;
    }
    return false;
}

CommandLine parseCommandLine(std::span<const std::string_view> words) {
    CommandLine command;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::string_view word = words[i];
        std::optional<std::string_view> attached;
        // Only a word that starts with "--" is split, at its first '=': "--page=3" becomes
        // "--page" with "3" attached. A file name such as "a=b.png" stays whole.
        if (const auto equals = word.find('='); word.starts_with("--") && equals != std::string_view::npos) {
            attached = word.substr(equals + 1);
            word = word.substr(0, equals);
        }
        // Uses the attached value if there is one; otherwise it takes the next word and advances i
        // past it, so the loop does not read that word again. A next word that starts with '-' is
        // still taken as the value.
        const auto value = [&]() -> std::string_view {
            if (attached) return *attached;
            if (i + 1 >= words.size()) throw BadCommand{std::string(word) + " needs a value"};
            return words[++i];
        };
        if (word == "--negate") {
            // Any attached value is refused, even an empty one such as "--negate=".
            if (attached) throw BadCommand{"--negate takes no value"};
            command.negate = true;
        } else if (word == "--threshold") {
            const std::string_view text = value();
            int level = 0;
            if (!parseWholeNumber(text, level) || level < 1 || level > 255) {
                throw BadCommand{"--threshold needs a whole number from 1 to 255, not \"" + std::string(text) + "\""};
            }
            command.threshold = level;
        } else if (word == "--page") {
            const std::string_view text = value();
            // Parses straight into command.page. A repeated --page or --threshold keeps the last
            // value given.
            if (!parseWholeNumber(text, command.page) || command.page < 1) {
                throw BadCommand{"--page needs a whole number from 1, not \"" + std::string(text) + "\""};
            }
        } else if (word.starts_with("-") && word.size() > 1) {
            throw BadCommand{"unknown option " + std::string(word)};
        } else {
            names.emplace_back(word);
        }
    }
    // Checked only after every word has been read, so the options may come before, between or
    // after the two names.
    if (names.size() != 2) throw BadCommand{"expected two file names, the picture and the output BMP file"};
    command.picture = names[0];
    command.output = names[1];
    return command;
}

}  // namespace quorvel::prepare
