// quorvel-prepare's logic without files: cells gathered from rows and turned
// upright, the grey and the level chosen for a picture, the dots placed, the
// command line.
#include <gtest/gtest.h>

#include <vips/vips.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cells.h"
#include "command_line.h"
#include "preparation.h"
#include "report.h"

namespace {

using quorvel::pictures::Cells;
using quorvel::prepare::LevelChoice;
using quorvel::prepare::Pooling;
using quorvel::prepare::Preparation;

// Row-major index of cell (x, y) in a grid `width` cells wide, computed in std::size_t so large
// pictures do not overflow int; for example at(20, 3, 64) is 3 * 64 + 20 = 212.
std::size_t at(int x, int y, int width) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
}

TEST(BlockReducer, KeepsTheDarkestAndTheMeanOfEachBlock) {
    // 5 x 3 pixels into 2 x 2 cells: columns 0-2 and 3-4, rows 0-1 and 2.
    const std::vector<std::vector<std::uint8_t>> rows = {
        {200, 200, 200, 100, 100},
        {200, 10, 200, 100, 100},
        {50, 60, 70, 255, 255},
    };
    // The arguments follow the comment above: a 5 x 3 source reduced to a 2 x 2 grid of cells, so
    // each cell spans up to three columns and two rows.
    quorvel::pictures::BlockReducer reducer(5, 3, 2, 2);
    for (const auto& row : rows) {
        // complete() must stay false until the third row has been added, so the check runs before
        // each addRow rather than after it.
        EXPECT_FALSE(reducer.complete());
        reducer.addRow(row);
    }
    ASSERT_TRUE(reducer.complete());
    // take() is only called once the reducer reports that it is complete.
    const Cells cells = reducer.take();
    EXPECT_TRUE(cells.reduced);
    // The cells are in row order. The top-left block holds 200, 200, 200, 200, 10 and 200, so its
    // darkest is 10. The top-right block is all 100. The bottom-left block is 50, 60 and 70,
    // giving a darkest of 50 and a mean of 60. The bottom-right block is all 255.
    EXPECT_EQ(cells.darkest, (std::vector<std::uint8_t>{10, 100, 50, 255}));
    EXPECT_EQ(cells.mean, (std::vector<std::uint8_t>{168, 100, 60, 255}));  // 1010 / 6 rounds to 168
}

// Each check keeps the aspect inside a 256 box without enlarging. A 21 x 21 picture stays 21 wide.
// 2000 x 200 gives 256 * 200 / 2000 = 25.6, which comes out as 26. 100000 x 5 gives 0.0128, which
// is raised to the one-cell minimum.
TEST(FitInBox, KeepsTheAspectAndAtLeastOneCell) {
    EXPECT_EQ(quorvel::pictures::fitInBox(21, 21, 256).width, 21);
    EXPECT_EQ(quorvel::pictures::fitInBox(2000, 200, 256).height, 26);
    EXPECT_EQ(quorvel::pictures::fitInBox(200, 2000, 256).width, 26);
    EXPECT_EQ(quorvel::pictures::fitInBox(100000, 5, 256).height, 1);
}

// Each EXIF orientation turns the cells as libvips turns a picture with that tag.
TEST(TurnUpright, AgreesWithLibvipsForEveryOrientation) {
    // VIPS_INIT returns 0 on success, and libvips must be initialised before any image is made.
    ASSERT_EQ(VIPS_INIT("quorvel-tests"), 0);
    const int width = 3;
    const int height = 2;
    std::vector<std::uint8_t> values = {1, 2, 3, 4, 5, 6};
    for (int orientation = 1; orientation <= 8; ++orientation) {
        // The pixels are copied into the image, so the same `values` can be reused on every pass.
        // The image has one unsigned-char band.
        VipsImage* stored = vips_image_new_from_memory_copy(values.data(), values.size(), width, height, 1,
                                                            VIPS_FORMAT_UCHAR);
        ASSERT_NE(stored, nullptr);
        // vips_autorot reads this tag and writes an upright copy, which serves as the reference
        // for turnUpright.
        vips_image_set_int(stored, VIPS_META_ORIENTATION, orientation);
        VipsImage* upright = nullptr;
        ASSERT_EQ(vips_autorot(stored, &upright, nullptr), 0);
        std::size_t size = 0;
        // The buffer holds the upright pixels as one byte each. It is freed with g_free, and the
        // width is read before the images are released.
        void* memory = vips_image_write_to_memory(upright, &size);
        const std::vector<std::uint8_t> expected(static_cast<std::uint8_t*>(memory),
                                                 static_cast<std::uint8_t*>(memory) + size);
        // Orientations 5 to 8 swap the sides, turning 3 x 2 into 2 x 3. Checking the width catches
        // a turn that moves the values but keeps the old shape.
        const int expectedWidth = vips_image_get_width(upright);
        g_free(memory);
        g_object_unref(upright);
        g_object_unref(stored);

        Cells cells;
        cells.width = width;
        cells.height = height;
        // Both planes get the same values, so any difference in how turnUpright handles darkest
        // and mean shows up as a mismatch.
        cells.darkest = values;
        cells.mean = values;
        const Cells turned = quorvel::pictures::turnUpright(cells, orientation);
        EXPECT_EQ(turned.width, expectedWidth) << orientation;
        EXPECT_EQ(turned.darkest, expected) << orientation;
        EXPECT_EQ(turned.mean, expected) << orientation;
    }
}

// Cells drawn from a grey for each cell.
Cells drawCells(int width, int height, const std::function<int(int x, int y)>& grey) {
    // Fills mean in row order from `grey` and copies it into darkest, so the two planes agree
    // unless a case overwrites one of them.
    Cells cells;
    cells.width = width;
    cells.height = height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) cells.mean.push_back(static_cast<std::uint8_t>(grey(x, y)));
    }
    cells.darkest = cells.mean;
    return cells;
}

// The box is half-open: left and top are inside, right and bottom are not. So (10, 10, 30, 30)
// covers 20 x 20 cells.
bool inBox(int x, int y, int left, int top, int right, int bottom) {
    return x >= left && x < right && y >= top && y < bottom;
}

// `given` is the level passed to prepare, or empty when prepare chooses one. `pooling` and
// `choice` are what prepare is expected to report.
struct ChoiceCase {
    const char* name;
    Cells cells;
    std::optional<int> given;
    Pooling pooling;
    LevelChoice choice;
    // Whether each cell must be a dot.
    std::function<bool(int x, int y)> dot;
};

std::vector<ChoiceCase> choiceCases() {
    const auto box = [](int x, int y) { return inBox(x, y, 10, 10, 30, 30); };
    // Words as bars on a page whose light falls from 250 at the left to 70.
    const auto word = [](int x, int y) { return (y % 24) >= 8 && (y % 24) < 14 && (x % 32) < 24; };
    // Integer arithmetic, so x = 0 gives 250 and x = 255 gives 250 - 180 = 70.
    const auto light = [](int x) { return 250 - 180 * x / 255; };
    const auto bigBox = [](int x, int y) { return inBox(x, y, 5, 5, 35, 35); };
    const auto orangeSquare = [](int x, int y) { return inBox(x, y, 40, 10, 60, 20); };
    const auto yellowMouth = [](int x, int y) { return inBox(x, y, 14, 22, 26, 26); };

    // A line a 20th of a cell wide beside a filled box.
    const auto filled = [](int x, int y) { return inBox(x, y, 40, 10, 60, 50); };
    // A white 64 x 64 picture with a black box from (40, 10) to (60, 50). Column 20 is then
    // overwritten below it.
    Cells thinLine = drawCells(64, 64, [&](int x, int y) { return filled(x, y) ? 0 : 255; });
    for (int y = 0; y < 64; ++y) thinLine.darkest[at(20, y, 64)] = 0;
    // A line covering a twentieth of each block leaves the mean at 255 - 255 / 20, about 242,
    // while its darkest is 0. The line therefore shows only when prepare pools by the darkest
    // value.
    for (int y = 0; y < 64; ++y) thinLine.mean[at(20, y, 64)] = 242;
    thinLine.reduced = true;
    // The same page reduced, most of it dim: one level would blacken more than
    // half of it, which must not pass for a texture.
    const auto dimLight = [](int x) { return 250 - 210 * x / 255; };
    // Words keep 15 % of the light in the darkest plane but 60 % in the mean plane, as a reduction
    // that mixes bar and page would.
    Cells dimPage = drawCells(256, 192, [&](int x, int y) { return dimLight(x) * (word(x, y) ? 15 : 95) / 100; });
    dimPage.mean = drawCells(256, 192, [&](int x, int y) { return dimLight(x) * (word(x, y) ? 60 : 95) / 100; }).mean;
    dimPage.reduced = true;
    // A line along a 10000 x 50 strip: every block holds a part of it.
    Cells strip = drawCells(256, 1, [](int, int) { return 0; });
    // Every cell has a darkest of 0 and a mean of 240, so all 256 cells are expected as dots with
    // a single shade.
    strip.mean.assign(256, 240);
    strip.reduced = true;
    // A checkerboard of 90 and 170 in the mean plane. The cells where x + y is even, the 90s, are
    // expected as dots, pooled by the mean.
    Cells grain = drawCells(64, 64, [](int x, int y) { return (x + y) % 2 == 0 ? 90 : 170; });
    // With every darkest at 0, pooling by the darkest value would blacken the whole grid.
    for (std::uint8_t& darkest : grain.darkest) darkest = 0;  // every block holds a black grain
    grain.reduced = true;

    // In GivenLevel the grey is 6x, so level 100 makes dots up to x = 16 (96) and not from x = 17
    // (102). BlankFrameWithAFaintLine differs by one shade, 253 against 254, and must give no
    // dots.
    return {
        {"TwoGreys", drawCells(40, 40, [&](int x, int y) { return box(x, y) ? 0 : 255; }), {}, Pooling::OnePixel,
         LevelChoice::Otsu, box},
        {"OneGrey", drawCells(40, 40, [](int, int) { return 200; }), {}, Pooling::OnePixel, LevelChoice::OneShade,
         [](int, int) { return false; }},
        {"BlankFrameWithAFaintLine",
         drawCells(64, 48, [](int, int y) { return y >= 46 ? 253 : 254; }), {}, Pooling::OnePixel,
         LevelChoice::OneShade, [](int, int) { return false; }},
        {"GivenLevel", drawCells(40, 40, [](int x, int) { return 6 * x; }), 100, Pooling::OnePixel, LevelChoice::Given,
         [](int x, int) { return 6 * x < 100; }},
        {"LightShapeOnTheGround",
         drawCells(70, 40, [&](int x, int y) { return bigBox(x, y) ? 70 : orangeSquare(x, y) ? 172 : 255; }), {},
         Pooling::OnePixel, LevelChoice::OtsuPastLightShapes,
         [&](int x, int y) { return bigBox(x, y) || orangeSquare(x, y); }},
        {"LightPartInsideADarkShape",
         drawCells(40, 40, [&](int x, int y) { return yellowMouth(x, y) ? 229 : inBox(x, y, 10, 10, 30, 30) ? 88 : 255; }),
         {}, Pooling::OnePixel, LevelChoice::Otsu,
         [&](int x, int y) { return inBox(x, y, 10, 10, 30, 30) && !yellowMouth(x, y); }},
        {"PageInUnevenLight",
         drawCells(256, 192, [&](int x, int y) { return word(x, y) ? light(x) * 15 / 100 : light(x) * 95 / 100; }),
         {}, Pooling::OnePixel, LevelChoice::Local, word},
        {"ReducedPageMostlyDim", dimPage, {}, Pooling::Darkest, LevelChoice::Local, word},
        {"ThinLineInAReducedPicture", thinLine, {}, Pooling::Darkest, LevelChoice::Otsu,
         [&](int x, int y) { return x == 20 || filled(x, y); }},
        {"LineAlongAStrip", strip, {}, Pooling::Darkest, LevelChoice::OneShade, [](int, int) { return true; }},
        {"Grain", grain, {}, Pooling::Mean, LevelChoice::Otsu, [](int x, int y) { return (x + y) % 2 == 0; }},
    };
}

class ChoiceOfLevel : public ::testing::TestWithParam<ChoiceCase> {};

// Each cell's dot is compared with the case's rule. Every cell must agree, and dotCount must equal
// the number of non-zero entries in dots.
TEST_P(ChoiceOfLevel, MakesDotsOfWhatThePictureShows) {
    const ChoiceCase& picture = GetParam();
    const Preparation prepared = quorvel::prepare::prepare(picture.cells, {picture.given});
    EXPECT_EQ(prepared.pooling, picture.pooling);
    EXPECT_EQ(prepared.threshold.choice, picture.choice);
    std::size_t wrong = 0;
    std::size_t dots = 0;
    for (int y = 0; y < picture.cells.height; ++y) {
        for (int x = 0; x < picture.cells.width; ++x) {
            const bool dot = prepared.dots[at(x, y, picture.cells.width)] != 0;
            wrong += dot != picture.dot(x, y);
            dots += dot;
        }
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(prepared.dotCount, dots);
}

// Test names come from each case's name field.
INSTANTIATE_TEST_SUITE_P(Pictures, ChoiceOfLevel, ::testing::ValuesIn(choiceCases()),
                         [](const ::testing::TestParamInfo<ChoiceCase>& info) { return info.param.name; });

TEST(DrawDots, EnlargesEachDotWholeAndCentresThePicture) {
    Preparation prepared;
    prepared.width = 3;
    prepared.height = 2;
    prepared.dots = {1, 0, 0, 0, 0, 1};
    vellumar::BMP picture;
    // Three cells by two at 4 pixels each make 12 x 8 inside a 16 x 16 picture. That places it at
    // ((16 - 12) / 2, (16 - 8) / 2) = (2, 4), so cell (2, 1) covers x from 10 to 14 and y from 8
    // to 12.
    ASSERT_TRUE(quorvel::prepare::drawDots(prepared, 4, 16, picture));
    EXPECT_EQ(picture.getBitDepth(), 1);
    // 12 x 8 placed at (2, 4): dots at cells (0, 0) and (2, 1).
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const bool dot = inBox(x, y, 2, 4, 6, 8) || inBox(x, y, 10, 8, 14, 12);
            // A dot reads back with red 0 and every other pixel with red 255.
            EXPECT_EQ(picture.pixelAt(x, y).red, dot ? 0 : 255) << x << ", " << y;
        }
    }
}

TEST(NegateAdvice, OnlyForADarkGroundAllRound) {
    Preparation lightOnDark;
    lightOnDark.width = lightOnDark.height = 10;
    lightOnDark.dots.assign(100, 1);
    lightOnDark.dots[at(5, 5, 10)] = 0;
    // 99 of the 100 cells are dots, with only the centre light, so the ground is dark all round
    // and the advice must mention --negate.
    lightOnDark.dotCount = 99;
    EXPECT_NE(quorvel::prepare::negateAdvice(lightOnDark, false).find("add --negate"), std::string::npos);

    Preparation filledShape = lightOnDark;  // the same dots, but a light edge
    for (int i = 0; i < 10; ++i) {
        filledShape.dots[at(i, 0, 10)] = filledShape.dots[at(i, 9, 10)] = 0;
        filledShape.dots[at(0, i, 10)] = filledShape.dots[at(9, i, 10)] = 0;
    }
    // Clearing the 36 edge cells leaves 100 - 36 - 1 = 63 dots. With a light edge, no advice is
    // given.
    filledShape.dotCount = 63;
    EXPECT_EQ(quorvel::prepare::negateAdvice(filledShape, false), "");
}

TEST(CommandLine, TakesOptionsInAnyPlace) {
    // Options come both as "--page=3" and as "--threshold" followed by "90". The first plain word
    // is the picture and the second is the output.
    const std::vector<std::string_view> words = {"--page=3", "photo.jpg", "--negate", "--threshold", "90", "in.bmp"};
    const quorvel::prepare::CommandLine command = quorvel::prepare::parseCommandLine(words);
    EXPECT_EQ(command.page, 3);
    EXPECT_TRUE(command.negate);
    EXPECT_EQ(command.threshold, 90);
    EXPECT_EQ(command.picture, "photo.jpg");
    EXPECT_EQ(command.output, "in.bmp");
}

TEST(CommandLine, RefusesWhatItCannotUse) {
    const std::vector<std::pair<std::vector<std::string_view>, std::string>> refused = {
        {{"a.png"}, "expected two file names, the picture and the output BMP file"},
        {{"a.png", "b.bmp", "c.bmp"}, "expected two file names, the picture and the output BMP file"},
        {{"--threshold", "0", "a.png", "b.bmp"}, "--threshold needs a whole number from 1 to 255, not \"0\""},
        {{"--threshold=256", "a.png", "b.bmp"}, "--threshold needs a whole number from 1 to 255, not \"256\""},
        {{"--page", "0", "a.png", "b.bmp"}, "--page needs a whole number from 1, not \"0\""},
        {{"a.png", "b.bmp", "--page"}, "--page needs a value"},
        {{"--negate=yes", "a.png", "b.bmp"}, "--negate takes no value"},
        {{"--colour", "a.png", "b.bmp"}, "unknown option --colour"},
    };
    // Each set of words must throw BadCommand with exactly this reason. A parse that returns
    // normally is recorded as a failure naming the expected reason.
    for (const auto& [words, reason] : refused) {
        try {
            (void)quorvel::prepare::parseCommandLine(words);
            ADD_FAILURE() << reason;
        } catch (const quorvel::prepare::BadCommand& bad) {
            EXPECT_EQ(bad.reason, reason);
        }
    }
}

}  // namespace
