// quorvel-audio's logic without audio I/O: which pixels are dots, the order
// they are drawn in, the mapping to deflections and the bytes of a frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <vellumar/bmp.h>
#include "audio_signal.h"
#include "dot_order.h"
#include "dot_pictures.h"

namespace {

using quorvel::Dot;
using quorvel::integerSample;
using quorvel::SampleFormat;
using vellumar::BMP;
using namespace quorvel::audio;
using namespace quorvel::testing;

// A white picture with black pixels where rows has '#'.
void drawRows(BMP& picture, const std::vector<std::string>& rows) {
    ASSERT_TRUE(picture.resize(static_cast<int>(rows[0].size()), static_cast<int>(rows.size())));
    for (std::size_t y = 0; y < rows.size(); ++y) {
        for (std::size_t x = 0; x < rows[y].size(); ++x) {
            if (rows[y][x] == '#') picture.pixelAt(static_cast<int>(x), static_cast<int>(y)) = inkBlack;
        }
    }
}

std::set<std::pair<int, int>> places(const std::vector<Dot>& dots) {
    std::set<std::pair<int, int>> set;
    for (const Dot dot : dots) set.insert({dot.x, dot.y});
    return set;
}

TEST(AudioDots, DarkInvertedAndOutlinedPixels) {
    BMP picture;
    drawRows(picture, {"###..",  //
                       "###..",  //
                       "###.#",  //
                       "....."});
    picture.pixelAt(3, 3) = vellumar::Pixel{255, 255, 0, 0};  // red 0: a dot, whatever the other bytes

    const std::vector<Dot> dark = findDots(picture, {});
    EXPECT_EQ(dark.size(), 11u);
    EXPECT_EQ(dark.front().x, 0);  // scan order
    EXPECT_EQ(dark.back().x, 3);
    EXPECT_EQ(dark.back().y, 3);
    EXPECT_EQ(places(findDots(picture, {true, false})).size(), 20u - 11u);
    // The block's middle has four dot neighbours and is left out; the
    // pixels on the picture's edge stay, even with all their neighbours dots.
    const auto outline = places(findDots(picture, {false, true}));
    EXPECT_EQ(outline.size(), 10u);
    EXPECT_FALSE(outline.contains({1, 1}));
    EXPECT_TRUE(outline.contains({0, 1}));
    // Inverted and outlined: every light pixel here touches a dark one or the edge.
    EXPECT_EQ(places(findDots(picture, {true, true})), places(findDots(picture, {true, false})));
}

struct OrderCase {
    const char* name;
    void (*draw)(BMP&);
    bool compareWithGreedy;
};

double closedLength(const std::vector<Dot>& dots, const std::vector<std::uint32_t>& order) {
    std::vector<Dot> inOrder;
    for (const std::uint32_t index : order) inOrder.push_back(dots[index]);
    return summarizePath(inOrder).length;
}

// A greedy nearest-neighbour loop from the first dot, ties to the lowest index.
double greedyLength(const std::vector<Dot>& dots) {
    std::vector<bool> visited(dots.size(), false);
    std::size_t current = 0;
    visited[0] = true;
    double length = 0;
    for (std::size_t step = 1; step < dots.size(); ++step) {
        std::size_t nearest = 0;
        std::int64_t nearestSquared = std::numeric_limits<std::int64_t>::max();
        for (std::size_t i = 0; i < dots.size(); ++i) {
            const std::int64_t dx = dots[i].x - dots[current].x;
            const std::int64_t dy = dots[i].y - dots[current].y;
            if (!visited[i] && dx * dx + dy * dy < nearestSquared) {
                nearestSquared = dx * dx + dy * dy;
                nearest = i;
            }
        }
        visited[nearest] = true;
        length += std::sqrt(static_cast<double>(nearestSquared));
        current = nearest;
    }
    return length + distance(dots[current], dots[0]);
}

class DotOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(DotOrder, ClosedLoopThroughEveryDotOnceNoLongerThanGreedy) {
    BMP picture;
    GetParam().draw(picture);
    const std::vector<Dot> dots = findDots(picture, {});
    ASSERT_FALSE(dots.empty());
    const std::vector<std::uint32_t> order = orderDots(dots);

    ASSERT_EQ(order.size(), dots.size());
    std::vector<bool> seen(dots.size(), false);
    for (const std::uint32_t index : order) {
        ASSERT_LT(index, dots.size());
        ASSERT_FALSE(seen[index]) << "dot " << index << " twice";
        seen[index] = true;
    }
    EXPECT_EQ(orderDots(dots), order);  // the same every time
    if (GetParam().compareWithGreedy) {
        EXPECT_LE(closedLength(dots, order), greedyLength(dots));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, DotOrder,
    ::testing::Values(
        OrderCase{"Sample", [](BMP& p) { ASSERT_TRUE(p.load(QUORVEL_SAMPLE)); }, true},
        OrderCase{"Strokes", [](BMP& p) { drawStrokes(p, 3); }, true},
        OrderCase{"Scatter", [](BMP& p) { drawScatter(p, 300, 11); }, true},
        OrderCase{"FilledShapes", [](BMP& p) { drawShapes(p); }, false},
        OrderCase{"OneDot", [](BMP& p) { drawScatter(p, 1); }, false},
        OrderCase{"TwoDots", [](BMP& p) { drawScatter(p, 2); }, false},
        OrderCase{"NineDots", [](BMP& p) { drawScatter(p, 9); }, false},
        OrderCase{"Line", [](BMP& p) { drawRows(p, {std::string(40, '#')}); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A stop request is asked while the dots are ordered, however far the work
// has gone, and ends it with an empty order; one never said changes nothing.
TEST(DotOrder, AStopRequestEndsTheOrderingEmpty) {
    BMP picture;
    drawShapes(picture);
    const std::vector<Dot> dots = findDots(picture, {});
    ASSERT_GT(dots.size(), 1000u);
    const std::vector<std::uint32_t> whole = orderDots(dots);
    std::size_t asked = 0;
    EXPECT_EQ(orderDots(dots, [&asked] { return ++asked, false; }), whole);
    ASSERT_GT(asked, 4u);
    // Said at the first asking, half way, and at the last one.
    for (const std::size_t sayAt : {std::size_t{1}, asked / 2, asked}) {
        SCOPED_TRACE(sayAt);
        std::size_t count = 0;
        EXPECT_TRUE(orderDots(dots, [&] { return ++count >= sayAt; }).empty());
    }
}

TEST(DotOrder, PathSummaryCountsTheClosingMoveAndJumps) {
    // Along a row, one diagonal step, then back 3 to the first: one jump.
    const std::vector<Dot> dots{{0, 0}, {1, 0}, {2, 1}};
    const PathSummary summary = summarizePath(dots);
    EXPECT_NEAR(summary.length, 1 + std::sqrt(2.0) + std::sqrt(5.0), 1e-12);
    EXPECT_EQ(summary.jumps, 1);
}

TEST(AudioMapping, UprightCentredAspectKeptThenSwappedAndFlipped) {
    // 100 x 50: the picture's rows sit in the middle half of the height.
    const StereoSample topLeft = deflectionAt(0, 0, 100, 50, {});
    EXPECT_DOUBLE_EQ(topLeft.left, 0.9 * (2 * 0.5 / 100 - 1));
    EXPECT_DOUBLE_EQ(topLeft.right, 0.9 * (1 - 2 * 25.5 / 100));
    const StereoSample bottomRight = deflectionAt(99, 49, 100, 50, {});
    EXPECT_DOUBLE_EQ(bottomRight.left, -topLeft.left);
    EXPECT_DOUBLE_EQ(bottomRight.right, -topLeft.right);
    EXPECT_GT(topLeft.right, 0);  // row 0 at the top

    // Pixel (7, 3) of 20 x 30 at amplitude 0.5: the side is 30, so the
    // columns move right by (30 - 20) / 2 = 5 and the rows fill the height.
    // left = 0.5 * (2 * (7 + 0.5 + 5) / 30 - 1) = 0.5 * (25 / 30 - 1) = -1/12
    // right = 0.5 * (1 - 2 * (3 + 0.5) / 30) = 0.5 * 23 / 30 = 23/60
    const StereoSample plain{-1.0 / 12, 23.0 / 60};
    struct Case {
        Mapping mapping;
        StereoSample expected;
    };
    for (const auto& [mapping, expected] :
         {Case{{0.5, false, false, false}, plain}, Case{{0.5, true, false, false}, {plain.right, plain.left}},
          Case{{0.5, false, true, false}, {-plain.left, plain.right}},
          Case{{0.5, false, false, true}, {plain.left, -plain.right}},
          Case{{0.5, true, true, true}, {-plain.right, -plain.left}}}) {
        const StereoSample got = deflectionAt(7, 3, 20, 30, mapping);
        EXPECT_DOUBLE_EQ(got.left, expected.left) << mapping.swap << mapping.flipX << mapping.flipY;
        EXPECT_DOUBLE_EQ(got.right, expected.right) << mapping.swap << mapping.flipX << mapping.flipY;
    }
}

TEST(AudioSamples, IntegerSamplesRoundAndStayInRange) {
    struct Case {
        double value;
        int bits;
        std::int32_t expected;
    };
    for (const auto& [value, bits, expected] :
         {Case{0, 16, 0}, Case{0.5, 16, 16384}, Case{-1, 16, -32768}, Case{1, 16, 32767}, Case{-0.9, 16, -29491},
          Case{0.25 + 0.4 / 8388608, 24, 2097152}, Case{1, 24, 8388607}, Case{-1, 24, -8388608}}) {
        EXPECT_EQ(integerSample(value, bits), expected) << value << " at " << bits;
    }
}

TEST(AudioSamples, FrameBytesAreLittleEndianLeftThenRight) {
    const std::vector<StereoSample> frame{{0.5, -0.25}, {-1, 1}};
    EXPECT_EQ(encodeFrame(frame, SampleFormat::pcm16),
              (std::vector<std::uint8_t>{0x00, 0x40, 0x00, 0xE0, 0x00, 0x80, 0xFF, 0x7F}));
    EXPECT_EQ(encodeFrame(frame, SampleFormat::pcm24),
              (std::vector<std::uint8_t>{0x00, 0x00, 0x40, 0x00, 0x00, 0xE0, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F}));
    // 0.5f is 0x3F000000, -0.25f 0xBE800000.
    const std::vector<std::uint8_t> floats = encodeFrame(frame, SampleFormat::float32);
    ASSERT_EQ(floats.size(), 16u);
    EXPECT_EQ((std::vector<std::uint8_t>(floats.begin(), floats.begin() + 8)),
              (std::vector<std::uint8_t>{0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x80, 0xBE}));
}

TEST(AudioSamples, WholeFramesThatFitAndAtLeastOneNoneOverTheMost) {
    constexpr std::int64_t many = std::int64_t{1} << 40;
    EXPECT_EQ(framesFor(10, 48000, 1693, many), 283);  // 480000 / 1693 = 283.5
    EXPECT_EQ(framesFor(1, 48000, 48000, many), 1);
    EXPECT_EQ(framesFor(0.001, 48000, 1000, many), 1);
    EXPECT_EQ(framesFor(10, 48000, 1000, 480), 480);
    EXPECT_EQ(framesFor(10, 48000, 1000, 479), std::nullopt);
    // Counts far past any integer are refused, never converted.
    EXPECT_EQ(framesFor(1e18, 48000, 800, many), std::nullopt);
    EXPECT_EQ(framesFor(1e300, 384000, 1, many), std::nullopt);
    EXPECT_EQ(framesFor(1.7e308, 384000, 1, many), std::nullopt);
    EXPECT_EQ(samplesPerFrame(48000, 60), 800u);
    EXPECT_EQ(samplesPerFrame(44100, 60), 735u);
    EXPECT_EQ(samplesPerFrame(44100, 59.94), 736u);  // 735.7
}

}  // namespace
