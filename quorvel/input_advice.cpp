/*
 * Judges whether a BMP looks like the line art quorvel traces, where a dot is any pixel with red
 * value 0. tallyInput counts the dots and the dark pixels that are not dots. patternOf applies a
 * dot rule and records how those dots lie: border, 16-pixel blocks and edges. lookOf turns that
 * record into a Look. pictureAdvice chains these checks in a fixed order: texture, mostly dots,
 * many dark pixels apart from the dots, then no dots. The first match gives the line of advice,
 * which ends in a command.
 */
#include "input_advice.h"

#include <algorithm>
#include <iomanip>
#include <sstream>
#include <vector>

namespace quorvel {

using vellumar::BMP;
using vellumar::Pixel;

namespace {

// Looks at the 3 x 3 square around (x, y), clipped at the picture's edges; the pixel itself is
// included.
bool touchesDot(const BMP& input, int x, int y) {
    const int left = std::max(x - 1, 0);
    const int right = std::min(x + 1, input.getWidth() - 1);
    const int top = std::max(y - 1, 0);
    const int bottom = std::min(y + 1, input.getHeight() - 1);
    for (int row = top; row <= bottom; ++row) {
        const Pixel* pixels = input.row(row);
        for (int column = left; column <= right; ++column) {
            if (pixels[column].red == 0) return true;
        }
    }
    return false;
}

// Integer halving: with whole 5, a part of 3 is more than half (3 > 2), and a part of 2 is not.
bool moreThanHalf(std::int64_t part, std::int64_t whole) { return part > whole / 2; }

// Rec. 709 luma of the stored values times 10000, in integers.
int luma(const Pixel& pixel) { return 2126 * pixel.red + 7152 * pixel.green + 722 * pixel.blue; }

// As ImageMagick's grey conversion and its 50% threshold see a pixel: luma
// below 127.5; and its 85% threshold: below 216.75.
bool darkerThanMidGrey(const Pixel& pixel) { return luma(pixel) < 1275000; }
// Pure red scores 2126 x 255 = 542130, darker than mid-grey. Pure green scores 7152 x 255 =
// 1823760, between mid and light grey.
bool darkerThanLightGrey(const Pixel& pixel) { return luma(pixel) < 2167500; }

// Only the red value decides; green and blue are ignored.
bool isDot(const Pixel& pixel) { return pixel.red == 0; }
bool isPureWhite(const Pixel& pixel) { return pixel.red == 255 && pixel.green == 255 && pixel.blue == 255; }

std::string percent(std::int64_t part, std::int64_t whole) {
    std::ostringstream text;
    // Rounded to a whole percent; an empty whole gives 0% instead of dividing by zero.
    const double share = whole > 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0;
    text << std::fixed << std::setprecision(0) << share << "%";
    return text.str();
}

std::string ofAll(std::int64_t pixels) { return " of the input's " + std::to_string(pixels) + " pixels"; }

std::string withPicture(Recipe recipe) { return inputCommand(recipe) + yourPicture + "."; }

// The command for a photo of paper, whose light and shade vary.
std::string photoCommand() {
    // The wording depends on namesPrepare(); both variants end with the local-threshold command.
    return std::string(namesPrepare() ? "quorvel-prepare measures each pixel against the light around it: "
                                      : "-lat 15x15-10% in place of -threshold 50% makes black what is darker than "
                                        "the mean of the 15 x 15 pixels around it by a tenth: ") +
           withPicture(Recipe::localThreshold);
}

// What mends a picture that is mostly dots, or none for one that is as meant
// or that no change mends.
std::optional<std::string> mostlyDotsAdvice(Look look, const DotPattern& negated) {
    // A dark ground gets advice only when its light pixels, taken as dots, make line art.
    if (look == Look::darkGround) {
        if (lookOf(negated) != Look::lineArt) return std::nullopt;
        return std::string("probably light lines on a dark background, as its edge is dark too, or a photo of paper. "
                           "For light lines, ") +
               (namesPrepare() ? "--negate" : "-negate") + " swaps light and dark: " + withPicture(Recipe::negated) +
               " For a photo, " + photoCommand();
    }
    // Uneven light needs no check of the negated pattern: the local threshold is offered as it is.
    if (look == Look::unevenGround) {
        return "probably a photo of paper in uneven light, as its edge is dark in part: " + photoCommand();
    }
    return std::nullopt;
}

std::string textureLine(const std::string& seen, const DotPattern& pattern) {
    // The share shown is the smaller of the two block counts: dots in 95 of 100 blocks and gaps in
    // 92 gives 92%.
    return seen + " spread over the whole picture as a texture (dots and gaps in " +
           percent(std::min(pattern.blocksWithDots, pattern.blocksWithGaps), pattern.blocks) + " of its " +
           std::to_string(texturedBlock) + " x " + std::to_string(texturedBlock) +
           " blocks): no threshold makes line art of it; draw it from a picture of lines or shapes.";
}

}  // namespace

DotPattern patternOf(const BMP& input, const std::function<bool(const Pixel&)>& dot) {
    const int width = input.getWidth();
    const int height = input.getHeight();
    DotPattern pattern;
    pattern.pixels = std::int64_t{width} * height;
    // Rounded up so partial blocks count: a width of 20 gives 2 blocks across, the second 4 pixels
    // wide.
    const int blocksAcross = (width + texturedBlock - 1) / texturedBlock;
    const int blocksDown = (height + texturedBlock - 1) / texturedBlock;
    pattern.blocks = blocksAcross * blocksDown;
    std::vector<std::uint8_t> withDots(static_cast<std::size_t>(pattern.blocks), 0);
    std::vector<std::uint8_t> withGaps(static_cast<std::size_t>(pattern.blocks), 0);
    // Three rows of dots at a time: the one looked at and its neighbours.
    const auto rowOfDots = [&](int y, std::vector<std::uint8_t>& out) {
        out.assign(static_cast<std::size_t>(width), 0);
        // Rows beyond the top and bottom stay all zero, so they read as no dots.
        if (y < 0 || y >= height) return;
        const Pixel* pixels = input.row(y);
        for (int x = 0; x < width; ++x) out[static_cast<std::size_t>(x)] = dot(pixels[x]) ? 1 : 0;
    };
    std::vector<std::uint8_t> above;
    std::vector<std::uint8_t> here;
    std::vector<std::uint8_t> below;
    rowOfDots(-1, above);
    rowOfDots(0, here);
    for (int y = 0; y < height; ++y) {
        rowOfDots(y + 1, below);
        const Pixel* pixels = input.row(y);
        for (int x = 0; x < width; ++x) {
            const auto at = static_cast<std::size_t>(x);
            const std::size_t block = static_cast<std::size_t>((y / texturedBlock) * blocksAcross + x / texturedBlock);
            // Border counts the outermost pixels that are not pure white; darkBorder adds 1 for
            // each of those that is a dot.
            const bool onBorder = x == 0 || y == 0 || x == width - 1 || y == height - 1;
            if (onBorder && !isPureWhite(pixels[x])) {
                ++pattern.border;
                pattern.darkBorder += here[at];
            }
            // A non-dot only marks its block as having a gap; the rest of the loop is for dots.
            if (here[at] == 0) {
                withGaps[block] = 1;
                continue;
            }
            withDots[block] = 1;
            ++pattern.dots;
            // A dot is inner only off the outermost ring and with all four 4-neighbours dots;
            // every other dot is an edge dot.
            const bool inner = x > 0 && x < width - 1 && y > 0 && y < height - 1 && here[at - 1] != 0 &&
                               here[at + 1] != 0 && above[at] != 0 && below[at] != 0;
            if (!inner) ++pattern.edgeDots;
        }
        // Rotates the three rows; the old top row becomes `below` and is refilled at the next
        // row's start.
        std::swap(above, here);
        std::swap(here, below);
    }
    pattern.blocksWithDots = static_cast<int>(std::count(withDots.begin(), withDots.end(), 1));
    pattern.blocksWithGaps = static_cast<int>(std::count(withGaps.begin(), withGaps.end(), 1));
    return pattern;
}

// Texture is tested before the half rule, so a mottled picture is a texture even when more than
// half of it is dots.
Look lookOf(const DotPattern& pattern) {
    if (pattern.dots == 0) return Look::none;
    const bool spread = 10 * pattern.blocksWithDots >= 9 * pattern.blocks &&
                        10 * pattern.blocksWithGaps >= 9 * pattern.blocks;
    if (spread && 20 * pattern.dots >= pattern.pixels && 2 * pattern.edgeDots > pattern.dots) return Look::texture;
    if (!moreThanHalf(pattern.dots, pattern.pixels)) return Look::lineArt;
    // Without the border > 0 test, a picture with an all-white border would pass as 0 >= 0.
    // Example: border 100 with darkBorder 75 is darkGround, 40 is unevenGround, and 25 is
    // filledShape.
    if (4 * pattern.darkBorder >= 3 * pattern.border && pattern.border > 0) return Look::darkGround;
    if (4 * pattern.darkBorder > pattern.border) return Look::unevenGround;
    return Look::filledShape;
}

InputTally tallyInput(const BMP& input) {
    InputTally tally;
    const int width = input.getWidth();
    const int height = input.getHeight();
    tally.pixels = std::int64_t{width} * height;
    for (int y = 0; y < height; ++y) {
        const Pixel* row = input.row(y);
        for (int x = 0; x < width; ++x) {
            if (isDot(row[x])) {
                ++tally.dots;
                continue;
            }
            if (!isPureWhite(row[x])) ++tally.shaded;
            // Dots were skipped above, so darkNotBlack never includes a dot.
            if (darkerThanMidGrey(row[x])) {
                ++tally.darkNotBlack;
                // Once there are enough, the neighbours of the rest need no look.
                if (tally.darkApart < manyDarkApart && !touchesDot(input, x, y)) ++tally.darkApart;
            }
        }
    }
    return tally;
}

// The order matters: each branch returns, so a texture hides every later finding.
std::optional<std::string> pictureAdvice(const BMP& input) {
    const InputTally tally = tallyInput(input);
    const std::string all = ofAll(tally.pixels);
    // Takes as dots the pixels that are neither dots nor darker than mid-grey. It is built only on
    // the branches that need it.
    const auto negatedPattern = [&] {
        return patternOf(input, [](const Pixel& pixel) { return !isDot(pixel) && !darkerThanMidGrey(pixel); });
    };

    const DotPattern traced = patternOf(input, isDot);
    const Look tracedLook = lookOf(traced);
    const std::string dotsSeen = std::to_string(tally.dots) + all + " are dots";
    if (tracedLook == Look::texture) return textureLine(dotsSeen + ",", traced);
    // Traced uses the same dot rule as the tally, so this half test agrees with lookOf's.
    if (moreThanHalf(tally.dots, tally.pixels)) {
        const DotPattern negated = negatedPattern();
        if (const std::optional<std::string> mend = mostlyDotsAdvice(tracedLook, negated)) {
            return dotsSeen + ", more than half: " + *mend;
        }
        // If nothing is light, the negated pattern has no dots.
        if (negated.dots == 0) {
            return dotsSeen + ": the whole picture is dark, and no threshold makes line art of it.";
        }
        if (tracedLook == Look::darkGround) {
            return dotsSeen + ", more than half, and so is its edge; with light and dark swapped it is no line art "
                              "either, so no threshold makes line art of it.";
        }
        // Only a filled shape on a light border reaches this line: it is drawn as it is, and no
        // advice is given.
        return std::nullopt;
    }
    // Reached only with at most half the pixels as dots and no texture.
    if (tally.darkApart >= manyDarkApart) {
        const std::string notTraced = std::to_string(tally.darkNotBlack) +
                                      " pixels darker than mid-grey are not traced, since only pure black counts";
        // Takes as dots what the plain recipe would make black: the dots and every pixel darker
        // than mid-grey.
        const DotPattern madeBlack =
            patternOf(input, [](const Pixel& pixel) { return isDot(pixel) || darkerThanMidGrey(pixel); });
        const Look look = lookOf(madeBlack);
        if (look == Look::texture) return textureLine(notTraced + "; made black, they and the dots would", madeBlack);
        const std::string command = (namesPrepare() ? "quorvel-prepare makes them black: "
                                                    : "ImageMagick makes them black: ") +
                                    withPicture(Recipe::plain);
        if (!moreThanHalf(madeBlack.dots, tally.pixels)) return notTraced + "; " + command;
        const std::string mostly = notTraced + "; made black, they and the dots would be " +
                                   std::to_string(madeBlack.dots) + all + ", more than half: ";
        if (const std::optional<std::string> mend = mostlyDotsAdvice(look, negatedPattern())) {
            return mostly + *mend;
        }
        // A filled shape still gets the command, since making its dark parts black draws it as
        // meant.
        if (look == Look::filledShape) return mostly + "a filled shape on a light ground. " + command;
        return mostly + "with light and dark swapped it is no line art either, so no threshold makes line art of it.";
    }
    // Here fewer than manyDarkApart dark pixels lie apart from the dots, and none are dots.
    if (tally.dots == 0) {
        // A picture of black and white only says nothing of the grey strokes
        // its source may have had.
        if (tally.shaded == 0) return lightStrokesAdvice();
        // Tries the 85% threshold: if faint strokes become line art there, the raised-threshold
        // advice fits.
        const DotPattern light = patternOf(input, darkerThanLightGrey);
        const Look look = lookOf(light);
        if (look == Look::lineArt) return lightStrokesAdvice();
        if (look != Look::texture) return std::nullopt;
        return textureLine("Nothing in it is darker than mid-grey, and the " + std::to_string(light.dots) +
                               " pixels darker than light grey (85%)",
                           light);
    }
    // Some dots, at most half of the pixels, no texture and few dark pixels apart: the picture
    // looks as meant.
    return std::nullopt;
}

}  // namespace quorvel
