#include "input_advice.h"

#include <algorithm>

namespace quorvel {

using vellumar::BMP;
using vellumar::Pixel;

namespace {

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

bool moreThanHalf(std::int64_t part, std::int64_t whole) { return part > whole / 2; }

// As ImageMagick's grey conversion and its 50% threshold see a pixel: Rec. 709
// luma of the stored values below 127.5. The weights and the bound times 10000
// keep it in integers.
bool darkerThanMidGrey(const Pixel& pixel) {
    return 2126 * pixel.red + 7152 * pixel.green + 722 * pixel.blue < 1275000;
}

// For a picture that is mostly dark: the two likely causes, each with its command.
std::string mostlyDarkAdvice() {
    return std::string("probably light lines on a dark background, or a photo of paper. For light lines: ") +
           inputRecipe(Recipe::negated) + " (with -negate); for a photo: " + inputRecipe(Recipe::localThreshold) +
           " (with -lat 15x15-10% in place of -threshold 50%); picture.png being your picture.";
}

}  // namespace

InputTally tallyInput(const BMP& input) {
    InputTally tally;
    const int width = input.getWidth();
    const int height = input.getHeight();
    tally.pixels = std::int64_t{width} * height;
    for (int y = 0; y < height; ++y) {
        const Pixel* row = input.row(y);
        for (int x = 0; x < width; ++x) {
            if (row[x].red == 0) {
                ++tally.dots;
            } else if (darkerThanMidGrey(row[x])) {
                ++tally.darkNotBlack;
                // Once there are enough, the neighbours of the rest need no look.
                if (tally.darkApart < manyDarkApart && !touchesDot(input, x, y)) ++tally.darkApart;
            }
        }
    }
    return tally;
}

std::optional<std::string> pictureAdvice(const InputTally& tally) {
    const std::string ofAll = " of the input's " + std::to_string(tally.pixels) + " pixels";
    if (moreThanHalf(tally.dots, tally.pixels)) {
        return std::to_string(tally.dots) + ofAll + " are dots, more than half: " + mostlyDarkAdvice();
    }
    if (tally.darkApart >= manyDarkApart) {
        const std::string notTraced = std::to_string(tally.darkNotBlack) +
                                      " pixels darker than mid-grey are not traced, since only pure black counts";
        const std::int64_t darkOnceBlack = tally.dots + tally.darkNotBlack;
        if (moreThanHalf(darkOnceBlack, tally.pixels)) {
            return notTraced + "; made black, they and the dots would be " + std::to_string(darkOnceBlack) + ofAll +
                   ", more than half: " + mostlyDarkAdvice();
        }
        return notTraced + "; ImageMagick makes them black: " + inputRecipe() + yourPicture + ".";
    }
    if (tally.dots == 0) return lightStrokesAdvice();
    return std::nullopt;
}

}  // namespace quorvel
