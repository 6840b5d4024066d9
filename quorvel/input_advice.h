// What a run says when the input is probably not the picture its user meant,
// with the ImageMagick command (input_recipe.h) in the variant that mends what
// was seen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <vellumar/bmp.h>
#include "input_recipe.h"

namespace quorvel {

struct InputTally {
    std::int64_t pixels = 0;
    std::int64_t dots = 0;  // red value 0: the pixels that are traced
    // Darker than mid-grey but not a dot, so not traced. Darker than mid-grey
    // is what ImageMagick's grey conversion and 50% threshold make black:
    // 0.2126 red + 0.7152 green + 0.0722 blue below 127.5.
    std::int64_t darkNotBlack = 0;
    // Those of darkNotBlack with no dot among their eight neighbours, counted
    // up to manyDarkApart. The grey edge of a smoothed black line touches its
    // dots; a red shape, a dark-grey drawing or a photo does not.
    std::int64_t darkApart = 0;
};

// Fewer dark pixels apart from the dots than this are a smoothed edge or a
// speck, not a part of the picture that goes missing: an 8 x 8 patch.
inline constexpr std::int64_t manyDarkApart = 64;

InputTally tallyInput(const vellumar::BMP& input);

// The line that says what was seen and gives the command that mends it, when
// the picture is probably not what was meant:
// - more than half of its pixels are dots, or would be once the dark ones
//   are black: light lines on a dark background, or a photo of paper;
// - at least manyDarkApart dark pixels apart from the dots: a photo saved as
//   it is, a dark-grey or a coloured drawing;
// - no dots at all: faint strokes, which a raised threshold makes black.
// None when the picture looks as meant.
std::optional<std::string> pictureAdvice(const InputTally& tally);

}  // namespace quorvel
