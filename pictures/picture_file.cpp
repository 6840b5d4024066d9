/*
 * Opens a picture file and chooses by its first two bytes between the Vellumar BMP reader and
 * libvips, hiding that choice behind State. Each read of cells asks State for a RowSource of
 * greys, reduces its rows with reduceRows and passes the result to finishPage with the picture's
 * orientation and the page's upright size. readColours takes its own path, copying full-size
 * colour rows into a BMP. The constructor reads what the picture is once; each later read of a
 * libvips picture loads the file again.
 */
#include "picture_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <utility>

#include "bmp_rows.h"
#include "vips_picture.h"

namespace quorvel::pictures {

namespace {

// Source pixels kept for each cell along the long side when a loader scales
// while decoding: enough that a line a few pixels wide still darkens the
// cells it crosses.
constexpr int pixelsPerCellOnLoad = 4;

// Whether the file can be read at all, and whether it is a BMP file, from
// its first two bytes.
bool isBmpFile(const std::string& name) {
    // The error_code form keeps is_directory from throwing on a missing path; fopen below then
    // reports why the file cannot be read.
    std::error_code error;
    if (std::filesystem::is_directory(name, error)) {
        throw PictureError(Failure::CannotOpen, "cannot read " + name + ": it is a folder; name a picture file");
    }
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (file == nullptr) {
        // errno is copied at once, before another call can change it; ENOENT and EACCES get their
        // own advice, any other cause gets strerror's text.
        const int cause = errno;
        const std::string next = cause == ENOENT ? "there is no such file; check its name"
                                 : cause == EACCES
                                     ? "permission denied; make it readable to you"
                                     : std::string(std::strerror(cause)) + "; check the name and that it can be read";
        throw PictureError(Failure::CannotOpen, "cannot read " + name + ": " + next);
    }
    char signature[2] = {};
    // A file shorter than two bytes is not taken as BMP and goes on to libvips.
    const bool bmp = std::fread(signature, 1, 2, file) == 2 && signature[0] == 'B' && signature[1] == 'M';
    std::fclose(file);
    return bmp;
}

}  // namespace

struct PictureFile::State {
    std::string name;
    std::optional<VipsPicture> vips;
    std::optional<vellumar::BMP> bmp;
    PictureInfo bmpInfo;

    // The constructor sets exactly one of vips and bmp, so these choose by whether vips is set; a
    // BMP is always taken as upright.
    const PictureInfo& info() const { return vips ? vips->info() : bmpInfo; }
    int orientation() const { return vips ? vips->orientation() : 1; }

    VipsPicture::Size pageSize(int page) const {
        return vips ? vips->pageSize(page) : VipsPicture::Size{bmpInfo.width, bmpInfo.height};
    }

    // Pages first to first + count - 1 (count -1 for all), each of the size given.
    std::unique_ptr<RowSource> rows(int first, int count, VipsPicture::Size size, int box, bool negate) const {
        // A BMP ignores first, count, size and box: its rows come from the picture already held.
        if (bmp) return bmpRows(*bmp, negate);
        // A scalable picture is drawn straight at the box's size; any other asks the loader for
        // four source pixels per cell, so box 256 asks for a long side of 1024 and BlockReducer
        // reduces the rest.
        const int longSide = info().scalable ? box : box * pixelsPerCellOnLoad;
        return vips->rows(first, count, vips->scaleFor(size, longSide), negate);
    }
};

PictureFile::PictureFile(const std::string& name, const Limits& limits) : state(std::make_unique<State>()) {
    state->name = name;
    if (isBmpFile(name)) {
        state->bmp = loadBmp(name, limits);
        state->bmpInfo.format = "BMP";
        state->bmpInfo.width = state->bmp->getWidth();
        state->bmpInfo.height = state->bmp->getHeight();
    } else {
        state->vips.emplace(name, limits);
    }
}

PictureFile::~PictureFile() = default;
PictureFile::PictureFile(PictureFile&&) noexcept = default;
PictureFile& PictureFile::operator=(PictureFile&&) noexcept = default;

const std::string& PictureFile::name() const { return state->name; }
const PictureInfo& PictureFile::info() const { return state->info(); }

Cells PictureFile::readPage(int page, const ReadOptions& options) const {
    // Checked before pageSize, which loads the page's header from libvips for any page but 0.
    if (page < 0 || page >= info().pages) throw std::out_of_range("no such page");
    const VipsPicture::Size size = state->pageSize(page);
    const auto source = state->rows(page, 1, size, options.box, options.negate);
    // reduceRows takes the source's whole height, which here is the one page loaded.
    return finishPage(reduceRows(*source, source->height(), options.box), state->orientation(), options.box,
                      size.width, size.height);
}

vellumar::BMP PictureFile::readColours(int page) const {
    if (page < 0 || page >= info().pages) throw std::out_of_range("no such page");
    // A BMP is loaded again from its file, with the default Limits.
    if (state->bmp) return loadBmp(state->name, {});
    vellumar::BMP picture;
    const VipsPicture::Size size = state->vips->pageSize(page);
    // pageSize gives the upright size, swapped for orientations 5 to 8, so the swap is undone here
    // to size the picture as stored.
    const bool turned = state->orientation() >= 5;
    // 24 bits and a size within the limits: neither is refused.
    static_cast<void>(picture.resize(turned ? size.height : size.width, turned ? size.width : size.height));
    state->vips->forEachColourRow(page, [&picture](int y, std::span<const std::uint8_t> rgb) {
        vellumar::Pixel* row = picture.row(y);
        for (std::size_t x = 0; x < rgb.size() / 3; ++x) {
            row[x] = vellumar::Pixel{rgb[3 * x + 2], rgb[3 * x + 1], rgb[3 * x], 0};
        }
    });
    return picture;
}

void PictureFile::forEachPage(const ReadOptions& options,
                              const std::function<void(int page, Cells&& cells)>& take) const {
    const int pages = info().pages;
    // A single page goes through readPage and needs no check of page heights.
    if (pages == 1) {
        take(0, readPage(0, options));
        return;
    }
    const VipsPicture::Size size = state->pageSize(0);
    const auto source = state->rows(0, -1, size, options.box, options.negate);
    const int pageHeight = source->pageHeight();
    // The pages come stacked in one tall image; when its height is not pages times the page
    // height, the pages differ in size.
    if (pageHeight * pages != source->height()) {
        // Pages of different sizes come one load each.
        for (int page = 0; page < pages; ++page) take(page, readPage(page, options));
        return;
    }
    // Each reduceRows call takes the next pageHeight rows of the same source, so pages are handed
    // over in order from one load; all are finished with page 0's size.
    for (int page = 0; page < pages; ++page) {
        take(page, finishPage(reduceRows(*source, pageHeight, options.box), state->orientation(), options.box,
                              size.width, size.height));
    }
}

}  // namespace quorvel::pictures
