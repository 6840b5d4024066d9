// The display simulator: beam positions from raster pixels, brightness from
// dwell time, and the quorvel-scope command line.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include <vellumar/bmp.h>
#include "beam.h"
#include "scope.h"
#include "test_support.h"
#include "tool_runner.h"

namespace {

using quorvel::scope::brightness;
using quorvel::scope::DwellMap;
using quorvel::scope::dimmestLit;
using quorvel::scope::screenSize;
using quorvel::testing::black;
using quorvel::testing::Bytes;
using quorvel::testing::readFileBytes;
using quorvel::testing::runTool;
using quorvel::testing::ScratchDir;
using vellumar::BMP;
using vellumar::Pixel;

// The raster pixel that steers the beam to (x, y).
Pixel beamAt(int x, int y) {
    return Pixel{0, static_cast<std::uint8_t>(255 - y), static_cast<std::uint8_t>(x), 0};
}

std::uint32_t& dwellAt(DwellMap& dwell, int x, int y) { return dwell[static_cast<std::size_t>(y) * screenSize + x]; }

TEST(ScopeDwell, CountsRasterPixelsPerBeamPosition) {
    BMP raster;
    ASSERT_TRUE(raster.resize(4, 3));
    // 5 pixels at (0, 0), 6 at (7, 200), 1 at (255, 255): x and y differ, so a
    // swapped or uninverted axis lands elsewhere.
    int placed = 0;
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x, ++placed) {
            raster.pixelAt(x, y) = placed < 5 ? beamAt(0, 0) : placed < 11 ? beamAt(7, 200) : beamAt(255, 255);
        }
    }
    raster.pixelAt(1, 1).blue = 255;  // the preview channel does not steer the beam

    DwellMap dwell = quorvel::scope::measureDwell(raster);
    ASSERT_EQ(dwell.size(), 256u * 256u);
    EXPECT_EQ(dwellAt(dwell, 0, 0), 5u);
    EXPECT_EQ(dwellAt(dwell, 7, 200), 6u);
    EXPECT_EQ(dwellAt(dwell, 255, 255), 1u);
    EXPECT_EQ(std::accumulate(dwell.begin(), dwell.end(), std::uint64_t{0}), 12u);
}

TEST(ScopeBrightness, UnlitIsBlackLitRisesWithDwellToFull) {
    EXPECT_EQ(brightness(0, 0), 0);
    EXPECT_EQ(brightness(0, 1000), 0);
    int previous = 0;
    for (std::uint32_t dwell = 1; dwell <= 1000; ++dwell) {
        const int level = brightness(dwell, 1000);
        ASSERT_GE(level, dimmestLit) << dwell;
        ASSERT_GE(level, previous) << dwell;
        previous = level;
    }
    EXPECT_EQ(brightness(1000, 1000), 255);
    EXPECT_LT(brightness(1, 1000), brightness(1000, 1000) / 2);
    // Dwell counts of a huge raster must not overflow the scaling.
    EXPECT_EQ(brightness(4'000'000'000u, 4'000'000'000u), 255);
    EXPECT_GT(brightness(3'000'000'000u, 4'000'000'000u), brightness(1'000'000'000u, 4'000'000'000u));
}

TEST(ScopeScreen, BlackFieldWithLitPositionsBrighterWhereTheBeamRestsLonger) {
    DwellMap dwell(256 * 256, 0);
    dwellAt(dwell, 3, 250) = 8;
    dwellAt(dwell, 200, 0) = 16;
    BMP view;
    ASSERT_TRUE(view.changeBitDepth(8));  // whatever the view held before, the screen is 24-bit
    quorvel::scope::drawScreen(dwell, view);

    ASSERT_EQ(view.getWidth(), 256);
    ASSERT_EQ(view.getHeight(), 256);
    EXPECT_EQ(view.getBitDepth(), 24);
    const Pixel shorter = view.pixelAt(3, 250);
    const Pixel longer = view.pixelAt(200, 0);
    EXPECT_GE(shorter.green, dimmestLit);
    EXPECT_GT(longer.green, shorter.green);
    EXPECT_GT(shorter.green, shorter.red);  // phosphor green
    int lit = 0;
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) lit += view.pixelAt(x, y) == black ? 0 : 1;
    }
    EXPECT_EQ(lit, 2);
}

TEST(ScopeScreen, NothingToShowGivesAnAllBlackScreen) {
    BMP view;
    quorvel::scope::drawScreen(DwellMap(256 * 256, 0), view);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) ASSERT_EQ(view.pixelAt(x, y), black) << x << "," << y;
    }
}

TEST(ScopeBeam, TimeSpreadAlongAMoveSoFastMovesAreFaint) {
    quorvel::scope::Exposure exposure(64);
    exposure.rest({5.5, 5.5}, 10);
    exposure.sweep({0.5, 20.5}, {40.5, 20.5}, 1);  // 40 pixels in one unit of time
    EXPECT_DOUBLE_EQ(exposure.at(5, 5), 10);
    double alongTheMove = 0;
    for (int x = 0; x < 64; ++x) {
        if (x <= 40) {
            EXPECT_GT(exposure.at(x, 20), 0) << x;
        }
        EXPECT_LT(exposure.at(x, 20), 0.1) << x;
        alongTheMove += exposure.at(x, 20);
    }
    EXPECT_NEAR(alongTheMove, 1, 1e-9);
    exposure.sweep({60.5, 60.5}, {80.5, 60.5}, 1);  // half of it off the screen, and lost

    BMP view;
    quorvel::scope::drawExposure(exposure, view);
    ASSERT_EQ(view.getWidth(), 64);
    EXPECT_EQ(view.pixelAt(5, 5).green, 255);
    EXPECT_GT(view.pixelAt(20, 20).green, 0);
    EXPECT_LT(view.pixelAt(20, 20).green, 255 / 4);
    EXPECT_EQ(view.pixelAt(5, 30), black);
}

TEST(ScopeBeam, RasterBlankingRestsAtTheLowerLeftSpotThenJumpsToTheLine) {
    BMP raster;
    ASSERT_TRUE(raster.resize(1024, 768));
    for (int y = 0; y < 768; ++y) {
        for (int x = 0; x < 1024; ++x) raster.pixelAt(x, y) = beamAt(100, 50);
    }
    quorvel::scope::Exposure exposure(screenSize);
    quorvel::scope::exposeRaster(raster, exposure);
    // 320 blanked clocks a line and 38 blanked lines; 1024 shown clocks on
    // each of 768 lines, the first of each a move away from the spot.
    EXPECT_NEAR(exposure.at(0, 255), 320.0 * 768 + 38.0 * 1344, 768 * 2);
    EXPECT_NEAR(exposure.at(100, 50), 1023.0 * 768, 768 * 2);
    const double midway = exposure.at(50, 152);
    EXPECT_GT(midway, 0);
    EXPECT_LT(midway, 768 * 0.05);
    EXPECT_EQ(exposure.at(200, 200), 0);
}

TEST(ScopeSound, RepeatPeriodIsTheFewestSamplesAfterWhichBothChannelsRepeat) {
    struct Case {
        std::vector<float> interleaved;
        std::size_t period;
    };
    const std::vector<Case> cases{
        {{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}, 3},
        {{0.1f, 0.2f, 0.3f, 0.4f, 0.1f, 0.2f, 0.3f, 0.4f, 0.1f, 0.2f}, 2},  // a part of a frame at the end
        {{0.1f, 0.2f, 0.1f, 0.9f, 0.1f, 0.2f, 0.1f, 0.9f}, 2},
        {{0.1f, 0.2f, 0.1f, 0.9f, 0.1f, 0.2f, 0.1f, 0.8f}, 4},  // the right channel breaks it
        {{0.5f, 0.5f}, 1},
        {{0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(quorvel::scope::repeatPeriod(c.interleaved), c.period) << c.interleaved.size();
}

// Through the built executable.

struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;
};

class ScopeUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(ScopeUsage, WrongCommandLinePrintsUsageAndTouchesNothing) {
    ScratchDir dir;
    // A raster the scope can read, so that a run that went ahead anyway would
    // write b.bmp from it.
    BMP raster;
    ASSERT_TRUE(raster.resize(1024, 768));
    ASSERT_TRUE(raster.save((dir / "a.bmp").c_str()));
    const Bytes rasterBytes = readFileBytes(dir / "a.bmp");

    const auto run = runTool(QUORVEL_SCOPE_PATH, GetParam().arguments, dir.path());
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("Usage: quorvel-scope raster.bmp view.bmp"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(readFileBytes(dir / "a.bmp"), rasterBytes);
    EXPECT_FALSE(std::filesystem::exists(dir / "b.bmp"));
    EXPECT_FALSE(std::filesystem::exists(dir / "c.bmp"));
}

INSTANTIATE_TEST_SUITE_P(Counts, ScopeUsage,
                         ::testing::Values(UsageCase{"None", {}}, UsageCase{"One", {"a.bmp"}},
                                           UsageCase{"Three", {"a.bmp", "b.bmp", "c.bmp"}}),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(
    Exposure, ScopeUsage,
    ::testing::Values(UsageCase{"WithoutBeam", {"--exposure", "1", "a.bmp", "b.bmp"}},
                      UsageCase{"None", {"--beam", "--exposure=0", "a.bmp", "b.bmp"}},
                      UsageCase{"NotANumber", {"--beam", "--exposure", "long", "a.bmp", "b.bmp"}},
                      UsageCase{"WithoutValue", {"--beam", "a.bmp", "b.bmp", "--exposure"}},
                      UsageCase{"OfARaster", {"--beam", "--exposure", "all", "a.bmp", "b.bmp"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScopeCommand, HelpGoesToStandardOutputWithSuccess) {
    ScratchDir dir;
    const auto run = runTool(QUORVEL_SCOPE_PATH, {"--help"}, dir.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("Usage: quorvel-scope"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
}

TEST(ScopeCommand, UnreadableRasterFailsWithoutWritingAView) {
    ScratchDir dir;
    const auto run = runTool(QUORVEL_SCOPE_PATH, {dir / "missing.bmp", dir / "view.bmp"}, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot read the raster"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "view.bmp"));
}

TEST(ScopeCommand, UnwritableViewFails) {
    ScratchDir dir;
    BMP raster;
    ASSERT_TRUE(raster.resize(1024, 768));
    ASSERT_TRUE(raster.save((dir / "raster.bmp").c_str()));
    const auto run = runTool(QUORVEL_SCOPE_PATH, {dir / "raster.bmp", dir / "no-such-dir" / "view.bmp"}, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot write the view"), std::string::npos) << run.err;
}

TEST(ScopeCommand, AViewThatIsTheRasterIsRefusedAndTheRasterKept) {
    ScratchDir dir;
    BMP raster;
    ASSERT_TRUE(raster.resize(1024, 768));
    raster.pixelAt(5, 5) = beamAt(10, 20);
    ASSERT_TRUE(raster.save((dir / "raster.bmp").c_str()));
    const Bytes rasterBytes = readFileBytes(dir / "raster.bmp");
    std::filesystem::create_symlink("raster.bmp", dir / "link.bmp");

    // Relative names are taken in the scratch folder, where the program runs.
    for (const std::string view : {"raster.bmp", "./raster.bmp", "link.bmp"}) {
        SCOPED_TRACE(view);
        const auto run = runTool(QUORVEL_SCOPE_PATH, {"raster.bmp", view}, dir.path());
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "quorvel-scope: the view " + view +
                               " is the input's own file, which is never overwritten; nothing written\n");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(readFileBytes(dir / "raster.bmp"), rasterBytes);
        EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.bmp"));
    }
}

struct RasterSizeCase {
    int width;
    int height;
    bool warns;
};

class ScopeRasterSize : public ::testing::TestWithParam<RasterSizeCase> {};

TEST_P(ScopeRasterSize, DrawsAnySizeAndWarnsUnlessItIsATraceRaster) {
    const auto [width, height, warns] = GetParam();
    ScratchDir dir;
    BMP raster;
    ASSERT_TRUE(raster.resize(width, height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) raster.pixelAt(x, y) = x < width / 2 ? beamAt(10, 20) : beamAt(240, 5);
    }
    ASSERT_TRUE(raster.save((dir / "raster.bmp").c_str()));

    const auto run = runTool(QUORVEL_SCOPE_PATH, {dir / "raster.bmp", dir / "view.bmp"}, dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    if (warns) {
        EXPECT_NE(run.err.find("warning"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(size), std::string::npos) << run.err;
    } else {
        EXPECT_EQ(run.err, "");
    }

    BMP view;
    ASSERT_TRUE(view.load((dir / "view.bmp").c_str()));
    ASSERT_EQ(view.getWidth(), 256);
    ASSERT_EQ(view.getHeight(), 256);
    EXPECT_NE(view.pixelAt(10, 20), black);
    EXPECT_NE(view.pixelAt(240, 5), black);
    EXPECT_EQ(view.pixelAt(20, 10), black);
    EXPECT_EQ(view.pixelAt(0, 0), black);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScopeRasterSize,
                         ::testing::Values(RasterSizeCase{1024, 768, false}, RasterSizeCase{6, 3, true},
                                           RasterSizeCase{1024, 767, true}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
