// Pictures of the common formats (PNG, JPEG, GIF, WebP, TIFF, HEIF, SVG, PDF)
// read through libvips, and BMP files through Vellumar, each page or frame
// reduced into a square box as cells. Nothing of libvips shows here.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <vellumar/bmp.h>
#include "cells.h"

namespace quorvel::pictures {

// The largest picture read: a file whose page declares more pixels is refused
// before they are decoded. An SVG or PDF is drawn at the box's size instead.
struct Limits {
    std::int64_t maxPixels = std::int64_t{1} << 30;
};

struct PictureInfo {
    std::string format;  // "PNG", "JPEG", "GIF", "WebP", "TIFF", "HEIF", "SVG", "PDF" or "BMP"
    // The first page, upright, at the picture's own size: an SVG's at 96
    // dots an inch, a PDF page's at 72. The pages of a document may differ;
    // the cells of each page carry its own.
    int width = 0;
    int height = 0;
    int pages = 1;            // the frames of an animation, the pages of a document
    std::vector<int> delays;  // milliseconds each frame is shown, for an animation; empty otherwise
    bool scalable = false;    // drawn at any size: SVG and PDF
};

struct ReadOptions {
    int box = 256;  // the cells fit in box x box
    // Light and dark swapped before transparent parts are laid on white, so
    // that what is transparent never turns dark.
    bool negate = false;
};

enum class Failure {
    CannotOpen,       // missing, a folder, or not readable
    UnknownFormat,    // no format libvips knows
    FormatNotTaken,   // a format libvips knows but that is not read here
    TooLarge,         // over the limits
    Damaged,          // refused or cut short while decoding
};

// A failure as one line: what went wrong with which file, and what to do.
class PictureError : public std::runtime_error {
public:
    PictureError(Failure kind, const std::string& line) : std::runtime_error(line), failure(kind) {}
    Failure failure;
};

// One picture file. Opening reads what the picture is; each read decodes the
// pixels again, streamed in strips, so that memory stays small however large
// the picture. Every failure throws PictureError.
class PictureFile {
public:
    explicit PictureFile(const std::string& name, const Limits& limits = {});
    ~PictureFile();
    PictureFile(PictureFile&&) noexcept;
    PictureFile& operator=(PictureFile&&) noexcept;

    const std::string& name() const;
    const PictureInfo& info() const;

    // One page or frame, counted from 0 (below info().pages), reduced into
    // the box. An SVG or PDF is drawn at the box's size.
    Cells readPage(int page, const ReadOptions& options) const;

    // A page or frame at its own size and in its own colours, as stored, as
    // a 24-bit picture; transparency is left out. For a picture whose
    // colours carry data, such as a trace raster.
    vellumar::BMP readColours(int page) const;

    // Every page or frame in order, each handed over as soon as it is read,
    // in one pass through the file.
    void forEachPage(const ReadOptions& options, const std::function<void(int page, Cells&& cells)>& take) const;

private:
    struct State;
    std::unique_ptr<State> state;
};

}  // namespace quorvel::pictures
