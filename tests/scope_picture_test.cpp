// quorvel-scope on a raster saved as another kind of picture than BMP: read
// through libvips at its own size and in its own colours, so that a PNG
// raster draws the same screen as the BMP it came from.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include <vellumar/bmp.h>
#include "picture_files.h"
#include "test_support.h"
#include "tool_runner.h"

namespace {

namespace fs = std::filesystem;
using quorvel::testing::Raster;
using quorvel::testing::runTool;
using quorvel::testing::ScratchDir;

TEST(ScopePicture, APngRasterDrawsTheScreenOfTheSameBmp) {
    ScratchDir dir;
    // A small raster whose red and green walk a diagonal and a ring of places.
    Raster raster(64, 48, 3);
    vellumar::BMP bmp;
    ASSERT_TRUE(bmp.resize(64, 48));
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            const auto red = static_cast<std::uint8_t>((x * 4 + y) % 256);
            const auto green = static_cast<std::uint8_t>((255 - y * 5 + x) % 256);
            std::uint8_t* pixel = raster.at(x, y);
            pixel[0] = red;
            pixel[1] = green;
            pixel[2] = 77;
            bmp.pixelAt(x, y) = {77, green, red, 0};
        }
    }
    quorvel::testing::writePicture(raster, (dir / "raster.png").string());
    ASSERT_TRUE(bmp.save((dir / "raster.bmp").c_str()));

    for (const char* beam : {"", "--beam"}) {
        SCOPED_TRACE(beam);
        std::vector<std::string> fromPng{"raster.png", "png-view.bmp"};
        std::vector<std::string> fromBmp{"raster.bmp", "bmp-view.bmp"};
        if (*beam != '\0') {
            fromPng.insert(fromPng.begin(), beam);
            fromBmp.insert(fromBmp.begin(), beam);
        }
        const auto png = runTool(QUORVEL_SCOPE_PATH, fromPng, dir.path());
        const auto bmpRun = runTool(QUORVEL_SCOPE_PATH, fromBmp, dir.path());
        ASSERT_EQ(png.status, 0) << png.err;
        ASSERT_EQ(bmpRun.status, 0) << bmpRun.err;
        EXPECT_EQ(png.err.substr(png.err.find(" is ")), bmpRun.err.substr(bmpRun.err.find(" is ")));
        EXPECT_EQ(quorvel::testing::readFileBytes(dir / "png-view.bmp"),
                  quorvel::testing::readFileBytes(dir / "bmp-view.bmp"));
    }
}

}  // namespace
