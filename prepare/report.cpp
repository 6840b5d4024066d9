/*
 * Builds the one-line texts that quorvel-prepare prints. describe joins describeReading (source
 * name, format, size, page, and how the picture was scaled and thresholded) with the dot count and
 * its share of the square. noDotsLine explains an empty result, and negateAdvice suggests --negate
 * when dots fill most of the picture and its border. Each text is built only from the PictureInfo,
 * Cells and Preparation the caller already has.
 */
#include "report.h"

#include <algorithm>
#include <iomanip>
#include <sstream>

#include "number_text.h"

namespace quorvel::prepare {

namespace {

std::string size(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }


// The factor is the shown long side over the source's long side. For example, a 1024x512 source
// becomes 256x128 cells at enlargement 1, so factor is 0.25 and the text says scaled down 4 times.
// Scalable formats are reported first, whatever their enlargement.
std::string scaling(const pictures::PictureInfo& info, const pictures::Cells& cells, const Preparation& preparation) {
    const int shownWidth = cells.width * cells.enlargement;
    const int shownHeight = cells.height * cells.enlargement;
    const double factor =
        static_cast<double>(std::max(shownWidth, shownHeight)) / std::max(cells.sourceWidth, cells.sourceHeight);
    if (info.scalable) {
        return "drawn at " + size(shownWidth, shownHeight) + ", " +
               (factor >= 1 ? fixed(factor, 2) + " times its size" : "scaled down " + fixed(1 / factor, 2) + " times");
    }
    // For example, a 32x16 source at enlargement 8 is shown at 256x128.
    if (cells.enlargement > 1) {
        return "enlarged " + std::to_string(cells.enlargement) + " times to " + size(shownWidth, shownHeight) +
               ", unsmoothed";
    }
    if (!cells.reduced) return "kept at its size";
    std::string text = "scaled down " + fixed(1 / factor, 2) + " times to " + size(cells.width, cells.height);
    switch (preparation.pooling) {
        case Pooling::Darkest: return text + ", each dot the darkest of its block";
        case Pooling::Mean:
            return text + ", each dot the mean of its block (the darkest would make " +
                   fixed(100 * preparation.darkestShare, 0) + "% dots)";
        // A reduced picture with OnePixel pooling keeps the plain text.
        case Pooling::OnePixel: break;
    }
    return text;
}

std::string threshold(const Threshold& chosen) {
    const std::string level = std::to_string(chosen.level);
    switch (chosen.choice) {
        case LevelChoice::Given: return "threshold " + level + " (given)";
        case LevelChoice::Otsu: return "threshold " + level + " (Otsu's, from the picture's greys)";
        case LevelChoice::OtsuPastLightShapes:
            return "threshold " + level + " (Otsu's, moved up past light shapes that stand apart from the ground)";
        case LevelChoice::OneShade: return "threshold " + level + " (the picture is one grey, or so nearly that no edge shows)";
        // The Local level is a fraction of 255 shown as a percentage: level 191 reads as 75%.
        case LevelChoice::Local:
            return "threshold " + fixed(100.0 * chosen.level / 255, 0) +
                   "% of the light around each pixel (uneven light, from " + std::to_string(chosen.lightLowest) +
                   " to " + std::to_string(chosen.lightHighest) + ")";
    }
    // Reached only for a value outside the listed choices; it then gives the bare level.
    return level;
}

}  // namespace

std::string describeReading(const std::string& pictureName, const pictures::PictureInfo& info, int page,
                            bool negated, const pictures::Cells& cells, const Preparation& preparation) {
    std::string source = pictureName + ", " + info.format + " " + size(cells.sourceWidth, cells.sourceHeight);
    // page counts from 0 here and is printed from 1. It is called a frame when the picture has
    // delays, otherwise a page.
    if (info.pages > 1) {
        const bool animated = !info.delays.empty();
        source += ", " + std::string(animated ? "frame " : "page ") + std::to_string(page + 1) + " of " +
                  std::to_string(info.pages);
    }
    return source + ": " + (negated ? "negated, " : "") + scaling(info, cells, preparation) + "; " +
           threshold(preparation.threshold);
}

std::string describe(const Prepared& prepared) {
    const int enlargement = prepared.cells.enlargement;
    // Each dot is drawn as an enlargement x enlargement square, so its pixels are counted in the
    // share of side x side. For example, 1000 dots at enlargement 2 make 4000 pixels, about 6.1%
    // of 256x256.
    const std::size_t dots = prepared.preparation.dotCount * static_cast<std::size_t>(enlargement * enlargement);
    const double share = 100.0 * static_cast<double>(dots) /
                         (static_cast<double>(prepared.side) * prepared.side);
    return "wrote " + prepared.outputName + " from " +
           describeReading(prepared.pictureName, prepared.info, prepared.page, prepared.negated, prepared.cells,
                           prepared.preparation) +
           "; " + std::to_string(dots) + " dots, " + fixed(share, 1) + "% of " + size(prepared.side, prepared.side);
}

std::string noDotsLine(const std::string& pictureName, const Preparation& preparation) {
    return pictureName + " gives no dots: nothing in it is darker than the threshold " +
           std::to_string(preparation.threshold.level) +
           "; for light lines on a dark or transparent ground add --negate, or give a --threshold above the "
           "picture's greys";
}

std::string negateAdvice(const Preparation& preparation, bool negated) {
    const std::size_t cells = preparation.dots.size();
    // All dots is a dark picture with no light lines to show.
    if (2 * preparation.dotCount <= cells || preparation.dotCount == cells) return {};
    std::size_t edge = 0;
    std::size_t darkEdge = 0;
    for (int y = 0; y < preparation.height; ++y) {
        for (int x = 0; x < preparation.width; ++x) {
            // Counts only the border cells; in a picture one cell wide, every cell is on the
            // border.
            if (x != 0 && y != 0 && x != preparation.width - 1 && y != preparation.height - 1) continue;
            ++edge;
            darkEdge += preparation.dots[static_cast<std::size_t>(y) * static_cast<std::size_t>(preparation.width) +
                                         static_cast<std::size_t>(x)];
        }
    }
    // Needs at least three quarters of the border to be dots. With 100 border cells, 74 gives 296
    // < 300 and no advice, while 75 gives advice.
    if (4 * darkEdge < 3 * edge) return {};
    // When --negate was already given, the text says what leaving it out would do instead.
    return negated ? "Most of the picture and of its edge are dots: without --negate the ground would be white."
                   : "Most of the picture and of its edge are dots: for light lines on a dark ground, add --negate.";
}

}  // namespace quorvel::prepare
