// Rows move between the file and the grid in blocks of rows, and the writer
// remembers the table index of each colour it has met. These tests take
// pictures across block boundaries and colours that crowd the writer's memory,
// and check the files against the layout worked out here, not by the
// library's own encoders.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <vellumar/bmp.h>
#include "pictures.h"
#include "save_paths.h"
#include "test_support.h"

namespace {

using vellumar::BMP;
using vellumar::Pixel;
using namespace quorvel::testing;

struct Shape {
    int width;
    int height;
};

// Heights on both sides of multiples of 16 rows, and widths with and without padding.
const Shape shapes[] = {{1, 1}, {5, 15}, {3, 16}, {33, 17}, {7, 33}, {64, 48}, {2, 50}};

// The file row of picture row y, made here from the file layout alone, padded
// with zeros: at 1, 4 and 8 bits the rule's index of each pixel, the leftmost
// pixel in the most significant bits; at 16 bits 5-6-5 little-endian words;
// at 24 and 32 bits the pixel's own bytes, alpha only at 32.
Bytes expectedFileRow(const BMP& picture, int y, std::size_t paddedLength) {
    Bytes row(paddedLength, 0);
    const int depth = picture.getBitDepth();
    for (int x = 0; x < picture.getWidth(); ++x) {
        const Pixel pixel = picture.pixelAt(x, y);
        const auto at = static_cast<std::size_t>(x);
        switch (depth) {
            case 1:
            case 4:
            case 8: {
                const int bit = x * depth;
                row[static_cast<std::size_t>(bit / 8)] |=
                    static_cast<std::uint8_t>(nearestIndexByRule(picture, pixel) << (8 - depth - bit % 8));
                break;
            }
            case 16: {
                const unsigned word = (pixel.red >> 3) << 11 | (pixel.green >> 2) << 5 | pixel.blue >> 3;
                row[2 * at] = static_cast<std::uint8_t>(word);
                row[2 * at + 1] = static_cast<std::uint8_t>(word >> 8);
                break;
            }
            case 24:
                row[3 * at] = pixel.blue;
                row[3 * at + 1] = pixel.green;
                row[3 * at + 2] = pixel.red;
                break;
            case 32:
                row[4 * at] = pixel.blue;
                row[4 * at + 1] = pixel.green;
                row[4 * at + 2] = pixel.red;
                row[4 * at + 3] = pixel.alpha;
                break;
        }
    }
    return row;
}

struct DepthAndPath {
    int depth;
    SavePath path;
};

class BlockRows : public ::testing::TestWithParam<DepthAndPath> {};

TEST_P(BlockRows, FileRowsFollowTheLayoutBottomUpAndReadBackInPlace) {
    const int depth = GetParam().depth;
    const SavePathSetting savePath(GetParam().path);
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(std::to_string(shape.width) + " x " + std::to_string(shape.height));
        BMP original;
        ASSERT_TRUE(original.changeBitDepth(depth));
        ASSERT_TRUE(original.resize(shape.width, shape.height));
        paintNoise(original);  // at the indexed depths also colours between the table's entries
        if (depth <= 8) {
            ASSERT_TRUE(original.setTableColor(1, rgb(1, 2, 3, 7)));
        }
        ScratchFile file;
        ASSERT_TRUE(original.save(file.name(), savePath.options()));

        const Bytes bytes = readFileBytes(file.name());
        const std::size_t padded = (static_cast<std::size_t>(shape.width) * depth + 31) / 32 * 4;
        const std::size_t offset = le32(bytes, 10);
        ASSERT_EQ(bytes.size(), offset + padded * static_cast<std::size_t>(shape.height));
        for (int y = 0; y < shape.height; ++y) {
            const std::size_t fileRow = static_cast<std::size_t>(shape.height - 1 - y);
            ASSERT_EQ(slice(bytes, offset + fileRow * padded, padded), expectedFileRow(original, y, padded))
                << "row " << y;
        }

        // Read back: silently, the same table, and every pixel where it was,
        // as much of it as the depth keeps.
        BMP copy;
        bool loaded = false;
        EXPECT_EQ(captureStdout([&] { loaded = copy.load(file.name()); }), "");
        ASSERT_TRUE(loaded);
        if (depth <= 8) {
            for (int i = 0; i < original.colorCount(); ++i) ASSERT_EQ(copy.tableColor(i), original.tableColor(i));
        }
        for (int y = 0; y < shape.height; ++y) {
            for (int x = 0; x < shape.width; ++x) {
                ASSERT_EQ(copy.pixelAt(x, y), afterRoundTrip(original, original.pixelAt(x, y)))
                    << "pixel " << x << ", " << y;
            }
        }
    }
}

std::vector<DepthAndPath> everyDepthAndPath() {
    std::vector<DepthAndPath> cases;
    for (SavePath path : {SavePath::OneThread, SavePath::WithWorker}) {
        for (int depth : {1, 4, 8, 16, 24, 32}) cases.push_back({depth, path});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Depths, BlockRows, ::testing::ValuesIn(everyDepthAndPath()),
                         [](const ::testing::TestParamInfo<DepthAndPath>& info) {
                             return "Depth" + std::to_string(info.param.depth) + nameOf(info.param.path);
                         });

// Saves image both ways and checks that each pixel was written as the index
// the rule gives.
void expectEveryIndexByRule(const BMP& image) {
    const int depth = image.getBitDepth();
    const int width = image.getWidth();
    const int height = image.getHeight();
    std::vector<int> expected;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) expected.push_back(nearestIndexByRule(image, image.row(y)[x]));
    }
    for (SavePath path : {SavePath::OneThread, SavePath::WithWorker}) {
        SCOPED_TRACE(nameOf(path));
        const SavePathSetting savePath(path);
        ScratchFile file;
        ASSERT_TRUE(image.save(file.name(), savePath.options()));
        const Bytes bytes = readFileBytes(file.name());
        const std::size_t padded = (static_cast<std::size_t>(width) * depth + 31) / 32 * 4;
        const std::size_t offset = le32(bytes, 10);
        ASSERT_EQ(bytes.size(), offset + padded * static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y) {
            const std::size_t row = offset + static_cast<std::size_t>(height - 1 - y) * padded;
            for (int x = 0; x < width; ++x) {
                const int bit = x * depth;
                const int index = (bytes[row + static_cast<std::size_t>(bit / 8)] >> (8 - depth - bit % 8)) &
                                  ((1 << depth) - 1);
                ASSERT_EQ(index, expected[static_cast<std::size_t>(y * width + x)])
                    << "pixel " << x << ", " << y << ": " << testing::PrintToString(image.row(y)[x]);
            }
        }
    }
}

TEST(IndexedSave, EveryPixelGetsTheNearestRuleIndexAmongManyRepeatedColors) {
    // More distinct colours than the writer keeps, each met again later; pairs
    // that differ only in alpha; and colours that two entries match exactly.
    BMP image;
    ASSERT_TRUE(image.changeBitDepth(8));
    const int width = 160;
    const int height = 96;
    ASSERT_TRUE(image.resize(width, height));
    std::vector<Pixel> palette;
    for (std::uint32_t i = 0; i < 7000; ++i) {
        palette.push_back(noisePixel(i, 7));
    }
    palette.push_back(rgb(0, 128, 0));      // entries 2 and 32
    palette.push_back(rgb(128, 128, 128));  // entries 164 and 248
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Pixel pixel = palette[mix(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)) % palette.size()];
            pixel.alpha = static_cast<std::uint8_t>(x);
            image.pixelAt(x, y) = pixel;
        }
    }

    for (int depth : {8, 4, 1}) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        ASSERT_TRUE(image.changeBitDepth(depth));
        expectEveryIndexByRule(image);
    }
}

// Colour tables with the cases the rule decides by its order: each entry's
// own colour, exactly; and for every two entries the colour halfway between
// them where there is one, which is equally far from both, and its
// neighbours one step away in each channel. Entries set over the standard
// table of the depth.
struct TieTable {
    const char* name;
    int depth;
    std::vector<std::pair<int, Pixel>> entries;
};

const TieTable tieTables[] = {
    {"standard 1 bit", 1, {}},
    {"white first", 1, {{0, white}, {1, black}}},
    {"one colour twice, alphas apart", 1, {{0, rgb(9, 9, 9, 1)}, {1, rgb(9, 9, 9, 200)}}},
    {"two steps apart in blue", 1, {{0, rgb(10, 10, 10)}, {1, rgb(10, 10, 12)}}},
    {"far apart in every channel", 1, {{0, rgb(250, 3, 128)}, {1, rgb(4, 252, 130)}}},
    {"standard 4 bits", 4, {}},
    {"4 bits, a repeated entry after its twin", 4, {{3, rgb(0, 0, 0)}, {12, rgb(255, 255, 255)}, {5, rgb(1, 1, 1)}}},
    {"standard 8 bits", 8, {}},  // entries 2 and 32, and 164 and 248, are twins
    {"8 bits, twins and near twins", 8,
     {{0, rgb(200, 200, 200)}, {100, rgb(0, 0, 0)}, {101, rgb(0, 0, 0)}, {7, rgb(0, 0, 2)}, {255, rgb(2, 0, 0)},
      {254, rgb(0, 2, 0)}, {30, rgb(200, 200, 200, 9)}}},
};

TEST(IndexedSave, ColorsOnAnEntryOrEquallyFarFromTwoGetTheRuleIndex) {
    for (const TieTable& table : tieTables) {
        SCOPED_TRACE(table.name);
        BMP image;
        ASSERT_TRUE(image.changeBitDepth(table.depth));
        for (const auto& [index, color] : table.entries) ASSERT_TRUE(image.setTableColor(index, color));

        std::vector<Pixel> colors;
        const int count = image.colorCount();
        for (int i = 0; i < count; ++i) colors.push_back(image.tableColor(i));
        for (int i = 0; i < count; ++i) {
            for (int j = i + 1; j < count; ++j) {
                const Pixel a = image.tableColor(i);
                const Pixel b = image.tableColor(j);
                if ((a.red + b.red) % 2 != 0 || (a.green + b.green) % 2 != 0 || (a.blue + b.blue) % 2 != 0) continue;
                const Pixel halfway = rgb(static_cast<std::uint8_t>((a.red + b.red) / 2),
                                          static_cast<std::uint8_t>((a.green + b.green) / 2),
                                          static_cast<std::uint8_t>((a.blue + b.blue) / 2));
                colors.push_back(halfway);
                if (count > 16) continue;  // at 8 bits the halfway colours are plenty
                for (int channel = 0; channel < 3; ++channel) {
                    for (int step : {-1, 1}) {
                        Pixel near = halfway;
                        std::uint8_t& value = channel == 0 ? near.red : channel == 1 ? near.green : near.blue;
                        if (value + step < 0 || value + step > 255) continue;
                        value = static_cast<std::uint8_t>(value + step);
                        colors.push_back(near);
                    }
                }
            }
        }

        const int width = 256;
        const int height = static_cast<int>((colors.size() + width - 1) / width);
        ASSERT_TRUE(image.resize(width, height));
        for (std::size_t k = 0; k < colors.size(); ++k) {
            Pixel pixel = colors[k];
            pixel.alpha = static_cast<std::uint8_t>(k);  // alpha plays no part
            image.row(static_cast<int>(k) / width)[k % width] = pixel;
        }
        expectEveryIndexByRule(image);
    }
}

TEST(BlockRows, ShortDataAfterMoreThanAMebibyteOfRowsKeepsEveryWholeRowBeforeIt) {
    // Rows of 1,800 bytes: 600 whole rows are past the first 16 rows and past
    // the first mebibyte alike, whichever a block of rows holds.
    const int width = 600;
    const int height = 700;
    const int wholeRows = 600;
    BMP original;
    ASSERT_TRUE(original.changeBitDepth(24));
    ASSERT_TRUE(original.resize(width, height));
    paintNoise(original);
    ScratchFile whole("whole");
    ASSERT_TRUE(original.save(whole.name()));

    const std::size_t padded = 1800;
    Bytes bytes = readFileBytes(whole.name());
    ASSERT_EQ(bytes.size(), 54 + height * padded);
    bytes.resize(54 + wholeRows * padded + 7);  // and 7 bytes of the next row
    ScratchFile cut("cut");
    writeFileBytes(cut.name(), bytes);

    BMP copy;
    bool loaded = true;
    const std::string output = captureStdout([&] { loaded = copy.load(cut.name()); });
    EXPECT_FALSE(loaded);
    EXPECT_EQ(output, errorMessage({"Could not read proper amount of data."}));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Pixel expected =
                y >= height - wholeRows ? afterRoundTrip(original, original.pixelAt(x, y)) : white;
            ASSERT_EQ(copy.pixelAt(x, y), expected) << "pixel " << x << ", " << y;
        }
    }
}

}  // namespace
