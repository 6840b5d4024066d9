#include "input_recipe.h"

namespace quorvel {

bool namesPrepare() {
#ifdef QUORVEL_NAMES_PREPARE
    return true;
#else
    return false;
#endif
}

std::string inputRecipe(Recipe recipe) {
    // -delete 1--1 keeps the first frame of an animation or a document of
    // pages, so that one file is written under the name given. -negate comes
    // before the transparent parts are laid on white, which keeps them white.
    // The picture turns black and white before the margins are added, so that
    // a local threshold does not see them.
    const char* blackAndWhite = recipe == Recipe::localThreshold ? "-lat 15x15-10%"
                                : recipe == Recipe::lightStrokes ? "-threshold 85%"
                                                                 : "-threshold 50%";
    const char* negate = recipe == Recipe::negated ? "-negate " : "";
    return std::string("convert picture.png -delete 1--1 -auto-orient ") + negate +
           "-background white -alpha remove -alpha off -resize 256x256 -colorspace gray " + blackAndWhite +
           " -gravity center -extent 256x256 -type bilevel BMP3:input.bmp";
}

std::string inputCommand(Recipe recipe) {
    if (!namesPrepare()) return inputRecipe(recipe);
    return std::string("quorvel-prepare ") + (recipe == Recipe::negated ? "--negate " : "") + "picture.png input.bmp";
}

namespace {

// quorvel-prepare may not be built yet where only quorvel was.
constexpr const char* withPrepare = "quorvel-prepare (cmake --build build --target quorvel-prepare)";

}  // namespace

std::string recipeAdvice() {
    return std::string("Make a 256 x 256 input from any picture with ") +
           (namesPrepare() ? std::string(withPrepare) : std::string("ImageMagick")) + ": " + inputCommand() +
           yourPicture + ".";
}

std::string lightStrokesAdvice() {
    if (namesPrepare()) {
        return std::string("Make a 256 x 256 input from any picture with ") + withPrepare +
               ", which sets the threshold by the picture's own greys, so that light strokes come out black: " +
               inputCommand(Recipe::lightStrokes) + yourPicture + ".";
    }
    return "Make a 256 x 256 input from any picture with ImageMagick, with the threshold raised to 85% for light "
           "strokes: " +
           inputRecipe(Recipe::lightStrokes) + yourPicture + ".";
}

}  // namespace quorvel
