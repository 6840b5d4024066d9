// The display simulator: beam positions from raster pixels, brightness from
// dwell time, and the quorvel-scope command line.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <thread>
#include <limits>
#include <utility>
#include <filesystem>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include <vellumar/bmp.h>
#include "beam.h"
#include "scope.h"
#include "test_support.h"
#include "tool_runner.h"
#include "bmp_builder.h"
#include "hostile.h"
#ifdef QUORVEL_SCOPE_READS_SOUND
#include <sndfile.h>
#include "sound_file.h"
#include "sound_reader.h"
#endif

namespace {

using quorvel::scope::brightness;
using quorvel::scope::DwellMap;
using quorvel::scope::dimmestLit;
using quorvel::scope::screenSize;
using quorvel::testing::black;
using quorvel::testing::ByteWriter;
using quorvel::testing::Bytes;
using quorvel::testing::readFileBytes;
using quorvel::testing::runTool;
using quorvel::testing::ScratchDir;
using vellumar::BMP;
using vellumar::Pixel;

// The raster pixel that steers the beam to (x, y).
Pixel beamAt(int x, int y) {
    // Blue stays zero and does not steer the beam; red gives x directly, and green gives y
    // inverted, so a larger y means a smaller green. For example, beamAt(7, 200) has green 55 and
    // red 7.
    return Pixel{0, static_cast<std::uint8_t>(255 - y), static_cast<std::uint8_t>(x), 0};
}

// The dwell map is row-major with screenSize entries per row, so (x, y) sits at y * screenSize +
// x. The reference lets tests both read and plant counts.
std::uint32_t& dwellAt(DwellMap& dwell, int x, int y) { return dwell[static_cast<std::size_t>(y) * screenSize + x]; }

// measureDwell counts the raster pixels that steer to each beam position, and this test checks
// those counts.
TEST(ScopeDwell, CountsRasterPixelsPerBeamPosition) {
    BMP raster;
    ASSERT_TRUE(raster.resize(4, 3));
    // 5 pixels at (0, 0), 6 at (7, 200), 1 at (255, 255): x and y differ, so a
    // swapped or uninverted axis lands elsewhere.
    int placed = 0;
    // The placed counter numbers the 4 x 3 pixels 0 to 11 in row order. Pixels 0 to 4 go to (0,
    // 0), pixels 5 to 10 go to (7, 200), and pixel 11 goes to (255, 255).
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x, ++placed) {
            raster.pixelAt(x, y) = placed < 5 ? beamAt(0, 0) : placed < 11 ? beamAt(7, 200) : beamAt(255, 255);
        }
    }
    // (1, 1) is pixel 5, one of the (7, 200) pixels, so its count of 6 proves that blue is
    // ignored.
    raster.pixelAt(1, 1).blue = 255;  // the preview channel does not steer the beam

    DwellMap dwell = quorvel::scope::measureDwell(raster);
    ASSERT_EQ(dwell.size(), 256u * 256u);
    EXPECT_EQ(dwellAt(dwell, 0, 0), 5u);
    EXPECT_EQ(dwellAt(dwell, 7, 200), 6u);
    EXPECT_EQ(dwellAt(dwell, 255, 255), 1u);
    // The sum over the whole map must equal the 12 raster pixels. It is summed in 64 bits, and it
    // shows that no pixel was dropped or counted twice.
    EXPECT_EQ(std::accumulate(dwell.begin(), dwell.end(), std::uint64_t{0}), 12u);
}

// brightness(dwell, most) maps a position's dwell against the largest dwell to a level from 0 to
// 255.
TEST(ScopeBrightness, UnlitIsBlackLitRisesWithDwellToFull) {
    // Zero dwell is black whatever the largest dwell is, including when the largest is also zero.
    EXPECT_EQ(brightness(0, 0), 0);
    EXPECT_EQ(brightness(0, 1000), 0);
    int previous = 0;
    // From dwell 1 upward, every level is at least dimmestLit and never falls as dwell grows, so
    // even one pixel's worth of dwell stays visible.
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

// drawScreen turns a dwell map into a 256 x 256, 24-bit view. Here two positions are lit with
// dwells 8 and 16, and every other position must stay black.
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

// With every dwell at zero, the largest dwell is also zero, and each pixel must still come out
// black rather than fail on that zero.
TEST(ScopeScreen, NothingToShowGivesAnAllBlackScreen) {
    BMP view;
    quorvel::scope::drawScreen(DwellMap(256 * 256, 0), view);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) ASSERT_EQ(view.pixelAt(x, y), black) << x << "," << y;
    }
}

// An Exposure holds a square of accumulated beam time. rest puts time at one place, and sweep
// spreads a move's time along its path.
TEST(ScopeBeam, TimeSpreadAlongAMoveSoFastMovesAreFaint) {
    quorvel::scope::Exposure exposure(64);
    exposure.rest({5.5, 5.5}, 10);
    // The move covers 40 pixels in one unit of time, so each of the 41 pixels from x 0 to 40 gets
    // about 1/40. That is above zero but below 0.1, and together they sum to the move's full time
    // of 1.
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
    // Only the part of this move inside the 64 columns is added, so time that falls off the screen
    // wraps nowhere and lands nowhere.
    exposure.sweep({60.5, 60.5}, {80.5, 60.5}, 1);  // half of it off the screen, and lost

    BMP view;
    // drawExposure scales to the brightest place, here the rest of 10 at (5, 5), which becomes
    // 255. Along the fast move, about 0.025 of that maximum stays below a quarter of full green.
    quorvel::scope::drawExposure(exposure, view);
    ASSERT_EQ(view.getWidth(), 64);
    EXPECT_EQ(view.pixelAt(5, 5).green, 255);
    EXPECT_GT(view.pixelAt(20, 20).green, 0);
    EXPECT_LT(view.pixelAt(20, 20).green, 255 / 4);
    EXPECT_EQ(view.pixelAt(5, 30), black);
}

// A move far past the screen, or to a place that is not a number, costs no
// more than one across it: only its part on the screen is split, with its
// share of the time.
TEST(ScopeBeam, OnlyAMovesPartOnTheScreenIsTraced) {
    // The move is 2e8 pixels long with time 1, so the 256 columns on the screen share 256 / 2e8 of
    // that time. Both end columns get some, which shows that the clipping keeps the whole visible
    // span.
    quorvel::scope::Exposure exposure(256);
    exposure.sweep({-1e8, 10.5}, {1e8, 10.5}, 1);
    double onTheRow = 0;
    for (int x = 0; x < 256; ++x) onTheRow += exposure.at(x, 10);
    EXPECT_NEAR(onTheRow, 256 / 2e8, 1e-15);
    EXPECT_GT(exposure.at(0, 10), 0);
    EXPECT_GT(exposure.at(255, 10), 0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Three moves that must add nothing: one starting at NaN, one ending at infinity, and one
    // whose whole path lies left of column 0. None of them may trace, wrap or spread time over the
    // screen.
    for (const auto& [from, to] : {std::pair{quorvel::scope::BeamPlace{nan, 0}, quorvel::scope::BeamPlace{5, 5}},
                                   std::pair{quorvel::scope::BeamPlace{5, 5}, quorvel::scope::BeamPlace{inf, 5}},
                                   std::pair{quorvel::scope::BeamPlace{-5, -5}, quorvel::scope::BeamPlace{-1, 300}}}) {
        quorvel::scope::Exposure untouched(256);
        untouched.sweep(from, to, 1);
        double total = 0;
        for (int y = 0; y < 256; ++y) {
            for (int x = 0; x < 256; ++x) total += untouched.at(x, y);
        }
        EXPECT_EQ(total, 0);
    }
}

// exposeRaster plays a raster as a beam that rests at (0, 255) during blanking and jumps to each
// line's first pixel.
TEST(ScopeBeam, RasterBlankingRestsAtTheLowerLeftSpotThenJumpsToTheLine) {
    BMP raster;
    ASSERT_TRUE(raster.resize(1024, 768));
    // Every raster pixel steers to (100, 50), so apart from blanking and the jumps, all time rests
    // there.
    for (int y = 0; y < 768; ++y) {
        for (int x = 0; x < 1024; ++x) raster.pixelAt(x, y) = beamAt(100, 50);
    }
    quorvel::scope::Exposure exposure(screenSize);
    quorvel::scope::exposeRaster(raster, exposure);
    // 320 blanked clocks a line and 38 blanked lines; 1024 shown clocks on
    // each of 768 lines, the first of each a move away from the spot.
    EXPECT_NEAR(exposure.at(0, 255), 320.0 * 768 + 38.0 * 1344, 768 * 2);
    // Each line shows 1024 clocks, but one of them is spent moving from the spot, leaving 1023 *
    // 768 = 785,664 at (100, 50).
    EXPECT_NEAR(exposure.at(100, 50), 1023.0 * 768, 768 * 2);
    // (50, 152) lies midway on the jump from (0, 255) to (100, 50). Each jump passes it quickly,
    // so even 768 passes add up to less than 768 * 0.05.
    const double midway = exposure.at(50, 152);
    EXPECT_GT(midway, 0);
    EXPECT_LT(midway, 768 * 0.05);
    EXPECT_EQ(exposure.at(200, 200), 0);
}

// repeatPeriod takes interleaved left and right samples and counts in pairs, not in single floats.
TEST(ScopeSound, RepeatPeriodIsTheFewestSamplesAfterWhichBothChannelsRepeat) {
    struct Case {
        std::vector<float> interleaved;
        std::size_t period;
    };
    // Case one has 6 pairs, three of them repeated, giving 3. Case two has 5 pairs where the
    // trailing single pair matches the start, giving 2. In case four the last right sample, 0.8
    // instead of 0.9, breaks the period-2 match, so only the whole length, 4, is left. A single
    // pair, or one pair repeated, gives 1.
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

// Each wrong command line must end with status 2 and the usage text on standard error, leave the
// raster unchanged, and create neither named output.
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
// Every --exposure misuse is refused as a usage error: without --beam, with zero, with a
// non-number, with no value, or with all for a raster. The hostile sound case accepts --exposure
// all with a WAV input, so that last refusal depends on the input being a raster.
INSTANTIATE_TEST_SUITE_P(
    Exposure, ScopeUsage,
    ::testing::Values(UsageCase{"WithoutBeam", {"--exposure", "1", "a.bmp", "b.bmp"}},
                      UsageCase{"None", {"--beam", "--exposure=0", "a.bmp", "b.bmp"}},
                      UsageCase{"NotANumber", {"--beam", "--exposure", "long", "a.bmp", "b.bmp"}},
                      UsageCase{"WithoutValue", {"--beam", "a.bmp", "b.bmp", "--exposure"}},
                      UsageCase{"OfARaster", {"--beam", "--exposure", "all", "a.bmp", "b.bmp"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Asked-for help is not an error. It goes to standard output with status 0, and standard error
// stays empty.
TEST(ScopeCommand, HelpGoesToStandardOutputWithSuccess) {
    ScratchDir dir;
    const auto run = runTool(QUORVEL_SCOPE_PATH, {"--help"}, dir.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("Usage: quorvel-scope"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
}

// A missing input gives status 1, and the message carries the system's own reason text.
TEST(ScopeCommand, UnreadableRasterFailsWithoutWritingAView) {
    ScratchDir dir;
    const auto run = runTool(QUORVEL_SCOPE_PATH, {"missing.bmp", "view.bmp"}, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "quorvel-scope: cannot read missing.bmp: No such file or directory\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "view.bmp"));
}

TEST(ScopeCommand, UnwritableViewFails) {
    ScratchDir dir;
    BMP raster;
    ASSERT_TRUE(raster.resize(1024, 768));
    ASSERT_TRUE(raster.save((dir / "raster.bmp").c_str()));
    // The view's folder does not exist, so only the write can fail, since the raster itself reads
    // fine.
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
    // The link names the raster through a relative target, so all three spellings below reach the
    // same file.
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

// The scope draws any raster size, but says nothing only for a 1024 x 768 trace raster. Any other
// size brings a warning that names the size.
TEST_P(ScopeRasterSize, DrawsAnySizeAndWarnsUnlessItIsATraceRaster) {
    const auto [width, height, warns] = GetParam();
    ScratchDir dir;
    BMP raster;
    ASSERT_TRUE(raster.resize(width, height));
    // The left half of the raster steers to (10, 20) and the right half to (240, 5). For width 6,
    // width / 2 is 3, so both halves are non-empty.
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
    // (20, 10) is (10, 20) with x and y swapped, so it must stay dark, or the axes have been
    // exchanged.
    EXPECT_EQ(view.pixelAt(20, 10), black);
    EXPECT_EQ(view.pixelAt(0, 0), black);
}

// A raster of 1024 x 767, only one row short, must already bring the warning.
INSTANTIATE_TEST_SUITE_P(Sizes, ScopeRasterSize,
                         ::testing::Values(RasterSizeCase{1024, 768, false}, RasterSizeCase{6, 3, true},
                                           RasterSizeCase{1024, 767, true}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

// Hostile inputs and faults, each ending in its line and status; a view
// that cannot be written leaves an earlier one as it was.
TEST(ScopeHostile, EachEndsInItsLineAndStatus) {
    namespace fs = std::filesystem;
    using namespace quorvel::testing;
    BMP trace;
    ASSERT_TRUE(trace.resize(1024, 768));
    for (int y = 0; y < 768; ++y) {
        // The trace raster's pixels sweep x in steps of 8 raster columns and y every 3 raster
        // rows, so the saved raster is a full 1024 x 768 picture with varied beam positions.
        for (int x = 0; x < 1024; ++x) trace.pixelAt(x, y) = beamAt((x / 8) % 256, y / 3);
    }
    const std::string earlier = "earlier view";
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string shell;  // a setup the run goes through /bin/sh for
        std::function<void(const fs::path&)> make;
        int status;
        std::string says;  // in standard error; empty when nothing is said there
        bool viewWritten;
    };
    // withRaster saves the trace as raster.bmp in the scratch folder. declaring writes the small
    // picture that test_support's declaringPicture builds for the given width and height.
    const auto withRaster = [&](const fs::path& folder) { ASSERT_TRUE(trace.save((folder / "raster.bmp").c_str())); };
    const auto declaring = [](std::int32_t width, std::int32_t height) {
        return [=](const fs::path& folder) { ASSERT_TRUE(writeFileBytes(folder / "raster.bmp", declaringPicture(width, height))); };
    };
    // The first two cases declare 268,435,456 and 16,777,216 pixels in a tiny file. They must be
    // refused within the memory limit checked below, with no view written.
    const std::vector<Case> cases{
        {"62 bytes declaring 1 x 268435456 pixels", {"raster.bmp", "view.bmp"}, "", declaring(1, 1 << 28), 1,
         "cannot read the raster raster.bmp", false},
        {"62 bytes declaring 4096 x 4096 pixels", {"raster.bmp", "view.bmp"}, "", declaring(4096, 4096), 1,
         "cannot read the raster raster.bmp", false},
        {"a folder as input", {"folder", "view.bmp"}, "", [](const fs::path& folder) { fs::create_directory(folder / "folder"); },
         1, "quorvel-scope: cannot read folder: it is a folder\n", false},
        {"a disk that fills", {"raster.bmp", "view.bmp"}, "ulimit -f 64; trap '' XFSZ;",
         [&](const fs::path& folder) {
             withRaster(folder);
             ASSERT_TRUE(writeFileText(folder / "view.bmp", earlier));
         },
         1, "quorvel-scope: cannot write the view view.bmp: File too large; write it where files so large are taken\n",
         false},
        {"a symbolic link as the view", {"raster.bmp", "link.bmp"}, "",
         [&](const fs::path& folder) {
             withRaster(folder);
             ASSERT_TRUE(writeFileText(folder / "view.bmp", earlier));
             fs::create_symlink("view.bmp", folder / "link.bmp");
         },
         0, "", true},
        {"-- before a name that begins with -", {"--", "-raster.bmp", "view.bmp"}, "",
         [&](const fs::path& folder) { ASSERT_TRUE(trace.save((folder / "-raster.bmp").c_str())); }, 0, "", true},
        {"standard output full", {"--help"}, "exec >/dev/full;", [](const fs::path&) {}, 1,
         "quorvel-scope: standard output could not be written", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        c.make(dir.path());
        const RunResult run = c.shell.empty() ? runTool(QUORVEL_SCOPE_PATH, c.arguments, dir.path())
                                              : runUnderShell(QUORVEL_SCOPE_PATH, c.shell, c.arguments, dir.path());
        EXPECT_EQ(run.status, c.status) << run.err;
        // Every case, hostile sizes included, must stay within the shared memory ceiling.
        EXPECT_LE(run.peakMemoryMiB, hostileMemoryLimitMiB);
        if (c.says.empty()) {
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        }
        // partialFiles lists half-written leftovers. None may remain, whether or not the write
        // succeeded.
        EXPECT_EQ(partialFiles(dir.path()), std::vector<std::string>{});
        // When the view was not to be written, an earlier view.bmp must still hold its text
        // unchanged, so a failed write cannot replace it.
        if (fs::exists(dir / "view.bmp") && !c.viewWritten) {
            EXPECT_EQ(readFileText(dir / "view.bmp"), earlier);
        }
        if (c.viewWritten) {
            BMP view;
            EXPECT_TRUE(view.load((dir / "view.bmp").c_str()));
            EXPECT_EQ(view.getWidth(), 256);
        }
    }
}

#ifdef QUORVEL_SCOPE_READS_SOUND
// Pairs that never repeat, as noise: many pages of an Ogg file.
std::vector<float> noise(std::size_t pairs) {
    // A linear congruential step. The top 24 bits divided by 2^24 lie in [0, 1), so each sample
    // lies in [-0.5, 0.5) and pairs do not repeat.
    std::vector<float> interleaved;
    std::uint32_t state = 12345;
    for (std::size_t n = 0; n < 2 * pairs; ++n) {
        state = state * 1664525u + 1013904223u;
        interleaved.push_back(static_cast<float>(state >> 8) / 16777216.0f - 0.5f);
    }
    return interleaved;
}

// Pairs on a circle of radius 0.5.
std::vector<float> circle(std::size_t pairs) {
    std::vector<float> interleaved;
    for (std::size_t n = 0; n < pairs; ++n) {
        // n % 100 makes the angle go round once every 100 pairs, and the points then repeat
        // exactly.
        const double angle = 2 * 3.141592653589793 * static_cast<double>(n % 100) / 100;
        interleaved.push_back(static_cast<float>(0.5 * std::cos(angle)));
        interleaved.push_back(static_cast<float>(0.5 * std::sin(angle)));
    }
    return interleaved;
}

// A 32-bit float WAV of the samples byte by byte, so that NaN, infinities
// and values far out of range go in as they are.
Bytes floatWav(const std::vector<float>& interleaved, std::uint16_t channels = 2) {
    ByteWriter wav;
    const auto dataBytes = static_cast<std::uint32_t>(interleaved.size() * 4);
    // The RIFF size counts everything after its own field: 36 header bytes plus the data.
    wav.append({'R', 'I', 'F', 'F'}).u32(36 + dataBytes).append({'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    // Format tag 3 is IEEE float. The byte rate and block size use 4 bytes per sample, so for 2
    // channels they come to 384,000 and 8.
    wav.u32(16).u16(3).u16(channels).u32(48000).u32(48000u * 4 * channels).u16(static_cast<std::uint16_t>(4 * channels)).u16(32);
    wav.append({'d', 'a', 't', 'a'}).u32(dataBytes);
    // bit_cast writes each float's exact bits, so NaN and infinities reach the file unaltered.
    for (const float value : interleaved) wav.u32(std::bit_cast<std::uint32_t>(value));
    return wav.bytes;
}

// The samples in a file of the format through libsndfile; false when this
// libsndfile does not write it.
bool writeSoundFile(const std::filesystem::path& path, int format, const std::vector<float>& interleaved) {
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 2;
    info.format = format;
    // sf_format_check rejects a format this libsndfile cannot write before any file is opened.
    if (!sf_format_check(&info)) return false;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) return false;
    const auto pairs = static_cast<sf_count_t>(interleaved.size() / 2);
    const bool written = sf_writef_float(file, interleaved.data(), pairs) == pairs;
    // The file is closed even after a short write. Both a short write and a failed close count as
    // failure.
    return sf_close(file) == 0 && written;
}

// A FLAC file whose header declares 2^36 - 1 sample pairs, the most it can
// say, while it holds `pairs`: its STREAMINFO's total, the low 36 bits of
// bytes 21 to 25, raised.
Bytes flacDeclaringTheMost(const std::filesystem::path& scratch, std::size_t pairs) {
    if (!writeSoundFile(scratch, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, circle(pairs))) return {};
    Bytes flac = readFileBytes(scratch);
    // Only the low 4 bits of byte 21 belong to the total, so they are set while its upper bits are
    // kept. Bytes 22 to 25 supply the other 32 bits, giving 68,719,476,735.
    flac.at(21) |= 0x0F;
    for (std::size_t at = 22; at < 26; ++at) flac.at(at) = 0xFF;
    return flac;
}

// The reader takes what a file holds, a block at a time, up to its limit,
// whatever the file declares, and refuses samples that are not numbers.
TEST(SoundReader, ReadsWhatTheFileHoldsUpToTheLimit) {
    using quorvel::sound::readStereoSound;
    using quorvel::sound::StereoSound;
    ScratchDir dir;
    // 70,000 pairs are more than one read block, so both whole reads and cuts cross a block
    // boundary.
    const Bytes longer = floatWav(circle(70000));  // more than one block
    struct Case {
        const char* name;
        Bytes bytes;
        std::size_t most;
        std::size_t pairs;
        bool cut;
        std::int64_t declared;
    };
    // A limit of 66,000 cuts the read and sets cut. Only the FLAC case expects a nonzero declared
    // count, which is its raised header total, while just 5000 pairs are really there.
    const Case cases[] = {
        {"all of it", longer, 70000, 70000, false, 0},
        {"cut at the limit, past a block", longer, 66000, 66000, true, 0},
        {"a FLAC declaring 2^36 - 1 pairs", flacDeclaringTheMost(dir / "most.flac", 5000), 1 << 22, 5000, false,
         (std::int64_t{1} << 36) - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        StereoSound sound;
        EXPECT_EQ(readStereoSound(c.bytes, sound, c.most), "");
        EXPECT_EQ(sound.samples.size(), 2 * c.pairs);
        EXPECT_EQ(sound.cut, c.cut);
        EXPECT_EQ(sound.declaredPairs, c.declared);
        EXPECT_EQ(sound.rate, 48000);
    }
    struct Refusal {
        const char* name;
        Bytes bytes;
        std::string says;
    };
    // Index 7 is the right channel of pair 3, and index 8 is the left channel of pair 4. Pairs are
    // counted from 0 in the messages.
    std::vector<float> withNan = circle(10);
    withNan[7] = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> withInfinity = circle(10);
    withInfinity[8] = -std::numeric_limits<float>::infinity();
    const Refusal refusals[] = {
        {"NaN", floatWav(withNan), "sample pair 3 holds NaN, which no beam can follow"},
        {"an infinity", floatWav(withInfinity), "sample pair 4 holds an infinity, which no beam can follow"},
        {"one channel", floatWav(circle(10), 1), "it has 1 channel, and a scope needs two"},
        {"no samples", floatWav({}), "it holds no samples"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        StereoSound sound;
        // The second call only prints the message when the check fails. It is called with the
        // reader's default limit.
        EXPECT_NE(readStereoSound(r.bytes, sound).find(r.says), std::string::npos) << readStereoSound(r.bytes, sound);
    }
}

// The timing quorvel-audio notes in an animation's file comes back as it
// was, the steady rate to the last bit, and a file written before the times
// could be listed still reads.
TEST(TimingComment, SteadyAndListedTimingsComeBackAsWritten) {
    using quorvel::sound::AnimationTiming;
    const AnimationTiming timings[] = {
        {.picturesPerSecond = 24, .shownMilliseconds = {}, .samplesPerFrame = 800},
        {.picturesPerSecond = 1 / 0.07, .shownMilliseconds = {}, .samplesPerFrame = 735},
        {.picturesPerSecond = 0, .shownMilliseconds = {100, 500}, .samplesPerFrame = 800},
        {.picturesPerSecond = 0, .shownMilliseconds = {30, 655350, 30, 1}, .samplesPerFrame = 960},
    };
    for (const AnimationTiming& timing : timings) {
        const std::string comment = quorvel::sound::timingComment(timing);
        SCOPED_TRACE(comment);
        const std::optional<AnimationTiming> read = quorvel::sound::parseTimingComment(comment);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(std::bit_cast<std::uint64_t>(read->picturesPerSecond),
                  std::bit_cast<std::uint64_t>(timing.picturesPerSecond));
        EXPECT_EQ(read->shownMilliseconds, timing.shownMilliseconds);
        EXPECT_EQ(read->samplesPerFrame, timing.samplesPerFrame);
    }
    // A comment in the earlier wording, with a rate and no list, must still parse as a steady
    // timing.
    const std::optional<AnimationTiming> earlier = quorvel::sound::parseTimingComment(
        "quorvel-audio animation: 12.5 pictures a second, refreshed every 800 samples");
    ASSERT_TRUE(earlier.has_value());
    EXPECT_EQ(earlier->picturesPerSecond, 12.5);
    EXPECT_TRUE(earlier->shownMilliseconds.empty());
    EXPECT_EQ(earlier->samplesPerFrame, 800u);
}

TEST(TimingComment, AnyOtherCommentGivesNoTiming) {
    const std::string start = "quorvel-audio animation: ";
    // Each line here is malformed in one way: an empty list, a zero or negative time, a comma or a
    // doubled space, a time too large to fit, zero samples, a list with a rate's wording, a zero
    // rate, fractional samples, or milliseconds with no list. Each must give no timing at all.
    const std::string others[] = {
        "",
        "made with care",
        start + "pictures shown for  milliseconds, refreshed every 800 samples",
        start + "pictures shown for 100 0 milliseconds, refreshed every 800 samples",
        start + "pictures shown for 100 -5 milliseconds, refreshed every 800 samples",
        start + "pictures shown for 100,500 milliseconds, refreshed every 800 samples",
        start + "pictures shown for 100 500  milliseconds, refreshed every 800 samples",
        start + "pictures shown for 100 99999999999 milliseconds, refreshed every 800 samples",
        start + "pictures shown for 100 500 milliseconds, refreshed every 0 samples",
        start + "pictures shown for 100 500 pictures a second, refreshed every 800 samples",
        start + "0 pictures a second, refreshed every 800 samples",
        start + "24 pictures a second, refreshed every 800.5 samples",
        start + "24 milliseconds, refreshed every 800 samples",
    };
    for (const std::string& other : others) {
        EXPECT_FALSE(quorvel::sound::parseTimingComment(other).has_value()) << other;
    }
}

// The longest list written reads back whole from each container; a list of
// one picture more is not written at all rather than written in part.
TEST(TimingComment, TheLongestListReadsBackWholeAndALongerOneIsLeftOut) {
    using namespace quorvel::sound;
    AnimationTiming timing{.picturesPerSecond = 0, .shownMilliseconds = {}, .samplesPerFrame = 800};
    std::string longest;
    // The list keeps growing until timingComment refuses it by returning an empty string. longest
    // keeps the last comment that was written.
    for (;;) {
        timing.shownMilliseconds.push_back(timing.shownMilliseconds.size() % 2 == 0 ? 100 : 1230);
        const std::string comment = timingComment(timing);
        if (comment.empty()) break;
        longest = comment;
    }
    // More than 100 entries ensures the limit was reached by length, not by some early refusal.
    ASSERT_GT(timing.shownMilliseconds.size(), 100u);
    // Dropping the entry that caused the refusal makes timing match longest again.
    timing.shownMilliseconds.pop_back();
    ASSERT_EQ(parseTimingComment(longest)->shownMilliseconds, timing.shownMilliseconds);

    ScratchDir dir;
    for (const char* name : {"longest.wav", "longest.aiff", "longest.flac"}) {
        SCOPED_TRACE(name);
        const std::filesystem::path path = dir / name;
        // Each container takes the comment through its own metadata. One frame of 800 pairs is
        // written, and the comment read back must be whole.
        SoundWriter writer(path, *containerFor(path), 48000, quorvel::SampleFormat::pcm16, longest);
        ASSERT_TRUE(writer.ready()) << writer.failure().failure;
        ASSERT_TRUE(writer.write(std::vector<double>(2 * 800, 0.25)));
        ASSERT_TRUE(writer.finish()) << writer.failure().failure;
        const SoundStream stream(readFileBytes(path));
        EXPECT_EQ(stream.comment(), longest);
    }
}

// Hostile sounds through the program: each ends with its status, the view
// drawn from what could be read, in bounded memory.
TEST(ScopeHostile, SoundsEndInTheirLineAndStatus) {
    namespace fs = std::filesystem;
    using namespace quorvel::testing;
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::function<bool(const fs::path&)> make;  // false: this libsndfile cannot make the fixture
        int status;
        std::string says;  // in standard error; empty when nothing is said there
        bool viewWritten;
    };
    std::vector<float> farOut;
    // Eight pairs alternate between opposite corners at 1e8, far outside the screen, so every move
    // is clipped as in OnlyAMovesPartOnTheScreenIsTraced.
    for (int n = 0; n < 8; ++n) farOut.insert(farOut.end(), {n % 2 ? 1e8f : -1e8f, n % 2 ? -1e8f : 1e8f});
    std::vector<float> withNan = circle(100);
    // Index 41 is the right channel of pair 20.
    withNan[41] = std::numeric_limits<float>::quiet_NaN();
    const auto bytesIn = [](const char* name, Bytes bytes) {
        return [=](const fs::path& folder) { return writeFileBytes(folder / name, bytes); };
    };
    const std::vector<Case> cases{
        {"an Ogg cut to 60 %, its length unknown", {"--beam", "cut.ogg", "view.bmp"},
         [](const fs::path& folder) {
             // Noise does not compress into a few pages, so cutting at 60 % removes the final
             // pages, and with them the length. The program must still draw what it read, with
             // status 0.
             if (!writeSoundFile(folder / "whole.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, noise(96000))) return false;
             const Bytes whole = readFileBytes(folder / "whole.ogg");
             return writeFileBytes(folder / "cut.ogg", Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() * 6 / 10)));
         },
         0, "", true},
        {"a FLAC declaring 2^36 - 1 pairs", {"most.flac", "view.bmp"},
         [](const fs::path& folder) {
             const Bytes flac = flacDeclaringTheMost(folder / "made.flac", 4800);
             return !flac.empty() && writeFileBytes(folder / "most.flac", flac);
         },
         1, "quorvel-scope: most.flac ends after 4800 of the 68719476735 sample pairs it declares; the view shows those 4800\n",
         true},
        {"float samples at 1e8 under --beam", {"--beam", "--exposure", "all", "far.wav", "view.bmp"},
         bytesIn("far.wav", floatWav(farOut)), 0, "", true},
        {"a NaN sample", {"--beam", "nan.wav", "view.bmp"}, bytesIn("nan.wav", floatWav(withNan)), 1,
         "quorvel-scope: cannot read the sound file nan.wav: sample pair 20 holds NaN, which no beam can follow\n", false},
        {"a 1 GiB WAV of nothing", {"sparse.wav", "view.bmp"},
         [](const fs::path& folder) {
             ByteWriter wav;
             // The RIFF size is 0x40000000 + 36. It is 16-bit PCM with 2 channels, so the byte
             // rate is 48000 * 4 = 192,000.
             wav.append({'R', 'I', 'F', 'F'}).u32(0x40000024).append({'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
             wav.u32(16).u16(1).u16(2).u32(48000).u32(192000).u16(4).u16(16).append({'d', 'a', 't', 'a'}).u32(0x40000000);
             if (!writeFileBytes(folder / "sparse.wav", wav.bytes)) return false;
             // Extending the file leaves a hole, so the file claims 1 GiB, or 268,435,456 pairs.
             // Only the first 4,194,304 pairs are drawn, which at 48,000 pairs a second is 87.38
             // seconds.
             fs::resize_file(folder / "sparse.wav", wav.bytes.size() + 0x40000000);  // sparse: no disk taken
             return true;
         },
         0, "quorvel-scope: warning: sparse.wav holds more than 4194304 sample pairs; drawing the first 4194304, 87.38 seconds\n",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        if (!c.make(dir.path())) {
            ADD_FAILURE() << "the fixture could not be made";
            continue;
        }
        const RunResult run = runTool(QUORVEL_SCOPE_PATH, c.arguments, dir.path());
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_LE(run.peakMemoryMiB, hostileMemoryLimitMiB);
        // Here standard error must match exactly, so no stray lines may appear.
        EXPECT_EQ(run.err, c.says);
        EXPECT_EQ(fs::exists(dir / "view.bmp"), c.viewWritten);
    }

    // A pipe is read once: the view from a FIFO is the view from the file.
    ScratchDir dir;
    ASSERT_TRUE(writeFileBytes(dir / "circle.wav", floatWav(circle(4800))));
    ASSERT_EQ(runTool(QUORVEL_SCOPE_PATH, {"circle.wav", "fromFile.bmp"}, dir.path()).status, 0);
    ASSERT_EQ(mkfifo((dir / "pipe.wav").c_str(), 0600), 0);
    // Opening the FIFO blocks the writer until the tool opens it for reading. join waits until all
    // bytes have gone in.
    std::thread writer([&] { EXPECT_TRUE(writeFileBytes(dir / "pipe.wav", readFileBytes(dir / "circle.wav"))); });
    const RunResult fromPipe = runTool(QUORVEL_SCOPE_PATH, {"pipe.wav", "fromPipe.bmp"}, dir.path());
    writer.join();
    EXPECT_EQ(fromPipe.status, 0) << fromPipe.err;
    // A reader that seeks or reads twice could not reproduce the file's view from a pipe, so the
    // views must match byte for byte.
    EXPECT_EQ(readFileBytes(dir / "fromPipe.bmp"), readFileBytes(dir / "fromFile.bmp"));
}
#endif

}  // namespace
