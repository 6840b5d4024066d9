/*
 * Turns a picture file into a black-and-white BMP whose black pixels are the dots. A file is first
 * tested for the BM signature. A BMP goes through Vellumar and bmpCells; any other file goes
 * through the picture module in a build with libvips, and without libvips it fails with a recipe
 * for making a BMP. The cells from either path are thresholded by prepare and drawn back as
 * squares of their enlargement. Animated files are read in one pass, each page's delay turned into
 * seconds, and each PictureError from the libraries is rethrown as a PictureFailure carrying its
 * message.
 */
#include "picture_input.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "bmp_rows.h"
#include "input_recipe.h"
#include "picture_clock.h"
#include "preparation.h"
#include "report.h"
#ifdef QUORVEL_HAVE_VIPS
#include "picture_file.h"
#endif

namespace quorvel::audio {

// Declared ahead of the unnamed namespace because startsAsBmp calls it.
bool readsEveryFormat();

namespace {

#ifdef QUORVEL_HAVE_VIPS
// A GIF frame of 10 ms or less is shown for 100 ms, as most viewers show it.
constexpr int tooShortDelayMilliseconds = 10;
constexpr int delayOfTooShortMilliseconds = 100;

// The milliseconds a page is shown, a page without a delay taken for a too
// short one.
int shownFor(const std::vector<int>& delays, std::size_t page) {
    // A page past the end of the delays counts as delay 0, and any delay of 10 or less becomes
    // 100. For example, delays {0, 10, 11, 40} are shown for {100, 100, 11, 40} milliseconds.
    const int delay = page < delays.size() ? delays[page] : 0;
    return delay > tooShortDelayMilliseconds ? delay : delayOfTooShortMilliseconds;
}

// Gives one entry per page, even when the file lists fewer delays than pages.
std::vector<int> shownMilliseconds(const std::vector<int>& delays, int pages) {
    std::vector<int> shown;
    for (int page = 0; page < pages; ++page) shown.push_back(shownFor(delays, static_cast<std::size_t>(page)));
    return shown;
}
#endif

// Thrown through the pages' loop to end it early.
struct StopReading {};

// Only the box and the negation go to the reader; the threshold level is applied afterwards, by
// prepare.
pictures::ReadOptions readOptions(const Thresholding& thresholding) {
    pictures::ReadOptions options;
    options.box = pictureBox;
    options.negate = thresholding.negate;
    return options;
}

// The dots as black pixels, each cell a square of enlargement x enlargement,
// as quorvel-prepare draws them: a small picture's pixels (a QR code's
// modules) stay filled squares rather than single dots a path runs through.
vellumar::BMP drawPreparation(const prepare::Preparation& preparation, int enlargement) {
    vellumar::BMP picture;
    // The picture is square, its side the larger dimension times the enlargement: cells of 30 x 20
    // at enlargement 8 give 240 x 240. A false from drawDots is reported as a lack of memory.
    const int side = std::max(preparation.width, preparation.height) * enlargement;
    if (!prepare::drawDots(preparation, enlargement, side, picture)) {
        throw PictureFailure{"no memory for a picture of " + std::to_string(side) + " x " + std::to_string(side)};
    }
    return picture;
}

prepare::Preparation prepareCells(const pictures::Cells& cells, const Thresholding& thresholding) {
    return prepare::prepare(cells, {thresholding.level});
}

#ifdef QUORVEL_HAVE_VIPS
// Returns whatever the step returns, so steps with nothing to give return 0. Only PictureError is
// converted; other exceptions pass through unchanged.
template <class Step>
auto throughPictures(Step step) {
    try {
        return step();
    } catch (const pictures::PictureError& error) {
        throw PictureFailure{error.what()};
    }
}
#endif

bool startsAsBmp(const std::string& name) {
    std::FILE* file = std::fopen(name.c_str(), "rb");
    // Why it cannot be opened is said by the picture module, or without it by Vellumar.
    if (file == nullptr) return !readsEveryFormat();
    char signature[2] = {};
    // A file shorter than two bytes counts as a BMP, so Vellumar's reader is the one that reports
    // it.
    const bool bmp = std::fread(signature, 1, 2, file) != 2 || (signature[0] == 'B' && signature[1] == 'M');
    std::fclose(file);
    return bmp;
}

#ifndef QUORVEL_HAVE_VIPS
[[noreturn]] void failWithoutLibvips(const std::string& name) {
    throw PictureFailure{"cannot read " + name +
                         ": it is no BMP file, and this quorvel-audio was built without libvips, which reads PNG, "
                         "JPEG, GIF, WebP, TIFF, HEIF, SVG and PDF; install libvips-dev and build again, or make a "
                         "BMP of it with ImageMagick: " +
                         inputRecipe() + yourPicture};
}
#endif

}  // namespace

bool readsEveryFormat() {
#ifdef QUORVEL_HAVE_VIPS
    return true;
#else
    return false;
#endif
}

bool isBmpFile(const std::string& name) { return startsAsBmp(name); }

// read.picture first holds the loaded BMP, used only for its size in the description. It is
// replaced by the thresholded drawing at the end.
ReadPicture readStill(const std::string& name, const Thresholding& thresholding) {
    ReadPicture read;
    pictures::Cells cells;
    pictures::PictureInfo info;
    if (startsAsBmp(name)) {
        read.picture = loadBmpFile(name);
        cells = pictures::bmpCells(read.picture, readOptions(thresholding));
        info.format = "BMP";
        info.width = read.picture.getWidth();
        info.height = read.picture.getHeight();
    } else {
#ifdef QUORVEL_HAVE_VIPS
        throughPictures([&] {
            const pictures::PictureFile file(name);
            info = file.info();
            cells = file.readPage(0, readOptions(thresholding));
            return 0;
        });
#else
        failWithoutLibvips(name);
#endif
    }
    const prepare::Preparation preparation = prepareCells(cells, thresholding);
    // A picture without dots is refused before it is described, with prepare's own line.
    if (preparation.dotCount == 0) throw PictureFailure{prepare::noDotsLine(name, preparation)};
    read.description = prepare::describeReading(name, info, 0, thresholding.negate, cells, preparation);
    read.advice = prepare::negateAdvice(preparation, thresholding.negate);
    read.picture = drawPreparation(preparation, cells.enlargement);
    return read;
}

vellumar::BMP thresholdCells(pictures::Cells cells, const Thresholding& thresholding) {
    return drawPreparation(prepareCells(cells, thresholding), cells.enlargement);
}

// A BMP is thresholded through the same cells as the other formats, so the level and the negation
// apply to it too.
vellumar::BMP thresholdBmp(const vellumar::BMP& picture, const Thresholding& thresholding) {
    return thresholdCells(pictures::bmpCells(picture, readOptions(thresholding)), thresholding);
}

vellumar::BMP loadBmpFile(const std::string& name) {
    try {
        return pictures::loadBmp(name, {});
    } catch (const pictures::PictureError& error) {
        throw PictureFailure{error.what()};
    }
}

vellumar::BMP loadBmpBytes(std::span<const std::uint8_t> bytes, const std::string& name, const std::string& nextStep) {
    try {
        return pictures::loadBmp(bytes, name, {}, nextStep);
    } catch (const pictures::PictureError& error) {
        throw PictureFailure{error.what()};
    }
}

FilePages pagesOf(const std::string& name) {
    // A BMP file is one untimed page, as the defaults of FilePages give.
    if (startsAsBmp(name)) return {};
#ifdef QUORVEL_HAVE_VIPS
    return throughPictures([&] {
        const pictures::PictureFile file(name);
        const std::vector<int>& delays = file.info().delays;
        FilePages pages{file.info().pages, !delays.empty(), 0, {}};
        // A file counts as timed when it lists any delay; an untimed one keeps steadySeconds 0 and
        // no shown times.
        if (!pages.timed) return pages;
        pages.shownMilliseconds = shownMilliseconds(delays, pages.pages);
        const std::vector<int>& shown = pages.shownMilliseconds;
        // steadySeconds is set only when every page is shown as long as the first, so {100, 40}
        // leaves it 0. The emptiness test keeps shown[0] from being read for a file of no pages.
        if (!shown.empty() && std::all_of(shown.begin(), shown.end(), [&](int milliseconds) { return milliseconds == shown[0]; })) {
            pages.steadySeconds = secondsOf(shown[0]);
        }
        return pages;
    });
#else
    failWithoutLibvips(name);
#endif
}

// Pages without a delay of their own are handed over as shown for 100 milliseconds each. A false
// from take is thrown out of forEachPage as StopReading and caught here, so stopping early is no
// failure, while a PictureError still reaches throughPictures.
void forEachPicture(const std::string& name, const Thresholding& thresholding,
                    const std::function<bool(pictures::Cells&& cells, double seconds)>& take) {
#ifdef QUORVEL_HAVE_VIPS
    throughPictures([&] {
        const pictures::PictureFile file(name);
        const std::vector<int>& delays = file.info().delays;
        try {
            file.forEachPage(readOptions(thresholding), [&](int page, pictures::Cells&& cells) {
                const auto index = static_cast<std::size_t>(page);
                if (!take(std::move(cells), secondsOf(shownFor(delays, index)))) {
                    throw StopReading{};
                }
            });
        } catch (const StopReading&) {
        }
        return 0;
    });
#else
    (void)thresholding;
    (void)take;
    failWithoutLibvips(name);
#endif
}

// Unlike readStill, it neither tests for a BMP nor refuses a picture without dots.
vellumar::BMP readPictureFile(const std::string& name, const Thresholding& thresholding) {
#ifdef QUORVEL_HAVE_VIPS
    return throughPictures([&] {
        const pictures::PictureFile file(name);
        return thresholdCells(file.readPage(0, readOptions(thresholding)), thresholding);
    });
#else
    (void)thresholding;
    failWithoutLibvips(name);
#endif
}

}  // namespace quorvel::audio
