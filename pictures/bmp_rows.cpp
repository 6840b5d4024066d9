/*
 * Loads a BMP through Vellumar, from a named file or from bytes in memory, and turns a failed load
 * into a PictureError that carries the library's reason and a next step. An over-limit load is
 * reported as TooLarge and any other failure as Damaged. BmpRows presents a loaded picture as a
 * RowSource of greys, and bmpCells feeds those rows through reduceRows and finishPage to get the
 * picture's cells in the box.
 */
#include "bmp_rows.h"

#include <vector>

#include "library_message.h"

namespace quorvel::pictures {

namespace {

// A single page whose height is the picture's height. Each nextRow call takes the next row,
// starting at row 0, so the rows must be asked for in order, one call per row.
class BmpRows final : public RowSource {
public:
    BmpRows(const vellumar::BMP& picture_, bool negate_) : picture(picture_), negate(negate_) {}

    int width() const override { return picture.getWidth(); }
    int height() const override { return picture.getHeight(); }
    int pageHeight() const override { return picture.getHeight(); }

    void nextRow(std::span<std::uint8_t> greys) override {
        // The colour buffer is reused from row to row and sized at three bytes per grey; a row of
        // 5 greys uses 15 bytes. Alpha is left out.
        colours.resize(greys.size() * 3);
        const vellumar::Pixel* pixels = picture.row(row++);
        for (std::size_t x = 0; x < greys.size(); ++x) {
            colours[3 * x] = pixels[x].red;
            colours[3 * x + 1] = pixels[x].green;
            colours[3 * x + 2] = pixels[x].blue;
        }
        toGreys(colours, 3, negate, greys);
    }

private:
    // Held by reference, so the picture must outlive this row source.
    const vellumar::BMP& picture;
    bool negate;
    std::vector<std::uint8_t> colours;
    int row = 0;
};

// Loads through `load`, with the library's first message, whole, kept for
// the failure's line.
constexpr const char* checkAndSaveAgain = "check that it opens in a picture viewer, or save it again as PNG";

template <class Load>
vellumar::BMP loadWith(const std::string& name, const Limits& limits, const std::string& nextStep, Load load) {
    vellumar::BMP picture;
    vellumar::LoadLimits bmpLimits;
    bmpLimits.maxPixels = limits.maxPixels;
    // The message is made before the load runs, so its text can hold what the library reports
    // during that load.
    const LibraryMessage reason;
    if (!load(picture, bmpLimits)) {
        // OverLimit is the only load error that becomes TooLarge.
        const Failure failure =
            picture.getLoadError() == vellumar::MessageCode::OverLimit ? Failure::TooLarge : Failure::Damaged;
        throw PictureError(failure, "cannot read " + name + " as BMP (" + reason.text() + "); " + nextStep);
    }
    return picture;
}

}  // namespace

vellumar::BMP loadBmp(const std::string& name, const Limits& limits) {
    return loadWith(name, limits, checkAndSaveAgain, [&name](vellumar::BMP& picture, const vellumar::LoadLimits& bmpLimits) {
        return picture.load(name.c_str(), bmpLimits);
    });
}

vellumar::BMP loadBmp(std::span<const std::uint8_t> bytes, const std::string& name, const Limits& limits,
                      const std::string& nextStep) {
    return loadWith(name, limits, nextStep, [&](vellumar::BMP& picture, const vellumar::LoadLimits& bmpLimits) {
        return picture.load(bytes, bmpLimits, name.c_str());
    });
}

std::unique_ptr<RowSource> bmpRows(const vellumar::BMP& picture, bool negate) {
    return std::make_unique<BmpRows>(picture, negate);
}

// Orientation 1 leaves the cells as they are, and the upright size is the picture's own size.
Cells bmpCells(const vellumar::BMP& picture, const ReadOptions& options) {
    const auto rows = bmpRows(picture, options.negate);
    return finishPage(reduceRows(*rows, picture.getHeight(), options.box), 1, options.box, picture.getWidth(),
                      picture.getHeight());
}

}  // namespace quorvel::pictures
