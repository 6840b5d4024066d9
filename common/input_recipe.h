// The command that makes an input the programs read from any picture, in the
// variants that mend what a program saw, and the lines that give it: the same
// advice from quorvel and from quorvel-audio. Where quorvel-prepare is built
// the command is its own; otherwise ImageMagick's.
#pragma once

#include <string>

namespace quorvel {

// What the command makes black: everything darker than mid-grey (plain);
// the same after light and dark swap places (negated, for light lines on a
// dark background); what is darker than its surroundings (localThreshold,
// for a photo of paper, whose light and shade vary); or everything darker
// than a light grey (lightStrokes, for faint pencil).
enum class Recipe { plain, negated, localThreshold, lightStrokes };

// Whether the advice names quorvel-prepare: it was built beside the programs.
bool namesPrepare();

// ImageMagick's command, reading picture.png and writing input.bmp: the first
// frame, upright, laid on white, scaled to fit 256 x 256, black and white,
// centred between white margins, as an uncompressed 1-bit BMP with rows
// bottom-up.
std::string inputRecipe(Recipe recipe = Recipe::plain);

// The command the advice gives: quorvel-prepare's where it is built (which
// chooses the threshold, a local one for uneven light, from the picture
// itself, so only --negate is a change of it), ImageMagick's otherwise.
std::string inputCommand(Recipe recipe = Recipe::plain);

// Said after a command, clear of it, so that the command can be copied as it is.
inline constexpr const char* yourPicture = " (picture.png being your picture)";

// One line that gives the plain command.
std::string recipeAdvice();

// One line that gives the command for a picture that came out without dots:
// faint strokes, which a raised threshold makes black.
std::string lightStrokesAdvice();

}  // namespace quorvel
