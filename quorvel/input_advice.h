// What a run says when the input is probably not the picture its user meant,
// with the command (input_recipe.h) in the variant that mends what was seen.
// A change is suggested only when the input's own pixels show that it makes
// line art of them: tried on them first, it gives some dots, not more than
// half, and no texture.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <vellumar/bmp.h>
#include "input_recipe.h"

namespace quorvel {

// The dots one rule makes of the input, and how they lie.
struct DotPattern {
    std::int64_t pixels = 0;
    std::int64_t dots = 0;
    std::int64_t edgeDots = 0;  // with a 4-neighbour that is no dot
    int blocks = 0;             // of texturedBlock x texturedBlock pixels
    int blocksWithDots = 0;
    int blocksWithGaps = 0;     // with a pixel that is no dot
    // The picture's own border, its outermost pixels, leaving out the pure
    // white ones (the margins a picture is centred in): how many, and how
    // many of them dots.
    std::int64_t border = 0;
    std::int64_t darkBorder = 0;
};

inline constexpr int texturedBlock = 16;

// What the dots look like:
// - none;
// - lineArt: at most half of the pixels, not a texture;
// - darkGround: more than half, and at least 3/4 of the border: light lines
//   on a dark ground, which -negate mends;
// - unevenGround: more than half, with a border between: paper photographed
//   in uneven light, which a local threshold mends;
// - filledShape: more than half, with a light border: a filled shape on a
//   light ground, drawn as it is;
// - texture: dots and gaps in 9 of 10 blocks alike, at least 5% of the
//   pixels, and most dots on an edge: a mottled surface (granite), which no
//   threshold makes line art of.
enum class Look { none, lineArt, darkGround, unevenGround, filledShape, texture };
Look lookOf(const DotPattern& pattern);

// The pattern of the pixels `isDot` takes.
DotPattern patternOf(const vellumar::BMP& input, const std::function<bool(const vellumar::Pixel&)>& isDot);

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
    // Neither a dot nor pure white: shades a threshold could still tell apart.
    std::int64_t shaded = 0;
};

// Fewer dark pixels apart from the dots than this are a smoothed edge or a
// speck, not a part of the picture that goes missing: an 8 x 8 patch.
inline constexpr std::int64_t manyDarkApart = 64;

InputTally tallyInput(const vellumar::BMP& input);

// The line that says what was seen and what mends it, when the picture is
// probably not what was meant:
// - its dots are a texture: no threshold makes line art of it;
// - more than half of its pixels are dots, or would be once the dark ones
//   are black: -negate for a dark border, a local threshold for one part
//   dark, nothing for a filled shape on a light border;
// - at least manyDarkApart dark pixels apart from the dots: a photo saved as
//   it is, a dark-grey or a coloured drawing, which the command makes black;
// - no dots at all: faint strokes, which a raised threshold makes black.
// None when the picture looks as meant.
std::optional<std::string> pictureAdvice(const vellumar::BMP& input);

}  // namespace quorvel
