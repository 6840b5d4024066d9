/*
 * Reads pictures through libvips for the formats listed in formats. The constructor finds the
 * loader from the file's content, refuses any loader not listed, and loads a header once for the
 * size, page count, orientation and frame delays. Each later read calls load again with a page, a
 * count and a shrink or scale suited to the box, converts the image to 8-bit grey or sRGB with
 * toEightBits, and pulls rows through a VipsRegion one strip of stripHeight rows at a time. Every
 * libvips failure becomes a PictureError whose text comes from takeVipsError and damaged.
 */
#include "vips_picture.h"

#include <vips/vips.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cctype>
#include <cstring>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel::pictures {

namespace {

// The formats read here, by libvips's loader. The others it knows (through
// ImageMagick, MATLAB, FITS, raw pixels and more) are left out: they are not
// pictures people draw, and some of their libraries were not made for files
// from strangers.
struct Format {
    // The loader's nickname, which the constructor gets from vips_foreign_find_load and formatOf
    // matches on.
    std::string_view loader;
    const char* name;
    bool paged;          // takes page and n
    bool shrinksOnLoad;  // takes a whole shrink factor
    bool scalesOnLoad;   // takes a scale
    bool scalable;       // drawn at any size
};

constexpr std::array formats{
    Format{"pngload", "PNG", false, false, false, false},
    Format{"jpegload", "JPEG", false, true, false, false},
    Format{"gifload", "GIF", true, false, false, false},
    Format{"webpload", "WebP", true, false, true, false},
    Format{"tiffload", "TIFF", true, false, false, false},
    Format{"heifload", "HEIF", true, false, false, false},
    Format{"svgload", "SVG", false, false, true, true},
    Format{"pdfload", "PDF", true, false, true, true},
};

const char* const formatList = "PNG, JPEG, GIF, WebP, TIFF, HEIF, SVG, PDF or BMP";

// Rows decoded at a time: a strip of the picture.
constexpr int stripHeight = 16;

// Images and regions are both GObjects, so both are released with g_object_unref.
struct ObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};
using ImagePtr = std::unique_ptr<VipsImage, ObjectUnref>;
using RegionPtr = std::unique_ptr<VipsRegion, ObjectUnref>;

// libvips's last message, without its domain ("VipsJpeg: ") and full stop.
std::string takeVipsError() {
    // The buffer's text is copied into a string before the buffer is cleared.
    std::string text = vips_error_buffer();
    vips_error_clear();
    text = text.substr(0, text.find('\n'));
    // A domain is dropped only when the first ": " comes before any space, so "VipsJpeg: bad data"
    // loses "VipsJpeg: " but "out of memory: x" keeps its words.
    if (const auto colon = text.find(": "); colon != std::string::npos && text.find(' ') > colon) {
        text.erase(0, colon + 2);
    }
    while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
    return text.empty() ? "libvips gave no reason" : text;
}

// libvips's warnings would go to standard error on their own lines; what
// matters of them comes back as errors, which fail_on asks for.
void dropWarning(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

void startLibvips() {
    // The static lambda runs once per process; a failed start is remembered and throws again on
    // every later call.
    static const bool started = [] {
        if (VIPS_INIT("quorvel")) return false;
        // Each picture is decoded once or twice: keeping results gains nothing.
        vips_cache_set_max(0);
        // Only the VIPS log domain's warnings and messages go to dropWarning; other levels and
        // domains keep their handlers.
        g_log_set_handler("VIPS", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE),
                          dropWarning, nullptr);
        return true;
    }();
    if (!started) throw PictureError(Failure::Damaged, "libvips could not start: " + takeVipsError());
}

// Asks whether the operation has the named argument, so load sets fail_on only where it exists; a
// failed lookup's error is cleared so a later takeVipsError does not report it.
bool hasArgument(VipsOperation* operation, const char* name) {
    GParamSpec* property = nullptr;
    VipsArgumentClass* argumentClass = nullptr;
    VipsArgumentInstance* argumentInstance = nullptr;
    const bool found =
        vips_object_get_argument(VIPS_OBJECT(operation), name, &property, &argumentClass, &argumentInstance) == 0;
    if (!found) vips_error_clear();
    return found;
}

// By default the first page alone, which is what the constructor's header load uses.
struct LoadRequest {
    int page = 0;
    int count = 1;
    LoadScale scale;
};

// Builds the one-line message for a decoding failure; only SVG gets different advice.
std::string damaged(const std::string& name, const std::string& format, const std::string& reason) {
    if (format == "SVG") {
        return "cannot read " + name + ": libvips refuses it as an SVG (" + reason +
               "); check that it opens in a web browser, or export it as PNG";
    }
    return "cannot read " + name + " as " + format + " (" + reason +
           "); check that it opens in a picture viewer, or save it again as PNG";
}

ImagePtr load(const std::string& loader, const std::string& name, const Format& format, const LoadRequest& request) {
    VipsOperation* operation = vips_operation_new(loader.c_str());
    if (operation == nullptr) throw PictureError(Failure::Damaged, damaged(name, format.name, takeVipsError()));
    // Sequential access lets libvips decode from top to bottom without keeping the whole picture,
    // matching the strip-by-strip reads.
    g_object_set(operation, "filename", name.c_str(), "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
    // A picture cut short is an error, not rows of grey.
    if (hasArgument(operation, "fail_on")) g_object_set(operation, "fail_on", VIPS_FAIL_ON_TRUNCATED, nullptr);
    // Only paged loaders take page and n; a count of -1, as forEachPage asks for, means every page
    // from page on.
    if (format.paged) g_object_set(operation, "page", request.page, "n", request.count, nullptr);
    // shrink is set only above 1 and scale only when it is not 1, so the loader keeps its own
    // defaults otherwise.
    if (format.shrinksOnLoad && request.scale.shrink > 1) {
        g_object_set(operation, "shrink", request.scale.shrink, nullptr);
    }
    if (format.scalesOnLoad && request.scale.scale != 1) g_object_set(operation, "scale", request.scale.scale, nullptr);
    // buildp may swap operation for a cached one; on failure both the outputs and the operation
    // are released before throwing.
    if (vips_cache_operation_buildp(&operation) != 0) {
        vips_object_unref_outputs(VIPS_OBJECT(operation));
        g_object_unref(operation);
        throw PictureError(Failure::Damaged, damaged(name, format.name, takeVipsError()));
    }
    VipsImage* out = nullptr;
    // g_object_get adds a reference to out, so unreffing the outputs and the operation leaves the
    // image owned by the returned ImagePtr alone.
    g_object_get(operation, "out", &out, nullptr);
    vips_object_unref_outputs(VIPS_OBJECT(operation));
    g_object_unref(operation);
    return ImagePtr(out);
}

const Format& formatOf(const std::string& loader) {
    // loader must name an entry of formats; the constructor throws for any other, so every later
    // call finds one.
    return *std::find_if(formats.begin(), formats.end(), [&](const Format& format) { return format.loader == loader; });
}

// The picture as 8-bit grey or sRGB, each with its alpha when it has one.
ImagePtr toEightBits(ImagePtr image, const std::string& name, const std::string& format) {
    VipsImage* out = nullptr;
    // Each operation makes `out`, which then stands for the picture.
    const auto step = [&](int failed) {
        if (failed != 0) throw PictureError(Failure::Damaged, damaged(name, format, takeVipsError()));
        image.reset(out);
    };
    // Alpha is counted apart so that grey with alpha, two bands, still counts as grey.
    const int alphaBands = vips_image_hasalpha(image.get()) ? 1 : 0;
    const bool grey = vips_image_get_bands(image.get()) - alphaBands == 1;
    step(vips_colourspace(image.get(), &out, grey ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB, nullptr));
    const VipsBandFormat bandFormat = vips_image_get_format(image.get());
    if (bandFormat != VIPS_FORMAT_UCHAR) {
        // 16-bit values keep their top 8 bits; others are clipped to 0-255.
        const gboolean shift = bandFormat == VIPS_FORMAT_USHORT || bandFormat == VIPS_FORMAT_UINT;
        step(vips_cast(image.get(), &out, VIPS_FORMAT_UCHAR, "shift", shift, nullptr));
    }
    const int colourBands = grey ? 1 : 3;
    // Bands past colour and alpha are dropped, leaving 1, 2, 3 or 4 bands as toGreys expects.
    if (vips_image_get_bands(image.get()) > colourBands + alphaBands) {
        step(vips_extract_band(image.get(), &out, 0, "n", colourBands + alphaBands, nullptr));
    }
    return image;
}

// Serves rows from the converted image, preparing a new strip whenever row reaches stripEnd; pages
// follow one another in the same tall image.
class VipsRows final : public RowSource {
public:
    // region is made from image, which is declared before it and so is set first and destroyed
    // last.
    VipsRows(ImagePtr decoded, int pageRows, bool negateIt, std::string fileName, std::string formatName)
        : image(std::move(decoded)),
          region(vips_region_new(image.get())),
          bands(vips_image_get_bands(image.get())),
          rowsOfPage(pageRows),
          negate(negateIt),
          name(std::move(fileName)),
          format(std::move(formatName)) {}

    int width() const override { return vips_image_get_width(image.get()); }
    int height() const override { return vips_image_get_height(image.get()); }
    int pageHeight() const override { return rowsOfPage; }

    void nextRow(std::span<std::uint8_t> greys) override {
        if (row >= stripEnd) {
            // The last strip is shorter when the height is not a multiple of stripHeight: a height
            // of 40 gives strips of 16, 16 and 8.
            VipsRect strip{0, row, width(), std::min(stripHeight, height() - row)};
            if (vips_region_prepare(region.get(), &strip) != 0) {
                throw PictureError(Failure::Damaged, damaged(name, format, takeVipsError()));
            }
            stripEnd = row + strip.height;
        }
        // The strip spans the whole width, so a row starts at its left edge.
        const VipsRegion& decoded = *region;
        const auto* pixels = reinterpret_cast<const std::uint8_t*>(decoded.data) +
                             static_cast<std::size_t>(row - decoded.valid.top) * static_cast<std::size_t>(decoded.bpl);
        // The span covers width times bands bytes, the whole row.
        toGreys({pixels, greys.size() * static_cast<std::size_t>(bands)}, bands, negate, greys);
        ++row;
    }

private:
    ImagePtr image;
    RegionPtr region;
    int bands;
    int rowsOfPage;
    bool negate;
    std::string name;
    std::string format;
    int row = 0;
    int stripEnd = 0;
};

}  // namespace

VipsPicture::VipsPicture(const std::string& name, const Limits& pageLimits) : fileName(name), limits(pageLimits) {
    startLibvips();
    // A null result means no loader accepts the file's content; its error is cleared so it does
    // not show up as a later failure's reason.
    const char* typeName = vips_foreign_find_load(name.c_str());
    if (typeName == nullptr) {
        vips_error_clear();
        throw PictureError(Failure::UnknownFormat, "cannot read " + name + ": it is in no picture format libvips "
                                                   "knows; give a " + std::string(formatList) + " file");
    }
    // The loader's type name is turned into its nickname, such as pngload, for comparison with
    // formats.
    const char* nickname = vips_nickname_find(g_type_from_name(typeName));
    loader = nickname != nullptr ? nickname : typeName;
    const auto known = std::find_if(formats.begin(), formats.end(),
                                    [&](const Format& format) { return format.loader == loader; });
    if (known == formats.end()) {
        // ImageMagick's loader takes whatever it knows, so it says nothing of the format.
        std::string kind = loader.substr(0, loader.size() - std::string_view("load").size());
        for (char& letter : kind) letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
        const std::string what = loader == "magickload" ? "its format" : "it is a " + kind + " file, which";
        throw PictureError(Failure::FormatNotTaken, "cannot read " + name + ": " + what + " is not read here; give a " +
                                                        formatList + " file");
    }
    const Format& format = *known;
    shrinksOnLoad = format.shrinksOnLoad;
    scalesOnLoad = format.scalesOnLoad;
    pictureInfo.format = format.name;
    pictureInfo.scalable = format.scalable;

    // The header load asks for page 0 and one page, at full size.
    const ImagePtr header = load(loader, name, format, {});
    VipsImage* image = header.get();
    pictureInfo.width = vips_image_get_width(image);
    // The page height is one page's rows even where the image stacks several pages.
    pictureInfo.height = vips_image_get_page_height(image);
    pictureInfo.pages = std::max(1, vips_image_get_n_pages(image));
    if (vips_image_get_typeof(image, VIPS_META_ORIENTATION) != 0) {
        int tag = 1;
        // Only tags 1 to 8 are taken; otherwise orientationTag stays as it was, and any lookup
        // error is cleared.
        if (vips_image_get_int(image, VIPS_META_ORIENTATION, &tag) == 0 && tag >= 1 && tag <= 8) orientationTag = tag;
        vips_error_clear();
    }
    // Delays are looked for only with more than one page; a missing or unreadable array leaves
    // delays empty.
    if (pictureInfo.pages > 1 && vips_image_get_typeof(image, "delay") != 0) {
        int* delays = nullptr;
        int count = 0;
        if (vips_image_get_array_int(image, "delay", &delays, &count) == 0 && delays != nullptr) {
            pictureInfo.delays.assign(delays, delays + count);
        }
        vips_error_clear();
    }
    // Checked on the stored size before turning, as the pixel count is the same either way.
    checkLimits(pictureInfo.width, pictureInfo.height);
    // Orientations 5 to 8 turn the picture a quarter, so info reports it upright with its sides
    // swapped.
    if (orientationTag >= 5) std::swap(pictureInfo.width, pictureInfo.height);
}

void VipsPicture::checkLimits(int width, int height) const {
    const long long pixels = static_cast<long long>(width) * height;
    // SVG and PDF skip the check, as they are drawn at the box's size; the product is taken in
    // long long, so 65536 x 65536 does not overflow int.
    if (!pictureInfo.scalable && pixels > limits.maxPixels) {
        throw PictureError(Failure::TooLarge, "cannot read " + fileName + ": its " + std::to_string(width) + " x " +
                                                  std::to_string(height) + " pixels are more than the " +
                                                  std::to_string(limits.maxPixels) + " read here; scale it down first");
    }
}

VipsPicture::~VipsPicture() = default;
VipsPicture::VipsPicture(VipsPicture&&) noexcept = default;
VipsPicture& VipsPicture::operator=(VipsPicture&&) noexcept = default;

VipsPicture::Size VipsPicture::pageSize(int page) const {
    // Page 0's size was found by the constructor; any other page needs its own header load,
    // checked against the limits.
    if (page == 0) return {pictureInfo.width, pictureInfo.height};
    const Format& format = formatOf(loader);
    LoadRequest request;
    request.page = page;
    const ImagePtr header = load(loader, fileName, format, request);
    Size size{vips_image_get_width(header.get()), vips_image_get_page_height(header.get())};
    checkLimits(size.width, size.height);
    if (orientationTag >= 5) std::swap(size.width, size.height);
    return size;
}

// A JPEG doubles its shrink while the shrunk long side stays at least longSide, up to 8: 4000 with
// longSide 1024 gives 2, since 4 would leave 1000. A scalable page is scaled to exactly longSide,
// 800 to 256 giving 0.32; other scaling loaders only scale down; the rest load at full size.
LoadScale VipsPicture::scaleFor(Size page, int longSide) const {
    const int ownLongSide = std::max(page.width, page.height);
    LoadScale scale;
    if (pictureInfo.scalable) {
        scale.scale = static_cast<double>(longSide) / ownLongSide;
    } else if (shrinksOnLoad) {
        while (scale.shrink < 8 && ownLongSide / (scale.shrink * 2) >= longSide) scale.shrink *= 2;
    } else if (scalesOnLoad && ownLongSide > longSide) {
        scale.scale = static_cast<double>(longSide) / ownLongSide;
    }
    return scale;
}

std::unique_ptr<RowSource> VipsPicture::rows(int first, int count, LoadScale scale, bool negate) const {
    const Format& format = formatOf(loader);
    ImagePtr image = load(loader, fileName, format, {first, count, scale});
    // Taken from the image as loaded, before toEightBits replaces it.
    const int pageHeight = vips_image_get_page_height(image.get());
    image = toEightBits(std::move(image), fileName, format.name);
    return std::make_unique<VipsRows>(std::move(image), pageHeight, negate, fileName, format.name);
}

void VipsPicture::forEachColourRow(int page,
                                   const std::function<void(int y, std::span<const std::uint8_t> rgb)>& take) const {
    const Format& format = formatOf(loader);
    LoadRequest request;
    request.page = page;
    // One page at full size, with neither shrink nor scale, so the colours keep the stored grid of
    // pixels.
    ImagePtr image = toEightBits(load(loader, fileName, format, request), fileName, format.name);
    const int width = vips_image_get_width(image.get());
    const int height = vips_image_get_page_height(image.get());
    checkLimits(width, height);
    const int bands = vips_image_get_bands(image.get());
    // One or two bands mean grey, with or without alpha: the grey is copied into R, G and B, and
    // alpha, the last band, is never read.
    const bool grey = bands <= 2;
    const RegionPtr region(vips_region_new(image.get()));
    std::vector<std::uint8_t> rgb(3 * static_cast<std::size_t>(width));
    // take gets rows in order from y 0, and rgb is reused for every row, so take must copy what it
    // keeps.
    for (int top = 0; top < height; top += stripHeight) {
        VipsRect strip{0, top, width, std::min(stripHeight, height - top)};
        if (vips_region_prepare(region.get(), &strip) != 0) {
            throw PictureError(Failure::Damaged, damaged(fileName, format.name, takeVipsError()));
        }
        const VipsRegion& decoded = *region;
        for (int y = top; y < top + strip.height; ++y) {
            // The strip spans the whole width, so a row starts at its left edge.
            const auto* pixels = reinterpret_cast<const std::uint8_t*>(decoded.data) +
                                 static_cast<std::size_t>(y - decoded.valid.top) * static_cast<std::size_t>(decoded.bpl);
            for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
                const std::uint8_t* pixel = pixels + x * static_cast<std::size_t>(bands);
                for (std::size_t c = 0; c < 3; ++c) rgb[3 * x + c] = grey ? pixel[0] : pixel[c];
            }
            take(y, rgb);
        }
    }
}

}  // namespace quorvel::pictures
