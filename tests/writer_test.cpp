/*
 * Checks what BMP::save puts on disk, byte for byte, at every supported depth, and how saving
 * fails. Each test paints a picture, saves it to a ScratchFile through saveAndRead, which also
 * demands that nothing be printed, and then reads the header fields back at their fixed offsets
 * with expectHeaders. Further groups cover the header records' byte swapping, the row encoders on
 * their own, and the size limit in fitsBmpFormat. Failures are checked twice: once for the printed
 * message, and once under WarningsSetting(false) for silence with the same false result.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include <vellumar/bmp.h>
#include "format.h"
#include "pictures.h"
#include "save_paths.h"
#include "test_support.h"

namespace {

using vellumar::BITMAPFILEHEADER;
using vellumar::BITMAPINFOHEADER;
using vellumar::BMP;
using vellumar::Pixel;
using namespace quorvel::testing;

// The single message that a failed write must print, whether it fails at the final flush or in the
// middle of the rows.
const std::string writeFailure = errorMessage({"Could not write proper amount of data."});

// The picture's rows, top first.
using Picture = std::vector<std::vector<Pixel>>;

// Builds one row of width pixels in fill, then overwrites the listed x positions. `at` throws on a
// mark outside the row, so a mistyped case fails loudly and does not write out of bounds.
std::vector<Pixel> row(int width, Pixel fill, std::initializer_list<std::pair<int, Pixel>> marks = {}) {
    std::vector<Pixel> pixels(static_cast<std::size_t>(width), fill);
    for (const auto& [x, color] : marks) pixels.at(static_cast<std::size_t>(x)) = color;
    return pixels;
}

// The depth is set before the resize, and the width is taken from the first row. Every row of the
// picture must therefore be that long.
void paint(BMP& image, int depth, const Picture& picture) {
    ASSERT_TRUE(image.changeBitDepth(depth));
    ASSERT_TRUE(image.resize(static_cast<int>(picture.front().size()), static_cast<int>(picture.size())));
    for (std::size_t y = 0; y < picture.size(); ++y) {
        for (std::size_t x = 0; x < picture[y].size(); ++x) {
            image.pixelAt(static_cast<int>(x), static_cast<int>(y)) = picture[y][x];
        }
    }
}

// Saves with the messages captured; the file's bytes, or nothing when save failed.
Bytes saveAndRead(const BMP& image, const ScratchFile& file) {
    // Starts false, so a save that throws or never runs still counts as failed. An empty result
    // then makes the byte comparisons fail rather than read stale data.
    bool saved = false;
    // A successful save must print nothing on standard output.
    EXPECT_EQ(captureStdout([&] { saved = image.save(file.name()); }), "");
    EXPECT_TRUE(saved);
    return saved ? readFileBytes(file.name()) : Bytes{};
}

// Header values a test expects. The resolution defaults to 3780, which is what save writes for an
// object whose resolution is 0.
struct ExpectedHeaders {
    std::uint32_t fileSize;
    std::uint32_t pixelOffset;
    std::int32_t width, height;
    std::uint16_t depth;
    std::uint32_t compression;
    std::uint32_t imageSize;
    std::int32_t xPelsPerMeter = 3780, yPelsPerMeter = 3780;
};

// 54 bytes is the 14-byte file header followed by the 40-byte info header. Anything shorter cannot
// hold the fields read below.
void expectHeaders(const Bytes& file, const ExpectedHeaders& expected) {
    ASSERT_GE(file.size(), 54u);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    // The declared size must also match the real length, which is checked last.
    EXPECT_EQ(le32(file, 2), expected.fileSize);
    EXPECT_EQ(le16(file, 6), 0);
    EXPECT_EQ(le16(file, 8), 0);
    EXPECT_EQ(le32(file, 10), expected.pixelOffset);
    // The info header declares its own size of 40.
    EXPECT_EQ(le32(file, 14), 40u);
    EXPECT_EQ(le32Signed(file, 18), expected.width);
    EXPECT_EQ(le32Signed(file, 22), expected.height);
    // Exactly one plane.
    EXPECT_EQ(le16(file, 26), 1);
    EXPECT_EQ(le16(file, 28), expected.depth);
    EXPECT_EQ(le32(file, 30), expected.compression);
    EXPECT_EQ(le32(file, 34), expected.imageSize);
    EXPECT_EQ(le32Signed(file, 38), expected.xPelsPerMeter);
    EXPECT_EQ(le32Signed(file, 42), expected.yPelsPerMeter);
    // At offsets 46 and 50 the colours-used and colours-important counts are both 0.
    EXPECT_EQ(le32(file, 46), 0u);
    EXPECT_EQ(le32(file, 50), 0u);
    EXPECT_EQ(file.size(), expected.fileSize);
}

// ---------------------------------------------------------------- header records

TEST(BmpHeaders, SwapByteOrderReversesEachFieldWithinItsWidth) {
    // Only the fields set here are known. bfType and the swapped values below rest on the record's
    // default for it, 19778, which is 0x4D42, the bytes 'B' 'M' in little-endian order.
    BITMAPFILEHEADER file;
    file.bfSize = 54;
    file.bfReserved1 = 1;
    file.bfReserved2 = 0x1234;
    file.bfOffBits = 1078;
    // Each field's bytes reverse within its own width. For example, 54 = 0x00000036 becomes
    // 0x36000000 = 905969664, and 0x4D42 becomes 0x424D = 16973.
    file.swapByteOrder();
    EXPECT_EQ(file.bfType, 16973);
    EXPECT_EQ(file.bfSize, 905969664u);
    EXPECT_EQ(file.bfReserved1, 256);
    EXPECT_EQ(file.bfReserved2, 0x3412);
    EXPECT_EQ(file.bfOffBits, 0x36040000u);
    // A second swap must restore every field exactly.
    file.swapByteOrder();
    EXPECT_EQ(file.bfType, 19778);
    EXPECT_EQ(file.bfSize, 54u);
    EXPECT_EQ(file.bfReserved1, 1);
    EXPECT_EQ(file.bfReserved2, 0x1234);
    EXPECT_EQ(file.bfOffBits, 1078u);

    BITMAPINFOHEADER info;
    info.biSize = 40;
    // -1 is all one bits, so it reads the same after any byte reversal.
    info.biWidth = -1;
    info.biHeight = 256;
    info.biBitCount = 24;
    info.biCompression = 3;
    info.biSizeImage = 4;
    info.biYPelsPerMeter = -2;
    info.biClrUsed = 1;
    info.biClrImportant = 2;
    info.swapByteOrder();
    EXPECT_EQ(info.biSize, 0x28000000u);
    EXPECT_EQ(info.biWidth, -1);
    EXPECT_EQ(info.biHeight, 65536);
    // biPlanes was not set. Its default of 1 swaps to 0x0100 = 256.
    EXPECT_EQ(info.biPlanes, 256);
    EXPECT_EQ(info.biBitCount, 0x1800);
    EXPECT_EQ(info.biCompression, 0x03000000u);
    EXPECT_EQ(info.biSizeImage, 0x04000000u);
    // The unset X resolution defaults to 3780 = 0x00000EC4 and swaps to 0xC40E0000.
    EXPECT_EQ(info.biXPelsPerMeter, -1005715456);  // 0xC40E0000
    EXPECT_EQ(info.biYPelsPerMeter, -16777217);    // 0xFEFFFFFF
    EXPECT_EQ(info.biClrUsed, 0x01000000u);
    EXPECT_EQ(info.biClrImportant, 0x02000000u);
    info.swapByteOrder();
    EXPECT_EQ(info.biSize, 40u);
    EXPECT_EQ(info.biHeight, 256);
    EXPECT_EQ(info.biPlanes, 1);
    EXPECT_EQ(info.biBitCount, 24);
    EXPECT_EQ(info.biCompression, 3u);
    EXPECT_EQ(info.biSizeImage, 4u);
    EXPECT_EQ(info.biXPelsPerMeter, 3780);
    EXPECT_EQ(info.biYPelsPerMeter, -2);
    EXPECT_EQ(info.biClrUsed, 1u);
    EXPECT_EQ(info.biClrImportant, 2u);
}

// ---------------------------------------------------------------- whole files

TEST(Writer, OnePixelAt24BitsByteForByte) {
    // A default BMP is one pixel, as the header bytes below show: width 1, height 1, depth 24.
    BMP image;
    // The alpha of 0x99 must not reach a 24-bit file.
    image.pixelAt(0, 0) = rgb(0x30, 0x20, 0x10, 0x99);
    ScratchFile file;
    // 58 bytes in all: 54 bytes of headers plus one 3-byte pixel padded to a 4-byte row. The image
    // size of 4 and the file size of 0x3A = 58 follow from that.
    const Bytes expected = {
        0x42, 0x4D, 0x3A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x36, 0x00, 0x00, 0x00,  // file header
        0x28, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,              // size, w, h
        0x01, 0x00, 0x18, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,              // planes .. image size
        0xC4, 0x0E, 0x00, 0x00, 0xC4, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x10, 0x20, 0x30, 0x00,  // blue, green, red, then one byte of padding; alpha is not written
    };
    EXPECT_EQ(saveAndRead(image, file), expected);
}

// Each row is 1024 × 3 = 3072 bytes, already a multiple of 4. The image is 3072 × 768 = 2359296
// bytes, and adding the 54 header bytes gives 2359350.
TEST(Writer, ConverterOutputIs1024By768At24BitsBottomRowFirst) {
    BMP image;
    ASSERT_TRUE(image.resize(1024, 768));
    // Every pixel tells its own column and row.
    auto colorOf = [](int x, int y) {
        // The low bytes of x and y go into the first two fields, and the high bits of x and y
        // share the third. That makes every pixel distinct, so a swapped row or column would show
        // up.
        return Pixel{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                     static_cast<std::uint8_t>(x >> 8 | (y >> 8) << 4), 0x77};
    };
    for (int x = 0; x < 1024; ++x) {
        for (int y = 0; y < 768; ++y) image.pixelAt(x, y) = colorOf(x, y);
    }
    ScratchFile file;
    const Bytes bytes = saveAndRead(image, file);
    ASSERT_EQ(bytes.size(), 2359350u);
    expectHeaders(bytes, {.fileSize = 2359350, .pixelOffset = 54, .width = 1024, .height = 768, .depth = 24,
                          .compression = 0, .imageSize = 2359296});

    // The first file row is the picture's row 767, the last its row 0.
    EXPECT_EQ(slice(bytes, 54, 3), (Bytes{0x00, 0xFF, 0x20}));
    // 767 rows of 3072 bytes after the headers is the last file row, which holds picture row 0.
    // Its first pixel, (0, 0), is all zero. The file row before it is picture row 767, column 0,
    // whose bytes are 0x00, 0xFF for y & 0xFF = 255, and 0x20 for (767 >> 8) << 4.
    EXPECT_EQ(slice(bytes, 54 + 767 * 3072, 3), (Bytes{0x00, 0x00, 0x00}));

    Bytes expectedRows;
    expectedRows.reserve(2359296);
    // The expected pixel data, built bottom row first in blue, green, red order with no padding,
    // since 3072 needs none.
    for (int y = 767; y >= 0; --y) {
        for (int x = 0; x < 1024; ++x) {
            const Pixel pixel = colorOf(x, y);
            expectedRows.insert(expectedRows.end(), {pixel.blue, pixel.green, pixel.red});
        }
    }
    const Bytes rows = slice(bytes, 54, expectedRows.size());
    // Compares the pixel data in a single pass. On a mismatch it reports one offset instead of
    // millions of byte failures.
    const auto mismatch = std::mismatch(rows.begin(), rows.end(), expectedRows.begin(), expectedRows.end());
    EXPECT_TRUE(mismatch.first == rows.end() && mismatch.second == expectedRows.end())
        << "rows differ at file offset " << 54 + (mismatch.first - rows.begin());

    // Saving leaves the object alone.
    EXPECT_EQ(image.getXPelsPerMeter(), 0);
    // Save writes 3780 but leaves the stored resolution at 0. The depth and the pixels are
    // untouched as well.
    EXPECT_EQ(image.getYPelsPerMeter(), 0);
    EXPECT_EQ(image.getBitDepth(), 24);
    EXPECT_EQ(image.pixelAt(1023, 767), colorOf(1023, 767));
}

// One picture per depth and width where the rounding of rows matters.
struct LayoutCase {
    const char* name;
    int depth;
    Picture picture;
    // Bytes that carry pixels: ceil(width × depth / 8).
    int rowLength;  // bytes that carry pixels
    // Zero bytes that round the row up to a multiple of 4.
    int padding;
    int paddedLength;
    // 54 header bytes, plus the colour table at 1, 4 and 8 bits or the three 4-byte masks at 16
    // bits.
    std::uint32_t pixelOffset;
    // Each row is given padded to paddedLength, with its padding included.
    std::vector<Bytes> fileRows;  // bottom row first
};

// googletest prints a failing parameter through this, so a case is shown by its name instead of a
// dump of its bytes.
void PrintTo(const LayoutCase& layout, std::ostream* out) { *out << layout.name; }

class WriterLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(WriterLayout, HeadersTableAndRowsAreAsLaidOut) {
    const LayoutCase& layout = GetParam();
    const int width = static_cast<int>(layout.picture.front().size());
    const int height = static_cast<int>(layout.picture.size());
    // Checks the case's own arithmetic before the file is read, so a mistyped case fails here and
    // not as a confusing row mismatch.
    ASSERT_EQ(layout.rowLength + layout.padding, layout.paddedLength);
    ASSERT_EQ(layout.paddedLength % 4, 0);
    ASSERT_EQ(layout.fileRows.size(), layout.picture.size());

    BMP image;
    paint(image, layout.depth, layout.picture);
    ScratchFile file;
    const Bytes bytes = saveAndRead(image, file);
    // Rows are stored padded, so the image size is height × paddedLength. The file size is the
    // pixel offset plus that.
    const auto imageSize = static_cast<std::uint32_t>(height * layout.paddedLength);
    // Only the 16-bit files declare compression 3, the bit-field masks. Every other depth declares
    // 0.
    expectHeaders(bytes, {.fileSize = layout.pixelOffset + imageSize,
                          .pixelOffset = layout.pixelOffset,
                          .width = width,
                          .height = height,
                          .depth = static_cast<std::uint16_t>(layout.depth),
                          .compression = layout.depth == 16 ? 3u : 0u,
                          .imageSize = imageSize});

    if (layout.depth <= 8) {
        // Entries are 4 bytes each, starting right after the headers in blue, green, red,
        // fourth-byte order. colorCount gives how many there are.
        for (int i = 0; i < image.colorCount(); ++i) {
            const Pixel entry = image.tableColor(i);
            EXPECT_EQ(slice(bytes, 54 + 4 * i, 4), (Bytes{entry.blue, entry.green, entry.red, entry.alpha}))
                << "table entry " << i;
        }
    } else if (layout.depth == 16) {
        // Three little-endian masks of 0xF800, 0x07E0 and 0x001F for red, green and blue, which is
        // why the 16-bit pixel offset is 54 + 12 = 66.
        const Bytes masks = {0x00, 0xF8, 0x00, 0x00, 0xE0, 0x07, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00};
        EXPECT_EQ(slice(bytes, 54, 12), masks);
    }

    // File row r starts at pixelOffset + r × paddedLength. Row 0 in the file is the picture's
    // bottom row.
    for (int r = 0; r < height; ++r) {
        const Bytes fileRow = slice(bytes, layout.pixelOffset + static_cast<std::size_t>(r * layout.paddedLength),
                                    static_cast<std::size_t>(layout.paddedLength));
        EXPECT_EQ(fileRow, layout.fileRows[static_cast<std::size_t>(r)]) << "file row " << r;
        // Padding must be zero bytes, whatever the pixels are.
        EXPECT_EQ(slice(fileRow, static_cast<std::size_t>(layout.rowLength), static_cast<std::size_t>(layout.padding)),
                  Bytes(static_cast<std::size_t>(layout.padding), 0))
            << "padding of file row " << r;
    }
}

// 127 and 128 sit on either side of the halfway point between black and white. At 1 bit, the
// expected first byte 0x81 shows grey128 becoming a set bit like white, and grey127 a clear bit
// like black.
constexpr Pixel grey127 = rgb(127, 127, 127);
constexpr Pixel grey128 = rgb(128, 128, 128);

// Pixel offsets: 62 is 54 plus a 2-entry table, 118 is 54 plus 16 entries, 1078 is 54 plus 256
// entries, and 66 is 54 plus the masks. Rows: for example, 33 pixels at 1 bit take 5 bytes, padded
// by 3 to 8.
INSTANTIATE_TEST_SUITE_P(
    DepthsAndWidths, WriterLayout,
    testing::Values(
        // Bit 7 holds the leftmost pixel; the 33rd pixel alone fills the fifth byte's bit 7.
        LayoutCase{"Depth1Width33", 1,
                   {row(33, black, {{0, grey128}, {1, grey127}, {7, white}, {32, white}}), row(33, white)},
                   5, 3, 8, 62,
                   {{0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0, 0, 0}, {0x81, 0x00, 0x00, 0x00, 0x80, 0, 0, 0}}},
        LayoutCase{"Depth1Width9", 1, {row(9, white)}, 2, 2, 4, 62, {{0xFF, 0x80, 0, 0}}},
        LayoutCase{"Depth1Width1", 1, {row(1, white)}, 1, 3, 4, 62, {{0x80, 0, 0, 0}}},
        // The left pixel of each pair in the high nibble; an odd last pixel leaves the low nibble 0.
        LayoutCase{"Depth4Width3", 4,
                   {row(3, white, {{0, rgb(255, 0, 0)}, {1, rgb(0, 0, 255)}, {2, rgb(192, 192, 192)}}),
                    row(3, white)},
                   2, 2, 4, 118, {{0xFF, 0xF0, 0, 0}, {0x9C, 0x80, 0, 0}}},
        LayoutCase{"Depth4Width9", 4, {row(9, white)}, 5, 3, 8, 118, {{0xFF, 0xFF, 0xFF, 0xFF, 0xF0, 0, 0, 0}}},
        // Colours not in the table are written as the nearest entry's index.
        LayoutCase{"Depth8Width5", 8,
                   {row(5, black, {{0, rgb(0, 128, 0)}, {1, grey128}, {2, rgb(250, 250, 250)}, {4, rgb(64, 32, 0)}}),
                    row(5, white)},
                   5, 3, 8, 1078,
                   {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0}, {0x02, 0xA4, 0xFF, 0x00, 0x0A, 0, 0, 0}}},
        // Little-endian 5-6-5 words; alpha never reaches the file.
        LayoutCase{"Depth16Width3", 16,
                   {row(3, white, {{0, rgb(255, 255, 255, 200)}, {1, rgb(8, 4, 8)}, {2, rgb(7, 3, 7)}}),
                    row(3, white, {{0, rgb(255, 0, 0, 9)}, {1, rgb(0, 255, 0)}, {2, rgb(0, 0, 255)}})},
                   6, 2, 8, 66,
                   {{0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0, 0}, {0xFF, 0xFF, 0x21, 0x08, 0x00, 0x00, 0, 0}}},
        LayoutCase{"Depth16Width1", 16, {row(1, rgb(16, 32, 64))}, 2, 2, 4, 66, {{0x08, 0x11, 0, 0}}},
        LayoutCase{"Depth24Width1", 24, {row(1, rgb(3, 2, 1, 4)), row(1, rgb(30, 20, 10, 40))}, 3, 1, 4, 54,
                   {{0x0A, 0x14, 0x1E, 0}, {0x01, 0x02, 0x03, 0}}},
        LayoutCase{"Depth24Width5", 24,
                   {{rgb(1, 2, 3), rgb(4, 5, 6), rgb(7, 8, 9), rgb(10, 11, 12), rgb(13, 14, 15)}}, 15, 1, 16, 54,
                   {{3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10, 15, 14, 13, 0}}},
        // At 32 bits the alpha byte is written too.
        LayoutCase{"Depth32Width2", 32, {{rgb(3, 2, 1, 4), rgb(7, 6, 5, 8)}, {rgb(11, 10, 9, 12), white}}, 8, 0, 8,
                   54, {{0x09, 0x0A, 0x0B, 0x0C, 0xFF, 0xFF, 0xFF, 0x00}, {1, 2, 3, 4, 5, 6, 7, 8}}}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// Leaves the default single pixel in place, so the file is the 1078 bytes of headers and table
// plus one padded 4-byte row.
TEST(Writer, IndexedDepthsWriteTheWholeTableAsStored) {
    BMP image;
    ASSERT_TRUE(image.changeBitDepth(8));
    ScratchFile standard("standard");
    const Bytes bytes = saveAndRead(image, standard);
    ASSERT_EQ(bytes.size(), 1078u + 4u);
    EXPECT_EQ(le32(bytes, 10), 1078u);
    // Offset 46 is the colours-used count. A 0 there means the whole table of 2^depth entries is
    // in use.
    EXPECT_EQ(le32(bytes, 46), 0u);  // all 256 entries are written, none is declared unused
    for (int i = 0; i < 256; ++i) {
        const Pixel entry = image.tableColor(i);
        // At this depth every entry's fourth byte is written as 0.
        EXPECT_EQ(slice(bytes, 54 + 4 * i, 4), (Bytes{entry.blue, entry.green, entry.red, 0})) << "entry " << i;
    }
    // Spot checks of particular entries. Entries 2 and 32 hold the same colour, so a lookup by
    // colour can match more than one index.
    EXPECT_EQ(slice(bytes, 54 + 4 * 2, 4), (Bytes{0x00, 0x80, 0x00, 0x00}));
    EXPECT_EQ(slice(bytes, 54 + 4 * 32, 4), (Bytes{0x00, 0x80, 0x00, 0x00}));
    EXPECT_EQ(slice(bytes, 54 + 4 * 9, 4), (Bytes{0xF0, 0xCA, 0xA6, 0x00}));
    EXPECT_EQ(slice(bytes, 54 + 4 * 246, 4), (Bytes{0xF0, 0xFB, 0xFF, 0x00}));
    EXPECT_EQ(slice(bytes, 54 + 4 * 255, 4), (Bytes{0xFF, 0xFF, 0xFF, 0x00}));
    // The default pixel is written as index 255, whose entry is 0xFF, 0xFF, 0xFF.
    EXPECT_EQ(bytes[1078], 255);  // the white pixel

    // An entry set by hand goes out as stored, its fourth byte included, and
    // the pixels of its colour are written with its index.
    ASSERT_TRUE(image.changeBitDepth(4));
    // A fourth byte of 7 here shows that the entry's stored alpha is written, not forced to 0.
    ASSERT_TRUE(image.setTableColor(1, rgb(1, 2, 3, 7)));
    // The colour is set without alpha. The test expects it to match entry 1 by its colour alone.
    image.pixelAt(0, 0) = rgb(1, 2, 3);
    ScratchFile custom("custom");
    const Bytes customBytes = saveAndRead(image, custom);
    // 118 bytes of headers and a 16-entry table, plus one 4-byte row.
    ASSERT_EQ(customBytes.size(), 118u + 4u);
    EXPECT_EQ(slice(customBytes, 54 + 4, 4), (Bytes{3, 2, 1, 7}));
    // The leftmost pixel takes the high nibble, so index 1 gives 0x10.
    EXPECT_EQ(customBytes[118], 0x10);
}

// The cases cover zero on both axes, each axis zero alone, and a negative value kept as it is.
TEST(Writer, ResolutionZeroIsWrittenAs3780AndAnyOtherValueAsItIs) {
    struct Case {
        std::int32_t x, y, writtenX, writtenY;
    };
    const Case cases[] = {{0, 0, 3780, 3780}, {500, 0, 500, 3780}, {0, -7, 3780, -7}, {-1, 1, -1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "resolution " << c.x << " x " << c.y);
        // The resolution reaches an object only from a file.
        BMP source;
        ScratchFile crafted("crafted");
        // A default one-pixel 24-bit file of 58 bytes, whose resolution fields at offsets 38 and
        // 42 are then overwritten.
        Bytes bytes = saveAndRead(source, crafted);
        ASSERT_EQ(bytes.size(), 58u);
        putLe32(bytes, 38, static_cast<std::uint32_t>(c.x));
        putLe32(bytes, 42, static_cast<std::uint32_t>(c.y));
        writeFileBytes(crafted.name(), bytes);

        BMP image;
        bool loaded = false;
        // Any messages from loading are captured and discarded. Only the result is checked.
        captureStdout([&] { loaded = image.load(crafted.name()); });
        ASSERT_TRUE(loaded);
        ASSERT_EQ(image.getXPelsPerMeter(), c.x);
        ASSERT_EQ(image.getYPelsPerMeter(), c.y);

        ScratchFile written("written");
        const Bytes out = saveAndRead(image, written);
        ASSERT_EQ(out.size(), 58u);
        // Only a zero is replaced by 3780. Other values, including negative ones, are written back
        // unchanged.
        EXPECT_EQ(le32Signed(out, 38), c.writtenX);
        EXPECT_EQ(le32Signed(out, 42), c.writtenY);
        // 3780 is only written, never stored.
        EXPECT_EQ(image.getXPelsPerMeter(), c.x);
        EXPECT_EQ(image.getYPelsPerMeter(), c.y);
    }
}

// ---------------------------------------------------------------- row encoders

// Each encoder in both its forms: as length bytes at a pointer, and as a span.
struct EncoderForms {
    int depth;
    // The two overloads share a name, and the member-pointer types pick out each one from the same
    // `&BMP::packRowN` in the table below.
    bool (BMP::*pointerForm)(std::uint8_t*, int, int) const;
    bool (BMP::*spanForm)(std::span<std::uint8_t>, int) const;
};

const EncoderForms encoders[] = {{32, &BMP::packRow32, &BMP::packRow32},
                                 {24, &BMP::packRow24, &BMP::packRow24},
                                 {8, &BMP::packRow8, &BMP::packRow8},
                                 {4, &BMP::packRow4, &BMP::packRow4},
                                 {1, &BMP::packRow1, &BMP::packRow1}};

TEST(RowEncoders, RefuseAShortBufferOrOutsideRowAndWriteOnlyThePixelBytes) {
    // 5 pixels take 20 bytes at 32 bits and 15 at 24. At 8 bits they take 5 bytes, at 4 bits
    // ceil(5/2) = 3, and at 1 bit ceil(5/8) = 1.
    const int rowLengths[] = {20, 15, 5, 3, 1};  // for 5 pixels, in the order of `encoders`
    constexpr std::uint8_t untouched = 0xAA;
    for (std::size_t i = 0; i < std::size(encoders); ++i) {
        const EncoderForms& encoder = encoders[i];
        const int rowLength = rowLengths[i];
        SCOPED_TRACE(testing::Message() << "depth " << encoder.depth);
        BMP image;
        ASSERT_TRUE(image.changeBitDepth(encoder.depth));
        ASSERT_TRUE(image.resize(5, 2));
        // Random pixels make it unlikely that a correct row's first byte equals the 0xAA sentinel
        // by chance, which the check below relies on.
        paintNoise(image);
        Bytes written[2];
        for (const bool viaSpan : {false, true}) {
            const auto pack = [&](Bytes& buffer, int length, int y) {
                // The span form gets a view of exactly length bytes, so both forms see the same
                // size.
                return viaSpan ? (image.*encoder.spanForm)(std::span(buffer).first(static_cast<std::size_t>(length)), y)
                               : (image.*encoder.pointerForm)(buffer.data(), length, y);
            };
            Bytes buffer(32, untouched);
            // One byte short of a full row must be refused.
            EXPECT_FALSE(pack(buffer, rowLength - 1, 1));
            // A row outside the picture is refused, not read from past the grid.
            EXPECT_FALSE(pack(buffer, rowLength, -1));
            EXPECT_FALSE(pack(buffer, rowLength, 2));
            // A refused call writes nothing at all, not even a partial row.
            EXPECT_EQ(buffer, Bytes(32, untouched));

            EXPECT_TRUE(pack(buffer, rowLength, 1));
            EXPECT_NE(buffer[0], untouched);
            // Even with a larger buffer, only the row's own bytes are written, with no padding.
            // Everything past rowLength keeps the sentinel.
            EXPECT_EQ(slice(buffer, static_cast<std::size_t>(rowLength), 32 - static_cast<std::size_t>(rowLength)),
                      Bytes(32 - static_cast<std::size_t>(rowLength), untouched));
            written[viaSpan] = buffer;
        }
        // Both forms painted from the same noise, so their rows must agree byte for byte.
        EXPECT_EQ(written[0], written[1]) << "the two forms wrote different rows";
    }
}

// Only the depths with a colour table have indices to pack: elsewhere the
// indexed encoders refuse at once, silently, and touch nothing.
TEST(RowEncoders, IndexedEncodersRefuseADepthWithoutATable) {
    for (const int depth : {16, 24, 32}) {
        BMP image;
        ASSERT_TRUE(image.changeBitDepth(depth));
        ASSERT_TRUE(image.resize(5, 1));
        for (const EncoderForms& encoder : encoders) {
            // Only the 1-, 4- and 8-bit encoders are tried here.
            if (encoder.depth > 8) continue;
            SCOPED_TRACE(testing::Message() << "packRow" << encoder.depth << " at depth " << depth);
            Bytes buffer(8, 0xAA);
            bool packed = true;
            EXPECT_EQ(captureStdout([&] {
                          // The span form runs only when the pointer form has returned false. A
                          // true from either one fails the check.
                          packed = (image.*encoder.pointerForm)(buffer.data(), 8, 0) ||
                                   (image.*encoder.spanForm)(buffer, 0);
                      }),
                      "");
            EXPECT_FALSE(packed);
            EXPECT_EQ(buffer, Bytes(8, 0xAA));
        }
    }
}

// ---------------------------------------------------------------- failures

TEST(WriterFailure, UnopenableNameIsReportedAndFalse) {
    const ScratchDir dir;
    const std::string name = (dir / "no-such-directory" / "out.bmp").string();
    BMP image;
    bool saved = true;
    // The message names the full path that could not be opened.
    EXPECT_EQ(captureStdout([&] { saved = image.save(name.c_str()); }),
              errorMessage({"Cannot open file " + name + " for output."}));
    EXPECT_FALSE(saved);

    // Warnings stay off for the rest of this scope. The same failure must then print nothing and
    // still return false.
    WarningsSetting quiet(false);
    saved = true;
    EXPECT_EQ(captureStdout([&] { saved = image.save(name.c_str()); }), "");
    EXPECT_FALSE(saved);
    // A failed open must leave no file behind.
    EXPECT_FALSE(std::filesystem::exists(name));
}

TEST(WriterFailure, FullDeviceIsReportedOnceAndFalse) {
    // /dev/full accepts opening but fails every write for lack of space. Without it, the test is
    // skipped.
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no writable /dev/full";
    struct Case {
        int depth, width, height;
    };
    // Small files fail only when the stream is flushed at close; large ones while rows are written.
    const Case cases[] = {{24, 1, 1}, {1, 1, 1}, {24, 1024, 768}, {16, 700, 300}, {8, 300, 200}, {32, 2000, 2}};
    // With a worker encoding beside it, the write fails while the worker may
    // be ahead or waiting for a buffer; either way it is stopped and joined.
    for (SavePath path : {SavePath::OneThread, SavePath::WithWorker}) {
        // Selects how save runs for this scope, and supplies the matching options to pass to save.
        const SavePathSetting savePath(path);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at depth " << c.depth << ", "
                                            << nameOf(path));
            BMP image;
            ASSERT_TRUE(image.changeBitDepth(c.depth));
            ASSERT_TRUE(image.resize(c.width, c.height));
            bool saved = true;
            // Exactly one message per failed save, even though a large picture fails on many row
            // writes.
            EXPECT_EQ(captureStdout([&] { saved = image.save("/dev/full", savePath.options()); }), writeFailure);
            EXPECT_FALSE(saved);

            WarningsSetting quiet(false);
            saved = true;
            EXPECT_EQ(captureStdout([&] { saved = image.save("/dev/full", savePath.options()); }), "");
            EXPECT_FALSE(saved);
        }
    }
}

// 2^26 pixels × 32 bits = 2^31 bits, the row length the format limit refuses.
TEST(WriterFailure, PictureTooLargeForTheFormatIsRefusedBeforeOpening) {
    // The cheapest such picture: one row of 2^26 pixels at 32 bits is 2^31 bits long.
    BMP image;
    ASSERT_TRUE(image.changeBitDepth(32));
    ASSERT_TRUE(image.resize(67108864, 1));

    ScratchFile absent("absent");
    bool saved = true;
    EXPECT_EQ(captureStdout([&] { saved = image.save(absent.name()); }),
              errorMessage({"Cannot save " + std::string(absent.name()) +
                            ": the picture is too large for a BMP file."}));
    EXPECT_FALSE(saved);
    // The refusal comes before the file is opened, so no file is created.
    EXPECT_FALSE(absent.exists());

    // An existing file is not even truncated.
    ScratchFile existing("existing");
    // An existing file's contents must survive a refused save unchanged.
    writeFileBytes(existing.name(), {'k', 'e', 'e', 'p'});
    WarningsSetting quiet(false);
    saved = true;
    EXPECT_EQ(captureStdout([&] { saved = image.save(existing.name()); }), "");
    EXPECT_FALSE(saved);
    EXPECT_EQ(readFileBytes(existing.name()), (Bytes{'k', 'e', 'e', 'p'}));
}

TEST(WriterFailure, FormatLimitsLieAt2To31ForRowBitsAndFileSize) {
    using vellumar::detail::fitsBmpFormat;
    struct Case {
        std::int64_t width, height;
        int depth;
        bool fits;
    };
    // Each pair lies just inside and just outside one limit, at depths where
    // it falls differently.
    const Case cases[] = {
        // The bits of one row: a whole number of pixels at 32 bits, not at 24.
        {67108863, 1, 32, true},  // 2^31 - 32 bits
        {67108864, 1, 32, false},  // 2^31 bits
        {89478485, 1, 24, true},  // 2^31 - 8 bits
        {89478486, 1, 24, false},  // 2^31 + 16 bits
        {2147483647, 1, 1, true},  // at 1 bit every width inside int
        // The file's size: rows of 4 bytes after the 54 header bytes, and at
        // 8 bits the 1,024 of the colour table too.
        {1, 536870898, 24, true},  // 2^31 - 2 bytes
        {1, 536870899, 24, false},  // 2^31 + 2 bytes
        {4, 536870642, 8, true},  // 2^31 - 2 bytes
        {4, 536870643, 8, false},  // 2^31 + 2 bytes
        // The largest sizes of all, with no overflow on the way.
        {2147483647, 2147483647, 32, false},
    };
    // For example, 536870898 rows of 4 bytes plus 54 is 2147483646 bytes, which fits, while one
    // more row gives 2^31 + 2, which does not. At 8 bits the same arithmetic uses 1078 bytes ahead
    // of the rows.
    for (const Case& c : cases) {
        EXPECT_EQ(fitsBmpFormat(c.width, c.height, c.depth), c.fits)
            << c.width << " x " << c.height << " at depth " << c.depth;
    }
}

}  // namespace
