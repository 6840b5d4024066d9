// quorvel then quorvel-scope, through the built executables: the screen lights
// exactly the input's dark pixels (coordinates modulo 256), nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <vellumar/bmp.h>
#include "test_support.h"
#include "tool_runner.h"

namespace {

using quorvel::testing::black;
using quorvel::testing::runTool;
using quorvel::testing::ScratchDir;
using vellumar::BMP;

struct RoundTripCase {
    const char* name;
    int width;
    int height;
    int darkPixels;
    std::uint32_t seed;
};

// A 1-bit picture with darkPixels distinct dark pixels at random places; returns
// their positions modulo 256, as the beam sees them.
std::set<std::pair<int, int>> drawRandomInput(const RoundTripCase& c, const std::string& fileName) {
    std::vector<int> positions(static_cast<std::size_t>(c.width) * c.height);
    std::iota(positions.begin(), positions.end(), 0);
    std::mt19937 random(c.seed);
    std::shuffle(positions.begin(), positions.end(), random);

    BMP input;
    EXPECT_TRUE(input.resize(c.width, c.height));
    EXPECT_TRUE(input.changeBitDepth(1));
    std::set<std::pair<int, int>> beamPositions;
    for (int i = 0; i < c.darkPixels; ++i) {
        const int x = positions[i] % c.width;
        const int y = positions[i] / c.width;
        input.pixelAt(x, y) = black;
        beamPositions.emplace(x % 256, y % 256);
    }
    EXPECT_TRUE(input.save(fileName.c_str()));
    return beamPositions;
}

// Converts and displays the input; the view, or a failure when either tool failed.
void convertAndView(const ScratchDir& dir, BMP& view) {
    const auto traced = runTool(QUORVEL_PATH, {dir / "input.bmp", dir / "raster.bmp"}, dir.path());
    ASSERT_EQ(traced.status, 0) << traced.out.substr(0, 2000);
    const auto shown = runTool(QUORVEL_SCOPE_PATH, {dir / "raster.bmp", dir / "view.bmp"}, dir.path());
    ASSERT_EQ(shown.status, 0) << shown.err;
    ASSERT_EQ(shown.err, "");  // a quorvel raster is always 1024 x 768
    ASSERT_TRUE(view.load((dir / "view.bmp").c_str()));
    ASSERT_EQ(view.getWidth(), 256);
    ASSERT_EQ(view.getHeight(), 256);
}

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTrip, ScreenLightsExactlyTheDarkPixels) {
    ScratchDir dir;
    const auto expected = drawRandomInput(GetParam(), (dir / "input.bmp").string());
    BMP view;
    ASSERT_NO_FATAL_FAILURE(convertAndView(dir, view));

    int wronglyLit = 0;
    int wronglyDark = 0;
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const bool lit = view.pixelAt(x, y) != black;
            const bool dark = expected.count({x, y}) > 0;
            if (lit && !dark && ++wronglyLit <= 5) ADD_FAILURE() << "lit but not dark: " << x << "," << y;
            if (!lit && dark && ++wronglyDark <= 5) ADD_FAILURE() << "dark but not lit: " << x << "," << y;
        }
    }
    EXPECT_EQ(wronglyLit, 0);
    EXPECT_EQ(wronglyDark, 0);
}

// 256 x 256 inputs from a single dot to every pixel dark, and larger inputs
// whose coordinates wrap onto the same beam positions.
INSTANTIATE_TEST_SUITE_P(
    RandomInputs, RoundTrip,
    ::testing::Values(RoundTripCase{"OneDot", 256, 256, 1, 1}, RoundTripCase{"TwoDots", 256, 256, 2, 2},
                      RoundTripCase{"FiveDots", 256, 256, 5, 3}, RoundTripCase{"Sparse", 256, 256, 1000, 4},
                      RoundTripCase{"Half", 256, 256, 32768, 5}, RoundTripCase{"AllButOne", 256, 256, 65535, 6},
                      RoundTripCase{"AllDark", 256, 256, 65536, 7},
                      RoundTripCase{"Wrapping300x200", 300, 200, 2000, 8},
                      RoundTripCase{"Wrapping512x512", 512, 512, 65536, 9},
                      RoundTripCase{"Wide700x100", 700, 100, 5000, 10}),
    [](const auto& info) { return std::string(info.param.name); });

// 65,536 dots fill rows 0 to 511 once; rows 512 to 767 trace dots 0 to 32,767,
// the input's top half, a second time, so the top half glows brighter.
TEST(RoundTripDwell, FullInputGlowsBrighterWhereTheWalkRepeats) {
    ScratchDir dir;
    drawRandomInput(RoundTripCase{"AllDark", 256, 256, 65536, 7}, (dir / "input.bmp").string());
    BMP view;
    ASSERT_NO_FATAL_FAILURE(convertAndView(dir, view));

    const std::uint8_t twice = view.pixelAt(0, 0).green;
    const std::uint8_t once = view.pixelAt(0, 128).green;
    EXPECT_GT(twice, once);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            ASSERT_EQ(view.pixelAt(x, y).green, y < 128 ? twice : once) << x << "," << y;
        }
    }
}

}  // namespace
