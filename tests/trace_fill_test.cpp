// The trace raster in scan order for rasters of any size: pixel n = y * width
// + x shows dot (n / 8) mod count, so a run of 8 that a row ends early goes on
// at the start of the next row.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include <vellumar/bmp.h>
#include "test_support.h"
#include "trace.h"

namespace {

using vellumar::BMP;
using vellumar::Pixel;
using namespace quorvel::testing;

struct Raster {
    int width;
    int height;
    std::int32_t count;
};

TEST(TraceFill, RunsOfEightCarryOnAcrossRowsOfAnyWidth) {
    // Widths below, above and at multiples of 8; dot counts that do and do
    // not divide the runs of a row.
    const Raster rasters[] = {{13, 5, 3}, {8, 4, 5}, {1, 20, 2}, {3, 11, 4}, {20, 1, 1}, {1024, 3, 7}};
    auto dots = std::make_unique<quorvel::DotList>();
    for (std::size_t k = 0; k < 8; ++k) {
        (*dots)[k] = quorvel::Dot{static_cast<std::int32_t>(10 + k), static_cast<std::int32_t>(300 + 7 * k)};
    }
    for (const Raster& raster : rasters) {
        SCOPED_TRACE(std::to_string(raster.width) + " x " + std::to_string(raster.height) + ", " +
                     std::to_string(raster.count) + " dots");
        BMP output;
        ASSERT_TRUE(output.resize(raster.width, raster.height));
        quorvel::fillTraceRaster(output, *dots, raster.count);
        for (int y = 0; y < raster.height; ++y) {
            for (int x = 0; x < raster.width; ++x) {
                const int n = y * raster.width + x;
                const quorvel::Dot& dot = (*dots)[static_cast<std::size_t>(n / 8 % raster.count)];
                const Pixel expected = rgb(static_cast<std::uint8_t>(dot.x & 0xFF),
                                           static_cast<std::uint8_t>(255 - (dot.y & 0xFF)), 0);
                ASSERT_EQ(output.pixelAt(x, y), expected) << "pixel " << x << ", " << y;
            }
        }
    }
}

}  // namespace
