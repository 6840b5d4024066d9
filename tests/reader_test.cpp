/*
 * Tests for the BMP reader, run against scratch files the tests write and delete. readExact is
 * checked on the same bytes from a file and from memory. Refused headers are checked for the
 * message, the result and the state left in an object already in use, under an allocation limit.
 * Accepted headers and pixel rows at 1, 4, 8, 16, 24 and 32 bits are checked pixel by pixel, and
 * so are files that end early. Each load is also repeated with warnings silenced, which must
 * change only what is printed. Last, the row decoders are called directly with short buffers and
 * with rows or depths that do not fit the object.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "allocation_probe.h"
#include <vellumar/bmp.h>
#include "bmp_builder.h"
#include "crafted_files.h"
#include "read_exact.h"
#include "reader_support.h"

namespace {

using vellumar::BMP;
using vellumar::Pixel;
using namespace quorvel::testing;

// Serves both as the allocation limit during a refused load and as the bound the largest
// allocation must stay under.
constexpr std::size_t oneMebibyte = std::size_t{1} << 20;

// ---------------------------------------------------------------------------
// readExact

// The same reads from a file and from the same bytes in memory.
TEST(ReadExact, StoresOnlyWholeItemsAndFailsOnceTheSourceHasEnded) {
    // readFrom consumes these in order: 4 bytes, then nothing, then a request for 8 when 6 remain.
    const Bytes tenBytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // Run once per source, so the file and memory sources must give identical results and leave
    // identical buffers.
    const auto readFrom = [](vellumar::detail::ByteSource& source) {
        std::uint8_t whole[4] = {};
        // Two items of two bytes each, so the first four bytes are stored.
        EXPECT_TRUE(vellumar::detail::readExact(whole, 2, 2, source));
        EXPECT_EQ(std::vector<std::uint8_t>(whole, whole + 4), (std::vector<std::uint8_t>{1, 2, 3, 4}));

        EXPECT_TRUE(vellumar::detail::readExact(whole, 4, 0, source)) << "nothing asked, nothing missing";

        // Six bytes remain: one whole item of four, then two bytes of a second.
        std::uint8_t partial[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
        // Two items of four need 8 bytes and only 6 remain. The expected buffer shows that the
        // first whole item (5 to 8) is stored, and the two bytes of the second item are never
        // written.
        EXPECT_FALSE(vellumar::detail::readExact(partial, 4, 2, source));
        EXPECT_EQ(std::vector<std::uint8_t>(partial, partial + 8),
                  (std::vector<std::uint8_t>{5, 6, 7, 8, 0xEE, 0xEE, 0xEE, 0xEE}));

        // Any read after the failure must fail, whatever it asks for.
        std::uint8_t after = 0xEE;
        EXPECT_FALSE(vellumar::detail::readExact(&after, 1, 1, source));
        EXPECT_FALSE(vellumar::detail::readExact(&after, 1, 0, source)) << "the end was already met";
        // Neither failed read wrote anything.
        EXPECT_EQ(after, 0xEE);
    };

    const ScratchFile scratch("read_exact", tenBytes);
    std::FILE* file = std::fopen(scratch.name(), "rb");
    ASSERT_NE(file, nullptr);
    // The source is told the file's length as well as given the open file.
    vellumar::detail::ByteSource fromFile(file, tenBytes.size());
    {
        SCOPED_TRACE("from a file");
        readFrom(fromFile);
    }
    // Closed only after readFrom has finished with the source.
    std::fclose(file);

    // A heap copy of exactly ten bytes, so that the sanitizer build sees any read past them.
    const auto copy = std::make_unique<std::uint8_t[]>(tenBytes.size());
    std::copy(tenBytes.begin(), tenBytes.end(), copy.get());
    vellumar::detail::ByteSource fromMemory(std::span<const std::uint8_t>(copy.get(), tenBytes.size()));
    // This trace stays active until the end of the test, which covers the memory run.
    SCOPED_TRACE("from memory");
    readFrom(fromMemory);
}

// ---------------------------------------------------------------------------
// Refused files: message, result and the state left behind.

// An object unlike the reset state in every respect: 3 x 2 at depth 8, a
// drawn pixel, a changed table entry and a resolution of its own.
void prepareUsedObject(BMP& image) {
    // A 24-bit 3 x 2 file with its pixel data starting right after the 54 header bytes.
    Headers headers = fileHeaders(24, 3, 2, 54);
    headers.biXPelsPerMeter = 1111;
    headers.biYPelsPerMeter = 2222;
    // Each row lists three pixels of three bytes each.
    const Bytes bytes = headers.start().row({1, 2, 3, 4, 5, 6, 7, 8, 9}).row({9, 8, 7, 6, 5, 4, 3, 2, 1}).bytes;
    const ScratchFile file("used_object", bytes);
    // An ASSERT in a void helper returns only from the helper, so a failure here is recorded but
    // the calling test goes on.
    ASSERT_TRUE(image.load(file.name()));
    ASSERT_TRUE(image.changeBitDepth(8));
    ASSERT_TRUE(image.setTableColor(3, Pixel{1, 2, 3, 4}));
    image.pixelAt(2, 1) = Pixel{9, 8, 7, 6};
}

// Each case from refusalCases() gives the file bytes (or no file), the expected message and which
// state the object must be left in.
class HeaderRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(HeaderRefusal, PrintsOnlyTheFirstFailingTestAndLeavesTheStateItsOutcomeGives) {
    const RefusalCase& refusal = GetParam();
    // When fileExists is false, the load sees a path with no file behind it.
    const ScratchFile file("refusal");  // absent until written
    if (refusal.fileExists) writeFileBytes(file.name(), refusal.bytes);
    const std::string path = file.name();

    BMP image;
    prepareUsedObject(image);
    // Taken before the load, for the cases that must leave the object untouched.
    const Snapshot before(image);
    // Cleared so that the measured maximum covers only this load.
    resetLargestAllocation();
    LoadOutcome outcome;
    {
        // A reader that asked for the picture's memory would fail here at once
        // rather than paint gigabytes white.
        const AllocationLimit limit(oneMebibyte);
        outcome = loadCapturing(image, path);
    }
    // Checked after the limit's scope has ended.
    EXPECT_LT(largestAllocation(), oneMebibyte);
    EXPECT_FALSE(outcome.result);
    // forFile builds the expected message for this path.
    EXPECT_EQ(outcome.output, forFile(refusal.output, path));

    // 1111 and 2222 come from prepareUsedObject. 3333 and 4444 are the resolution the fileHeaders
    // files carry, as the accepted tests also expect, so this case shows the header was taken in
    // before the refusal.
    switch (refusal.after) {
        case After::Unchanged:
            EXPECT_EQ(Snapshot(image), before);
            break;
        case After::ResetOwnResolution:
            expectResetState(image);
            EXPECT_EQ(image.getXPelsPerMeter(), 1111);
            EXPECT_EQ(image.getYPelsPerMeter(), 2222);
            break;
        case After::ResetFileResolution:
            expectResetState(image);
            EXPECT_EQ(image.getXPelsPerMeter(), 3333);
            EXPECT_EQ(image.getYPelsPerMeter(), 4444);
            break;
    }

    // Silenced: nothing printed, the same result and the same object.
    BMP silenced;
    prepareUsedObject(silenced);
    const LoadOutcome quiet = loadSilenced(silenced, path);
    EXPECT_FALSE(quiet.result);
    EXPECT_EQ(quiet.output, "");
    // Silencing must not change what is refused or what state is left.
    EXPECT_EQ(Snapshot(silenced), Snapshot(image));
}

// The case name becomes the test name, so each name must be unique and be a valid gtest name.
INSTANTIATE_TEST_SUITE_P(Reader, HeaderRefusal, ::testing::ValuesIn(refusalCases()),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

TEST(Reader, RefusesAPictureWhoseMemoryCannotBeHad) {
    // At 24 bits a row of 200 pixels is 600 bytes with no padding, so 100 rows give 60,000 bytes
    // of zeros.
    const ScratchFile file("no_memory", fileHeaders(24, 200, 100, 54).start().repeat(0, 600 * 100).bytes);
    const std::string path = file.name();
    BMP image;
    LoadOutcome outcome;
    {
        // The grid needs 200 x 100 = 20,000 pixels of four bytes each, which is more than the
        // 65,536 allowed.
        const AllocationLimit limit(64 * 1024);  // the grid needs 80,000 bytes
        outcome = loadCapturing(image, path);
    }
    EXPECT_FALSE(outcome.result);
    EXPECT_EQ(outcome.output, forFile(tooLarge("200 x 100"), path));
    // The header's resolution is kept even though the pixels could not be had.
    expectResetState(image);
    EXPECT_EQ(image.getXPelsPerMeter(), 3333);
}

// ---------------------------------------------------------------------------
// Accepted headers: colour table, extra data and where the rows begin.

class AcceptedHeaders : public ::testing::TestWithParam<AcceptedCase> {};

// Some accepted headers still end in a false result; the case states both the result and the
// message.
TEST_P(AcceptedHeaders, ReadTheTableSkipTheExtraDataAndFindTheRows) {
    const AcceptedCase& accepted = GetParam();
    const ScratchFile file("accepted", accepted.bytes);
    const std::string path = file.name();
    BMP image;
    const LoadOutcome outcome = loadCapturing(image, path);
    EXPECT_EQ(outcome.result, accepted.result);
    EXPECT_EQ(outcome.output, forFile(accepted.output, path));
    EXPECT_EQ(image.getBitDepth(), accepted.depth);
    EXPECT_EQ(image.getWidth(), accepted.width);
    EXPECT_EQ(image.getHeight(), accepted.height);
    EXPECT_EQ(image.getXPelsPerMeter(), 3333);
    EXPECT_EQ(image.getYPelsPerMeter(), 4444);
    // Only the entries and pixels the case lists are checked.
    for (const TableEntry& entry : accepted.table) {
        EXPECT_EQ(image.tableColor(entry.index), entry.color) << "table entry " << entry.index;
    }
    for (const PixelValue& pixel : accepted.pixels) {
        EXPECT_EQ(image.pixelAt(pixel.x, pixel.y), pixel.color) << "pixel " << pixel.x << ", " << pixel.y;
    }

    BMP silenced;
    const LoadOutcome quiet = loadSilenced(silenced, path);
    EXPECT_EQ(quiet.result, accepted.result);
    EXPECT_EQ(quiet.output, "");
    EXPECT_EQ(Snapshot(silenced), Snapshot(image));
}

INSTANTIATE_TEST_SUITE_P(Reader, AcceptedHeaders, ::testing::ValuesIn(acceptedCases()),
                         [](const ::testing::TestParamInfo<AcceptedCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Pixel rows

struct RowCase {
    int depth;
    int width;
};

// For example, Depth1Width33.
std::string rowName(const RowCase& row) {
    return "Depth" + std::to_string(row.depth) + "Width" + std::to_string(row.width);
}

std::string rowCaseName(const ::testing::TestParamInfo<RowCase>& info) { return rowName(info.param); }

class IndexedRows : public ::testing::TestWithParam<RowCase> {};

// A table whose entries differ from the standard ones and carry an alpha
// byte; at one bit it lists white first.
Pixel indexedEntry(int depth, int i) {
    // Reversing the order catches a reader that uses its own table instead of the file's.
    if (depth == 1) return i == 0 ? white : black;
    // For example, i = 2 gives 6, 253, 14 and an alpha of 3. The alpha is never zero, so the
    // reader must copy it from the table.
    return Pixel{static_cast<std::uint8_t>(3 * i), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(7 * i),
                 static_cast<std::uint8_t>(i + 1)};
}

TEST_P(IndexedRows, LookEveryIndexUpAndIgnoreUnusedBitsAndPadding) {
    const int depth = GetParam().depth;
    const int width = GetParam().width;
    const int height = 3;
    // 2, 16 or 256 table entries for depths 1, 4 and 8.
    const int colors = 1 << depth;
    // For example, at depth 4, x = 2 and y = 1 give (10 + 3 + 0) % 16 = 13.
    auto indexAt = [&](int x, int y) { return (5 * x + 3 * y + x / 7) % colors; };

    // The 4 bytes per entry place the pixel data right after the table.
    ByteWriter out = fileHeaders(depth, width, height, static_cast<std::uint32_t>(54 + 4 * colors)).start();
    for (int i = 0; i < colors; ++i) {
        const Pixel p = indexedEntry(depth, i);
        out.entry(p.blue, p.green, p.red, p.alpha);
    }
    // Rows are written bottom first, so the first row written must come out as y = height - 1.
    for (int y = height - 1; y >= 0; --y) {
        // Unused low bits of the last byte are set, as is every padding byte.
        Bytes row((static_cast<std::size_t>(width) * depth + 7) / 8, 0xFF);
        for (int x = 0; x < width; ++x) {
            const int bit = x * depth;
            // Pixels fill each byte from the top bit down. At depth 4, x = 0 gives shift 4 (the
            // high nibble) and x = 1 gives shift 0.
            const int shift = 8 - depth - bit % 8;
            std::uint8_t& byte = row[static_cast<std::size_t>(bit / 8)];
            // Clears the pixel's field in the 0xFF byte, then writes its index there.
            byte = static_cast<std::uint8_t>((byte & ~((colors - 1) << shift)) | indexAt(x, y) << shift);
        }
        // Pads the row with 0xFF bytes.
        out.row(row, 0xFF);
    }

    BMP image;
    const ScratchFile file("rows", out.bytes);
    const LoadOutcome outcome = loadCapturing(image, file.name());
    EXPECT_TRUE(outcome.result);
    // A well-formed file prints no warnings.
    EXPECT_EQ(outcome.output, "");
    ASSERT_EQ(image.getWidth(), width);
    ASSERT_EQ(image.getHeight(), height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            EXPECT_EQ(image.pixelAt(x, y), indexedEntry(depth, indexAt(x, y))) << "pixel " << x << ", " << y;
        }
    }
}

// Width 33 leaves a part byte and padding at 1 bit, while width 8 fills one byte exactly. Widths 3
// and 1 leave an unused nibble at 4 bits, and width 5 needs padding at 8 bits.
INSTANTIATE_TEST_SUITE_P(Reader, IndexedRows,
                         ::testing::Values(RowCase{1, 33}, RowCase{1, 8}, RowCase{4, 3}, RowCase{4, 1},
                                           RowCase{8, 5}),
                         rowCaseName);

class TrueColorRows : public ::testing::TestWithParam<RowCase> {};

TEST_P(TrueColorRows, CopyTheBytesBlueFirstWithAlphaOnlyAt32Bits) {
    const int depth = GetParam().depth;
    const int width = GetParam().width;
    const int height = 2;
    const int bytesPerPixel = depth / 8;
    // Distinct for every position and byte; for example, x = 2, y = 1 and k = 2 give 80 + 20 + 1 +
    // 1 = 102.
    auto byteAt = [](int x, int y, int k) { return static_cast<std::uint8_t>(40 * k + 10 * x + y + 1); };

    // No colour table at these depths, so the rows start at 54.
    ByteWriter out = fileHeaders(depth, width, height, 54).start();
    for (int y = height - 1; y >= 0; --y) {
        Bytes row;
        for (int x = 0; x < width; ++x) {
            for (int k = 0; k < bytesPerPixel; ++k) row.push_back(byteAt(x, y, k));
        }
        out.row(row, 0xFF);
    }

    BMP image;
    const ScratchFile file("rows", out.bytes);
    const LoadOutcome outcome = loadCapturing(image, file.name());
    EXPECT_TRUE(outcome.result);
    EXPECT_EQ(outcome.output, "");
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Pixel expected{byteAt(x, y, 0), byteAt(x, y, 1), byteAt(x, y, 2),
                                 depth == 32 ? byteAt(x, y, 3) : std::uint8_t{0}};
            EXPECT_EQ(image.pixelAt(x, y), expected) << "pixel " << x << ", " << y;
        }
    }
}

// Rows of 3 and 15 bytes are padded to 4 and 16, and the 32-bit row of 12 bytes needs no padding.
INSTANTIATE_TEST_SUITE_P(Reader, TrueColorRows,
                         ::testing::Values(RowCase{24, 1}, RowCase{24, 5}, RowCase{32, 3}), rowCaseName);

struct SixteenBitCase {
    std::string name;
    bool fileMasks;  // 5-6-5 masks in the file, else the 5-5-5 default
    std::uint16_t words[2][3];  // [y][x]
    Pixel expected[2][3];
};

class SixteenBitRows : public ::testing::TestWithParam<SixteenBitCase> {};

TEST_P(SixteenBitRows, KeepTheTopFiveBitsOfEachField) {
    const SixteenBitCase& sixteen = GetParam();
    // 66 = 54 plus three 4-byte masks. Compression 3 means the file supplies its masks, and 0
    // means the default is used.
    Headers headers = fileHeaders(16, 3, 2, sixteen.fileMasks ? 66 : 54);
    headers.biCompression = sixteen.fileMasks ? 3 : 0;
    ByteWriter out = headers.start();
    if (sixteen.fileMasks) out.mask(0xF800).mask(0x07E0).mask(0x001F);
    for (int y = 1; y >= 0; --y) {
        for (std::uint16_t word : sixteen.words[y]) out.u16(word);
        out.u16(0xFFFF);  // padding: three words make six bytes
    }

    BMP image;
    const ScratchFile file("sixteen", out.bytes);
    const LoadOutcome outcome = loadCapturing(image, file.name());
    EXPECT_TRUE(outcome.result);
    EXPECT_EQ(outcome.output, "");
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(image.pixelAt(x, y), sixteen.expected[y][x])
                << "word " << std::hex << sixteen.words[y][x] << " at " << std::dec << x << ", " << y;
        }
    }
}

// Under 5-5-5, 0x7FFF gives 31 in every field, and 31 kept as the top five bits is 248. 0x0421
// gives 1 in each field, which is 8, and the unused top bit of 0x8000 gives black. Under 5-6-5,
// 0x0020 sets only the lowest green bit, which is dropped. 0x0840 gives red 1 and green 2, and
// both come out as 8.
INSTANTIATE_TEST_SUITE_P(
    Reader, SixteenBitRows,
    ::testing::Values(
        SixteenBitCase{"DefaultMasks",
                       false,
                       {{0x7FFF, 0x001F, 0x8000}, {0x7C00, 0x03E0, 0x0421}},
                       {{Pixel{248, 248, 248, 0}, Pixel{248, 0, 0, 0}, Pixel{0, 0, 0, 0}},
                        {Pixel{0, 0, 248, 0}, Pixel{0, 248, 0, 0}, Pixel{8, 8, 8, 0}}}},
        SixteenBitCase{"FileMasks565",
                       true,
                       {{0xFFFF, 0x0020, 0x07E0}, {0xF800, 0x001F, 0x0840}},
                       {{Pixel{248, 248, 248, 0}, Pixel{0, 0, 0, 0}, Pixel{0, 248, 0, 0}},
                        {Pixel{0, 0, 248, 0}, Pixel{248, 0, 0, 0}, Pixel{0, 8, 8, 0}}}}),
    [](const ::testing::TestParamInfo<SixteenBitCase>& info) { return info.param.name; });

// Files whose pixel data ends early. Every byte present decodes to black, so
// a row that was decoded shows as black and one that was not stays white.
struct ShortCase {
    std::string name;
    int depth;
    int width;
    int height;
    int wholeRows;
    int bytesOfNextRow;
};

class ShortPixelData : public ::testing::TestWithParam<ShortCase> {};

TEST_P(ShortPixelData, KeepsTheRowsReadReportsOnceAndFails) {
    const ShortCase& cut = GetParam();
    // Rows padded to four bytes. For example, 16 bits at width 3 is 48 bits, which gives 8 bytes.
    const int paddedRow = (cut.width * cut.depth + 31) / 32 * 4;
    // At 8 bits, 256 black entries make every index decode to black. The other depths here have no
    // table.
    const int tableEntries = cut.depth == 8 ? 256 : 0;
    ByteWriter out = fileHeaders(cut.depth, cut.width, cut.height, static_cast<std::uint32_t>(54 + 4 * tableEntries)).start();
    for (int i = 0; i < tableEntries; ++i) out.entry(0, 0, 0);
    // For example, SixteenBitInsideARow writes 2 x 8 + 3 = 19 bytes for a 3 x 4 picture.
    out.repeat(0, static_cast<std::size_t>(cut.wholeRows * paddedRow + cut.bytesOfNextRow));

    BMP image;
    const ScratchFile file("short", out.bytes);
    const LoadOutcome outcome = loadCapturing(image, file.name());
    EXPECT_FALSE(outcome.result);
    // The shortage is reported once, not once per missing row.
    EXPECT_EQ(outcome.output, shortData);
    ASSERT_EQ(image.getHeight(), cut.height);
    for (int y = 0; y < cut.height; ++y) {
        // Rows arrive bottom first, so the rows read are the last wholeRows. A row cut part way
        // must stay entirely white.
        const bool read = y >= cut.height - cut.wholeRows;
        for (int x = 0; x < cut.width; ++x) {
            EXPECT_EQ(image.pixelAt(x, y), read ? black : white) << "pixel " << x << ", " << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Reader, ShortPixelData,
                         ::testing::Values(ShortCase{"EightBitAfterTenRows", 8, 4, 16, 10, 0},
                                           ShortCase{"SixteenBitAfterTenRows", 16, 4, 16, 10, 0},
                                           ShortCase{"SixteenBitInsideARow", 16, 3, 4, 2, 3},
                                           ShortCase{"TwentyFourBitInsideARow", 24, 2, 3, 1, 5}),
                         [](const ::testing::TestParamInfo<ShortCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Row decoders called directly

// Each decoder in both its forms: as length bytes at a pointer, and as a span.
struct DecoderCase {
    int depth;
    int width;
    // The pointer form takes the bytes, their length and the row number; the span form takes the
    // bytes and the row number.
    bool (BMP::*pointerForm)(const std::uint8_t*, int, int);
    bool (BMP::*spanForm)(std::span<const std::uint8_t>, int);
    Bytes row;  // exactly as long as the row needs
    Pixel last;  // the row's last pixel once decoded
};

TEST(RowDecoders, RefuseABufferTooShortForTheRowAndOtherwiseStoreItsLastPixel) {
    // A non-zero alpha shows whether a 24-bit decode keeps the alpha already there.
    constexpr Pixel before{1, 2, 3, 0x55};
    const DecoderCase cases[] = {
        {32, 3, &BMP::unpackRow32, &BMP::unpackRow32, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, Pixel{9, 10, 11, 12}},
        {24, 3, &BMP::unpackRow24, &BMP::unpackRow24, {1, 2, 3, 4, 5, 6, 7, 8, 9},
         Pixel{7, 8, 9, before.alpha}},  // alpha kept
        // Indexed pixels take the whole table entry, alpha included.
        {8, 5, &BMP::unpackRow8, &BMP::unpackRow8, {1, 2, 3, 4, 9}, rgb(166, 202, 240)},
        {4, 3, &BMP::unpackRow4, &BMP::unpackRow4, {0x12, 0xC3}, rgb(0, 0, 255)},  // the high nibble of byte 1
        {1, 33, &BMP::unpackRow1, &BMP::unpackRow1, {0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, black},  // bit 7 of byte 4
    };
    for (const DecoderCase& decoder : cases) {
        for (const bool viaSpan : {false, true}) {
            SCOPED_TRACE("depth " + std::to_string(decoder.depth) + (viaSpan ? ", span" : ", pointer"));
            const auto decode = [&](BMP& image, std::size_t length) {
                // first(length) shortens the span, so both forms see the same number of bytes.
                return viaSpan ? (image.*decoder.spanForm)(std::span(decoder.row).first(length), 0)
                               : (image.*decoder.pointerForm)(decoder.row.data(), static_cast<int>(length), 0);
            };
            BMP image;
            ASSERT_TRUE(image.changeBitDepth(decoder.depth));
            ASSERT_TRUE(image.resize(decoder.width, 1));
            image.pixelAt(decoder.width - 1, 0) = before;
            // One byte short must fail without touching the row's last pixel.
            EXPECT_FALSE(decode(image, decoder.row.size() - 1));
            EXPECT_EQ(image.pixelAt(decoder.width - 1, 0), before);
            EXPECT_TRUE(decode(image, decoder.row.size()));
            EXPECT_EQ(image.pixelAt(decoder.width - 1, 0), decoder.last);
        }
    }
}

TEST(RowDecoders, StayInsideTheObjectWhenCalledForAnotherDepthOrRow) {
    BMP image;
    // The object stays 1 x 1, since no resize is made here.
    ASSERT_TRUE(image.changeBitDepth(1));  // a table of two entries
    const std::uint8_t bytes[4] = {200, 7, 8, 9};

    bool decoded = false;
    // Only the first byte is used, because the object is one pixel wide.
    EXPECT_EQ(captureStdout([&] { decoded = image.unpackRow8(bytes, 4, 0); }),
              warningMessage({"Requested color number 200 is outside the allowed",
                              "range [0,1]. Ignoring request to get this color."}));
    EXPECT_TRUE(decoded);
    // The out-of-range index leaves the pixel white, yet the call still returns true.
    EXPECT_EQ(image.pixelAt(0, 0), white);

    decoded = false;
    // Row 5 is outside a picture of height 1, so the write is truncated to pixel 0, 0.
    EXPECT_EQ(captureStdout([&] { decoded = image.unpackRow24(bytes + 1, 3, 5); }),
              warningMessage({"Attempted to access non-existent pixel;",
                              "Truncating request to fit in the range [0,0] x [0,0]."}));
    EXPECT_TRUE(decoded);
    EXPECT_EQ(image.pixelAt(0, 0), (Pixel{7, 8, 9, 0}));
}

}  // namespace
