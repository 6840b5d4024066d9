// Pictures for the tests of quorvel-prepare, drawn in memory and written as
// PNG, JPEG or GIF files through libvips.
#pragma once

#include <vips/vips.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorvel::testing {

// Interleaved 8-bit pixels of 1 to 4 bands (grey, grey and alpha, RGB, RGBA),
// row by row from the top; several frames stand one below the other.
struct Raster {
    int width = 0;
    int height = 0;
    int bands = 3;
    std::vector<std::uint8_t> pixels;

    Raster(int width_, int height_, int bands_, std::uint8_t fill = 255)
        : width(width_), height(height_), bands(bands_),
          pixels(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) *
                     static_cast<std::size_t>(bands_),
                 fill) {}

    std::uint8_t* at(int x, int y) {
        return pixels.data() +
               (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) *
                   static_cast<std::size_t>(bands);
    }
    // Every pixel whose centre `inside` takes gets the colour.
    void paint(const std::function<bool(double x, double y)>& inside, std::vector<std::uint8_t> colour) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (!inside(x + 0.5, y + 0.5)) continue;
                for (int band = 0; band < bands; ++band) at(x, y)[band] = colour[static_cast<std::size_t>(band)];
            }
        }
    }
};

struct SaveExtras {
    int orientation = 0;      // an EXIF orientation tag, 0 for none
    int pageHeight = 0;       // frames of this height, for an animation
    std::vector<int> delays;  // milliseconds, one a frame
};

// Writes the raster; the saver and its options come from the name, as
// "picture.jpg[Q=95]".
inline void writePicture(const Raster& raster, const std::string& name, const SaveExtras& extras = {}) {
    static const bool started = VIPS_INIT("quorvel-tests") == 0;
    if (!started) throw std::runtime_error("libvips does not start");
    VipsImage* image = vips_image_new_from_memory_copy(raster.pixels.data(), raster.pixels.size(), raster.width,
                                                       raster.height, raster.bands, VIPS_FORMAT_UCHAR);
    if (image == nullptr) throw std::runtime_error(vips_error_buffer());
    image->Type = raster.bands <= 2 ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB;
    if (extras.orientation != 0) vips_image_set_int(image, VIPS_META_ORIENTATION, extras.orientation);
    if (extras.pageHeight != 0) vips_image_set_int(image, VIPS_META_PAGE_HEIGHT, extras.pageHeight);
    if (!extras.delays.empty()) {
        vips_image_set_array_int(image, "delay", extras.delays.data(), static_cast<int>(extras.delays.size()));
    }
    const int failed = vips_image_write_to_file(image, name.c_str(), nullptr);
    g_object_unref(image);
    if (failed != 0) throw std::runtime_error(std::string("cannot write ") + name + ": " + vips_error_buffer());
}

}  // namespace quorvel::testing
