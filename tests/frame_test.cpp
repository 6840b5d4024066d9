// The frame builder without audio I/O: a drawing of strokes and dots laid out
// in a budget of samples, at one even speed, with the jumps eased.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "frame/centre_strokes.h"
#include "frame/drawing.h"
#include "frame/frame_layout.h"
#include "frame/jump.h"
#include "frame/stroke_order.h"
#include "frame/thinning.h"

namespace {

using namespace quorvel::audio;

Stroke line(Place from, Place to) {
    const int steps = static_cast<int>(std::lround(distance(from, to)));
    Stroke stroke;
    for (int i = 0; i <= steps; ++i) {
        const double along = steps == 0 ? 0 : static_cast<double>(i) / steps;
        stroke.places.push_back({from.x + along * (to.x - from.x), from.y + along * (to.y - from.y)});
    }
    return stroke;
}

Stroke dot(Place at) { return Stroke{{at}}; }

// An L of 70 pixels (two strokes a pixel step apart), a jump of 50 to a dot,
// a jump of 70 to a line of 20, and the closing jump of 50 back.
Drawing lDotAndLine() {
    return {line({10, 10}, {50, 10}), line({50, 11}, {50, 40}), dot({80, 80}), line({10, 80}, {10, 60})};
}

struct Piece {
    std::size_t first;  // index of the frame's first sample of it
    std::size_t count;
};

TEST(FrameLayout, ExactlyTheBudgetStrokesAtOneEvenSpeedDotHeldJumpsEased) {
    const Drawing drawing = lDotAndLine();
    const std::size_t budget = 200;
    const FramePlan plan = planFrame(drawing, budget, 100);
    const std::vector<Place> frame = layOutFrame(drawing, plan);
    ASSERT_EQ(plan.samples, budget);
    ASSERT_EQ(frame.size(), budget);
    EXPECT_FALSE(plan.overBudget);
    EXPECT_EQ(plan.jumps, 3u);
    EXPECT_DOUBLE_EQ(plan.drawnLength, 40 + 1 + 29 + 20);
    EXPECT_DOUBLE_EQ(plan.jumpLength, 50 + 70 + 50);
    const std::size_t crossings = static_cast<std::size_t>(jumpPeriods(50) + jumpPeriods(70) + jumpPeriods(50));
    EXPECT_EQ(plan.jumpPeriods, crossings);

    // The L: from (10, 10), each sample a fixed arc length further on.
    const auto arcOnL = [](Place p) { return p.y == 10 ? p.x - 10 : 40 + (p.y - 10); };
    ASSERT_EQ(frame.front(), (Place{10, 10}));
    std::size_t at = 1;
    while (at < frame.size() && frame[at].y <= 40 && frame[at].x >= 10 && (frame[at].y == 10 || frame[at].x == 50)) ++at;
    const std::size_t lSamples = at;
    ASSERT_EQ(frame[lSamples - 1], (Place{50, 40}));
    const double lStep = 70.0 / static_cast<double>(lSamples - 1);
    for (std::size_t i = 1; i < lSamples; ++i) EXPECT_NEAR(arcOnL(frame[i]) - arcOnL(frame[i - 1]), lStep, 1e-9) << i;

    // The crossing to the dot, then the dot held for the samples a pixel of stroke gets.
    at = lSamples - 1 + static_cast<std::size_t>(jumpPeriods(50));
    ASSERT_EQ(frame[at], (Place{80, 80}));
    std::size_t held = 0;
    while (frame[at + held] == (Place{80, 80})) ++held;
    EXPECT_NEAR(static_cast<double>(held - 1), 1 / plan.drawingSpeed, 1.0);
    at += held - 1 + static_cast<std::size_t>(jumpPeriods(70));

    // The last line at the same speed, give or take its rounding to whole samples.
    ASSERT_EQ(frame[at], (Place{10, 80}));
    const std::size_t lineSamples = frame.size() - at - static_cast<std::size_t>(jumpPeriods(50) - 1);
    EXPECT_EQ(frame[at + lineSamples - 1], (Place{10, 60}));
    const double lineStep = 20.0 / static_cast<double>(lineSamples - 1);
    EXPECT_NEAR(lineStep, lStep, lStep / static_cast<double>(lineSamples - 2));
    EXPECT_NEAR(plan.drawingSpeed, 90.0 / static_cast<double>(lSamples - 1 + lineSamples - 1), 1e-9);

    // Every sample of a crossing on the jump's line, the beam's acceleration
    // within the rule's, the closing one into the first sample included.
    const std::vector<Piece> jumps{{lSamples - 1, static_cast<std::size_t>(jumpPeriods(50))},
                                   {lSamples - 2 + held + static_cast<std::size_t>(jumpPeriods(50)),
                                    static_cast<std::size_t>(jumpPeriods(70))},
                                   {at + lineSamples - 1, static_cast<std::size_t>(jumpPeriods(50))}};
    for (const Piece& jump : jumps) {
        const Place from = frame[jump.first];
        const Place to = frame[(jump.first + jump.count) % frame.size()];
        EXPECT_GT(distance(from, to), 49);
        for (std::size_t k = 1; k < jump.count; ++k) {
            const Place p = frame[jump.first + k];
            EXPECT_LT(distanceToSegment(p, from, to), 1e-9);
            const Place before = frame[jump.first + k - 1];
            const Place after = frame[(jump.first + k + 1) % frame.size()];
            EXPECT_LE(std::hypot(after.x - 2 * p.x + before.x, after.y - 2 * p.y + before.y), jumpAcceleration + 1e-9);
        }
    }
}

TEST(FrameLayout, OverBudgetTakesTheSamplesTheHighestSpeedNeeds) {
    const Drawing drawing = lDotAndLine();
    const FramePlan plan = planFrame(drawing, 30, 2);
    const std::vector<Place> frame = layOutFrame(drawing, plan);
    EXPECT_TRUE(plan.overBudget);
    ASSERT_EQ(frame.size(), plan.samples);
    // 70 pixels in 35 periods and 20 in 10, the dot once, the crossings.
    EXPECT_EQ(plan.samples, 35u + 10 + plan.jumpPeriods);
    EXPECT_LE(plan.drawingSpeed, 2);
    for (std::size_t i = 1; i < 36; ++i) EXPECT_LE(distance(frame[i - 1], frame[i]), 2) << i;
}

TEST(FrameLayout, ALoopWithoutJumpsRunsRoundAtOneSpeedWithoutASeam) {
    Drawing ring{Stroke{}};
    for (int i = 0; i < 60; ++i) {
        const double angle = 2 * std::numbers::pi * i / 60;
        ring[0].places.push_back({30 + 9 * std::cos(angle), 30 + 9 * std::sin(angle)});
    }
    const FramePlan plan = planFrame(ring, 37);
    const std::vector<Place> frame = layOutFrame(ring, plan);
    ASSERT_EQ(frame.size(), 37u);
    EXPECT_EQ(plan.jumps, 0u);
    // Every step, the one from the last sample back to the first included,
    // is a chord of one arc length: the same, up to the polygon's corners.
    const double first = distance(frame[36], frame[0]);
    for (std::size_t i = 1; i < 37; ++i) EXPECT_NEAR(distance(frame[i - 1], frame[i]), first, 0.05) << i;
}

TEST(FrameLayout, DotsAloneShareTheFrameEvenly) {
    const Drawing stars{dot({10, 10}), dot({200, 30}), dot({120, 220}), dot({30, 150})};
    const FramePlan plan = planFrame(stars, 800);
    const std::vector<Place> frame = layOutFrame(stars, plan);
    ASSERT_EQ(frame.size(), 800u);
    std::vector<std::size_t> held;
    for (const Stroke& star : stars) held.push_back(static_cast<std::size_t>(std::count(frame.begin(), frame.end(), star.first())));
    const std::size_t rest = 800 - plan.jumpPeriods + stars.size();
    EXPECT_EQ(held[0] + held[1] + held[2] + held[3], rest);
    for (const std::size_t each : held) EXPECT_LE(each - rest / 4, 1u);
}

TEST(LoopDrawing, StartsNearTheEntryKeepsItsHeadingAndCutsAtJumps) {
    // A closed path: three dots in a row, a jump, two dots, a jump back.
    const std::vector<quorvel::Dot> path{{0, 0}, {1, 0}, {2, 0}, {9, 0}, {9, 1}};
    const Drawing forwards = loopDrawing(path, Entry{{8, 0}, {0, 1}});
    ASSERT_EQ(forwards.size(), 2u);
    EXPECT_EQ(forwards[0].places, (std::vector<Place>{{9, 0}, {9, 1}}));
    EXPECT_EQ(forwards[1].places, (std::vector<Place>{{0, 0}, {1, 0}, {2, 0}}));
    const Drawing backwards = loopDrawing(path, Entry{{1, 0}, {-1, 0}});
    ASSERT_EQ(backwards.size(), 3u);
    EXPECT_EQ(backwards[0].places, (std::vector<Place>{{1, 0}, {0, 0}}));
    EXPECT_EQ(backwards[1].places, (std::vector<Place>{{9, 1}, {9, 0}}));
    EXPECT_EQ(backwards[2].places, (std::vector<Place>{{2, 0}}));
}

// Thick shapes of known centre lines: a ring 11 pixels wide round a circle of
// radius 35, and a cross of two bars 9 pixels wide and 81 long, as a pen 9
// pixels wide draws along lines of 72.
struct ThickShape {
    const char* name;
    bool (*inside)(int x, int y);
    double (*offCentre)(double x, double y);  // distance to the centre line
    double centreLength;
};

void PrintTo(const ThickShape& shape, std::ostream* out) { *out << shape.name; }

class Thin : public ::testing::TestWithParam<ThickShape> {};

TEST_P(Thin, StrokesOnTheCentreLineEachDrawnOnce) {
    const ThickShape& shape = GetParam();
    std::vector<quorvel::Dot> dots;
    for (int y = 0; y < 128; ++y) {
        for (int x = 0; x < 128; ++x) {
            if (shape.inside(x, y)) dots.push_back({x, y});
        }
    }
    const std::vector<quorvel::Dot> centre = thinToCentreLines(dots);
    const Drawing drawing = orderStrokes(strokesOfCentreLines(centre), Entry{});
    double drawn = 0;
    for (const Stroke& stroke : drawing) {
        drawn += stroke.length();
        for (const Place place : stroke.places) EXPECT_LE(shape.offCentre(place.x, place.y), 1) << place.x << ", " << place.y;
    }
    // Once: the strokes together are as long as the centre line, give or
    // take the jogs of a line of pixels; twice would be twice as long.
    EXPECT_NEAR(drawn, shape.centreLength, 0.05 * shape.centreLength);

    // And the frame draws them: every centre pixel within a pixel of the samples.
    const FramePlan plan = planFrame(drawing, 800);
    const std::vector<Place> frame = layOutFrame(drawing, plan);
    ASSERT_EQ(frame.size(), 800u);
    for (const quorvel::Dot dot : centre) {
        double nearest = 1e9;
        for (std::size_t i = 0; i < frame.size(); ++i) {
            nearest = std::min(nearest, distanceToSegment(placeOf(dot), frame[i], frame[(i + 1) % frame.size()]));
        }
        EXPECT_LE(nearest, 1) << dot.x << ", " << dot.y;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, Thin,
    ::testing::Values(
        ThickShape{"Ring",
                   [](int x, int y) {
                       const double r = std::hypot(x - 64, y - 64);
                       return r >= 30 && r <= 40;
                   },
                   [](double x, double y) { return std::abs(std::hypot(x - 64, y - 64) - 35); }, 2 * std::numbers::pi * 35},
        ThickShape{"Cross", [](int x, int y) { return (std::abs(x - 64) <= 4 || std::abs(y - 64) <= 4) && std::abs(x - 64) <= 40 && std::abs(y - 64) <= 40; },
                   [](double x, double y) { return std::min(std::abs(x - 64), std::abs(y - 64)); }, 2 * 72}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
