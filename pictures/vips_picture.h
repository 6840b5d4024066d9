// The formats read through libvips: which loader reads a file, what its
// header says, and its pixels decoded as rows of greys.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "picture_file.h"
#include "row_source.h"

namespace quorvel::pictures {

// How the loader scales while it decodes, which costs far less than decoding
// at full size: a JPEG's whole shrink factor, an SVG's, PDF's or WebP's scale.
struct LoadScale {
    int shrink = 1;
    double scale = 1;
};

class VipsPicture {
public:
    // Reads the header; throws PictureError.
    VipsPicture(const std::string& name, const Limits& limits);
    ~VipsPicture();
    VipsPicture(VipsPicture&&) noexcept;
    VipsPicture& operator=(VipsPicture&&) noexcept;

    const PictureInfo& info() const { return pictureInfo; }
    // The EXIF orientation, 1 when there is none.
    int orientation() const { return orientationTag; }
    // A page's own size, upright: the first page's is info()'s, and the
    // pages of a document may differ.
    struct Size {
        int width;
        int height;
    };
    Size pageSize(int page) const;
    // The scale on load that leaves the long side of a page of this size at
    // least longSide pixels (an SVG's or PDF's exactly), or none.
    LoadScale scaleFor(Size page, int longSide) const;

    // Pages first to first + count - 1, decoded in sequence; count -1 for all.
    std::unique_ptr<RowSource> rows(int first, int count, LoadScale scale, bool negate) const;

    // The page at its own size, as stored (not turned upright), each row's
    // colours handed over as red, green and blue bytes, top row first.
    void forEachColourRow(int page, const std::function<void(int y, std::span<const std::uint8_t> rgb)>& take) const;

private:
    // Throws PictureError for a page over the limits.
    void checkLimits(int width, int height) const;

    std::string fileName;
    Limits limits;
    std::string loader;
    PictureInfo pictureInfo;
    int orientationTag = 1;
    bool shrinksOnLoad = false;
    bool scalesOnLoad = false;
};

}  // namespace quorvel::pictures
