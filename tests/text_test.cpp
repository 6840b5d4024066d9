// --text's layout in a single-stroke font, with the installed fonts: the
// strokes lie on the font's own, the lines centred, the whole scaled to fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "stroke_font.h"
#include "text/text_layout.h"

namespace {

using namespace quorvel::audio;

double toSegment(Place p, Place a, Place b) {
    const double dx = b.x - a.x, dy = b.y - a.y, squared = dx * dx + dy * dy;
    const double t = squared > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / squared, 0.0, 1.0) : 0;
    return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

struct Box {
    double left = std::numeric_limits<double>::infinity();
    double top = std::numeric_limits<double>::infinity();
    double right = -std::numeric_limits<double>::infinity();
    double bottom = -std::numeric_limits<double>::infinity();

    void add(Place p) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
};

TEST(TextLayout, EveryStrokePointOfHILiesOnTheFontsStrokes) {
    if (!hasStrokeFonts()) GTEST_SKIP() << "built without libhersheyfont";
    const StrokeFont font = loadStrokeFont(defaultFontName);
    const Glyph& h = *font.glyphs['H'];
    const Glyph& i = *font.glyphs['I'];
    // The font's segments of "HI" as the font places them: I after H's advance, y up.
    std::vector<std::pair<Place, Place>> segments;
    Box fontBox;
    for (const auto& [glyph, origin] : {std::pair{&h, 0.0}, std::pair{&i, h.advance}}) {
        for (const std::vector<Place>& stroke : glyph->strokes) {
            for (std::size_t k = 0; k + 1 < stroke.size(); ++k) {
                const Place a{origin + stroke[k].x, -stroke[k].y};
                const Place b{origin + stroke[k + 1].x, -stroke[k + 1].y};
                segments.push_back({a, b});
                fontBox.add(a);
                fontBox.add(b);
            }
        }
    }
    const TextDrawing laid = layOutText("HI", font, 256);
    ASSERT_EQ(laid.strokes.size(), h.strokes.size() + i.strokes.size());
    EXPECT_TRUE(laid.missing.empty());
    Box drawnBox;
    for (const Stroke& stroke : laid.strokes) {
        for (const Place p : stroke.places) drawnBox.add(p);
    }
    // One scale and one shift take the font's strokes onto the drawing: the
    // boxes of both give them, the same across as down.
    const double scale = (drawnBox.right - drawnBox.left) / (fontBox.right - fontBox.left);
    EXPECT_NEAR(scale, (drawnBox.bottom - drawnBox.top) / (fontBox.bottom - fontBox.top), 1e-9);
    for (const Stroke& stroke : laid.strokes) {
        for (const Place p : stroke.places) {
            const Place inFont{(p.x - drawnBox.left) / scale + fontBox.left, (p.y - drawnBox.top) / scale + fontBox.top};
            double nearest = std::numeric_limits<double>::infinity();
            for (const auto& [a, b] : segments) nearest = std::min(nearest, toSegment(inFont, a, b));
            EXPECT_LT(nearest, 1e-6) << p.x << ", " << p.y;
        }
    }
    // Fitted to 256 on the long side, centred in its picture.
    EXPECT_EQ(std::max(laid.width, laid.height), 256);
    EXPECT_NEAR((drawnBox.left + drawnBox.right) / 2, (laid.width - 1) / 2.0, 2 * scale);
    EXPECT_NEAR((drawnBox.top + drawnBox.bottom) / 2, (laid.height - 1) / 2.0, font.lineHeight * scale / 2);
}

TEST(TextLayout, LinesOneBelowTheOtherEachCentredUnknownCharactersAsQuestionMarks) {
    if (!hasStrokeFonts()) GTEST_SKIP() << "built without libhersheyfont";
    const StrokeFont font = loadStrokeFont(defaultFontName);
    const TextDrawing one = layOutText("I", font, 256);
    const TextDrawing two = layOutText("WIDE\\nI", font, 256);
    const TextDrawing real = layOutText("WIDE\nI", font, 256);
    ASSERT_EQ(two.strokes.size(), real.strokes.size());
    EXPECT_EQ(two.strokes.back().places, real.strokes.back().places);
    // The I of the second line stands in the middle, below the first line.
    const Stroke& i = two.strokes.back();
    EXPECT_NEAR(i.places.front().x, (two.width - 1) / 2.0, 1.0);
    Box first;
    for (std::size_t k = 0; k + 1 < two.strokes.size(); ++k) {
        for (const Place p : two.strokes[k].places) first.add(p);
    }
    EXPECT_GT(std::min(i.first().y, i.last().y), first.bottom);
    ASSERT_EQ(one.strokes.size(), 1u);

    // An e with an acute accent, two bytes of UTF-8, is one character.
    const TextDrawing odd = layOutText("A\xc3\xa9", font, 256);
    EXPECT_EQ(odd.missing, "\xc3\xa9");
    EXPECT_EQ(odd.strokes.size(), font.glyphs['A']->strokes.size() + font.glyphs['?']->strokes.size());
}

TEST(StrokeFonts, AnUnknownNameListsTheFontsThere) {
    if (!hasStrokeFonts()) GTEST_SKIP() << "built without libhersheyfont";
    const std::vector<std::string> names = strokeFontNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "futural"), names.end());
    try {
        loadStrokeFont("../futural");
        ADD_FAILURE() << "a path was taken for a font";
    } catch (const FontFailure& failure) {
        EXPECT_NE(failure.line.find("there is no font \"../futural\"; give --font one of "), std::string::npos);
        EXPECT_NE(failure.line.find("futural"), std::string::npos);
    }
}

}  // namespace
