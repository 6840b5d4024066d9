/*
 * Exercises the in-memory BMP object: its starting state, pixel access that clamps coordinates to
 * the grid, resizing, bit-depth changes, the colour table that only indexed depths carry, the
 * nearest-entry search, moves and const access, and the integerPower helper. Most refusals are
 * checked three ways at once. The exact warning text printed to standard output is captured with
 * captureStdout and built with warningMessage. The call's false or fallback result is checked.
 * Comparisons of Snapshot values show that the object did not change. The last test turns warnings
 * off through WarningsSetting and shows that the results stay the same while nothing is printed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <vellumar/bmp.h>
#include "reader_support.h"
#include "test_support.h"

namespace {

using vellumar::BMP;
using vellumar::integerPower;
using vellumar::Pixel;
using quorvel::testing::captureStdout;
using quorvel::testing::rgb;
using quorvel::testing::Snapshot;
using quorvel::testing::warningMessage;
using quorvel::testing::WarningsSetting;
using quorvel::testing::white;

// The object is never copied; an accidental copy must not compile. It moves
// without a chance of failing, and a const object is read like any other.
static_assert(!std::is_copy_constructible_v<BMP>);
static_assert(!std::is_copy_assignable_v<BMP>);
static_assert(std::is_nothrow_move_constructible_v<BMP>);
static_assert(std::is_nothrow_move_assignable_v<BMP>);
// Const access hands back const references and pointers, so a read through a const view can be
// compared by address with a write through a non-const one, as the const test does.
static_assert(std::is_same_v<decltype(std::declval<const BMP&>().pixelAt(0, 0)), const Pixel&>);
static_assert(std::is_same_v<decltype(std::declval<const BMP&>().row(0)), const Pixel*>);
// The noexcept operator looks only at the declarations, so this holds getWidth and colorCount to a
// noexcept specification without calling them.
static_assert(noexcept(std::declval<const BMP&>().getWidth()) && noexcept(std::declval<const BMP&>().colorCount()));

// Builds the two-line warning given when a table is used at a depth without one; the cases pass
// "access" for reads and "change" for writes.
std::string lacksTableWarning(const std::string& verb) {
    return warningMessage({"Attempted to " + verb + " color table for a BMP object",
                    "that lacks a color table. Ignoring request."});
}

// A default object is 1 x 1 at 24 bits with zero resolution, and its colour count is 2^24 =
// 16777216. Reading entry 0 without a table warns and yields white, the fallback colour that the
// table tests below rely on.
TEST(BitmapObject, NewObjectIsOneWhitePixelAt24BitsWithoutTable) {
    BMP image;
    EXPECT_EQ(image.getWidth(), 1);
    EXPECT_EQ(image.getHeight(), 1);
    EXPECT_EQ(image.getBitDepth(), 24);
    EXPECT_EQ(image.getXPelsPerMeter(), 0);
    EXPECT_EQ(image.getYPelsPerMeter(), 0);
    EXPECT_EQ(image.colorCount(), 16777216);
    EXPECT_EQ(image.pixelAt(0, 0), white);

    Pixel entry{};
    EXPECT_EQ(captureStdout([&] { entry = image.tableColor(0); }), lacksTableWarning("access"));
    EXPECT_EQ(entry, white);
}

// Each axis is clamped on its own to [0, width-1] and [0, height-1]; for example (-5, 800) on 1024
// x 768 becomes (0, 767). Even the extreme int pair must land on (1023, 0).
TEST(BitmapObject, PixelAccessOutsideTheGridIsMovedToTheEdgeWithOneWarning) {
    BMP image;
    ASSERT_TRUE(image.resize(1024, 768));
    const std::string expectedWarning = warningMessage(
        {"Attempted to access non-existent pixel;", "Truncating request to fit in the range [0,1023] x [0,767]."});
    struct Case {
        int x, y, expectedX, expectedY;
    };
    const Case cases[] = {
        {1024, 767, 1023, 767}, {-5, 800, 0, 767},   {-1, -1, 0, 0},
        {5000, -3, 1023, 0},    {0, 768, 0, 767},    {2147483647, -2147483647 - 1, 1023, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pixelAt(" << c.x << ", " << c.y << ")");
        Pixel* clamped = nullptr;
        // Comparing addresses shows the clamped call returns the very edge pixel, not a copy or a
        // spare slot, and the second capture shows an in-range call prints nothing.
        EXPECT_EQ(captureStdout([&] { clamped = &image.pixelAt(c.x, c.y); }), expectedWarning);
        Pixel* inside = nullptr;
        EXPECT_EQ(captureStdout([&] { inside = &image.pixelAt(c.expectedX, c.expectedY); }), "");
        EXPECT_EQ(clamped, inside);
    }
}

// Each pixel gets a colour built from its own x and y, so a swapped or transposed index would read
// back a different colour.
TEST(BitmapObject, PixelsAreAddressedByColumnAndRow) {
    BMP image;
    ASSERT_TRUE(image.resize(3, 2));
    auto colorOf = [](int x, int y) { return rgb(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 9); };
    for (int x = 0; x < 3; ++x) {
        for (int y = 0; y < 2; ++y) image.pixelAt(x, y) = colorOf(x, y);
    }
    for (int x = 0; x < 3; ++x) {
        for (int y = 0; y < 2; ++y) EXPECT_EQ(image.pixelAt(x, y), colorOf(x, y));
    }
}

// resize replaces the whole grid with white pixels, silently, but leaves the bit depth and the
// custom table entry 3 as they were.
TEST(BitmapObject, ResizeGivesAnAllWhiteGridAndKeepsDepthAndTable) {
    BMP image;
    ASSERT_TRUE(image.changeBitDepth(8));
    const Pixel custom = rgb(1, 2, 3, 4);
    ASSERT_TRUE(image.setTableColor(3, custom));
    image.pixelAt(0, 0) = rgb(9, 9, 9);

    // The capture spans both the resize and the reads, so neither may print anything.
    std::string printed = captureStdout([&] {
        EXPECT_TRUE(image.resize(3, 2));
        for (int x = 0; x < 3; ++x) {
            for (int y = 0; y < 2; ++y) EXPECT_EQ(image.pixelAt(x, y), white) << x << ", " << y;
        }
    });
    EXPECT_EQ(printed, "");
    EXPECT_EQ(image.getWidth(), 3);
    EXPECT_EQ(image.getHeight(), 2);
    EXPECT_EQ(image.getBitDepth(), 8);
    EXPECT_EQ(image.tableColor(3), custom);

    // The same size again still replaces every pixel.
    image.pixelAt(2, 1) = rgb(5, 5, 5);
    ASSERT_TRUE(image.resize(3, 2));
    EXPECT_EQ(image.pixelAt(2, 1), white);
}

// A size or depth the object cannot take: a warning that names what it
// keeps, the result false, and nothing changed, on a new object and on one
// with a size, depth, pixel and table entry of its own.
TEST(BitmapObject, RefusedSizesAndDepthsWarnAndChangeNothing) {
    // The kept size is printed as "W x H": 1 x 1 for a new object, 3 x 2 for the used one below.
    auto sizeKept = [](const std::string& size) {
        return warningMessage({"User attempted to set a non-positive width or height.",
                               "Size remains unchanged at " + size + "."});
    };
    // requested and current are printed as given, negatives such as -8 included.
    auto depthKept = [](int requested, int current) {
        return warningMessage({"User attempted to set unsupported bit depth " + std::to_string(requested) + ".",
                               "Bit depth remains unchanged at " + std::to_string(current) + "."});
    };
    struct Case {
        std::string call;
        std::function<bool(BMP&)> request;
        std::string onNew;
        std::string onUsed;
    };
    // A size is refused when either side is zero or negative. The refused depths lie below,
    // between and above the supported 1, 4, 8, 16, 24 and 32.
    const Case cases[] = {
        {"resize(0, 10)", [](BMP& image) { return image.resize(0, 10); }, sizeKept("1 x 1"), sizeKept("3 x 2")},
        {"resize(10, -1)", [](BMP& image) { return image.resize(10, -1); }, sizeKept("1 x 1"), sizeKept("3 x 2")},
        {"resize(-3, -3)", [](BMP& image) { return image.resize(-3, -3); }, sizeKept("1 x 1"), sizeKept("3 x 2")},
        {"resize(0, 0)", [](BMP& image) { return image.resize(0, 0); }, sizeKept("1 x 1"), sizeKept("3 x 2")},
        {"changeBitDepth(2)", [](BMP& image) { return image.changeBitDepth(2); }, depthKept(2, 24), depthKept(2, 4)},
        {"changeBitDepth(0)", [](BMP& image) { return image.changeBitDepth(0); }, depthKept(0, 24), depthKept(0, 4)},
        {"changeBitDepth(-8)", [](BMP& image) { return image.changeBitDepth(-8); }, depthKept(-8, 24),
         depthKept(-8, 4)},
        {"changeBitDepth(3)", [](BMP& image) { return image.changeBitDepth(3); }, depthKept(3, 24), depthKept(3, 4)},
        {"changeBitDepth(15)", [](BMP& image) { return image.changeBitDepth(15); }, depthKept(15, 24),
         depthKept(15, 4)},
        {"changeBitDepth(64)", [](BMP& image) { return image.changeBitDepth(64); }, depthKept(64, 24),
         depthKept(64, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        BMP fresh;
        const Snapshot freshBefore(fresh);
        // result starts true, so the following EXPECT_FALSE passes only if the call really
        // returned false.
        bool result = true;
        EXPECT_EQ(captureStdout([&] { result = c.request(fresh); }), c.onNew);
        EXPECT_FALSE(result);
        EXPECT_EQ(Snapshot(fresh), freshBefore);

        BMP used;
        // Depth 4 comes first so that a table exists for entry 5; the pixel and entry give this
        // object a state that differs from a new one.
        ASSERT_TRUE(used.changeBitDepth(4));
        ASSERT_TRUE(used.resize(3, 2));
        used.pixelAt(2, 1) = rgb(7, 8, 9);
        ASSERT_TRUE(used.setTableColor(5, rgb(1, 2, 3)));
        const Snapshot usedBefore(used);
        result = true;
        EXPECT_EQ(captureStdout([&] { result = c.request(used); }), c.onUsed);
        EXPECT_FALSE(result);
        EXPECT_EQ(Snapshot(used), usedBefore);
    }
}

// The colour count is 2^depth, except at 32 bits, which reports the same 16777216 as 24. Reading
// the last entry, colorCount - 1, prints nothing only where a table exists, so empty output marks
// the indexed depths 1, 4 and 8.
TEST(BitmapObject, EachSupportedDepthHasItsColorCountAndATableOnlyWhenIndexed) {
    struct Case {
        int depth, colorCount;
        bool indexed;
    };
    const Case cases[] = {{1, 2, true},          {4, 16, true},         {8, 256, true},
                          {16, 65536, false},    {24, 16777216, false}, {32, 16777216, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth);
        BMP image;
        ASSERT_TRUE(image.resize(2, 2));
        // The pixel is set before the depth change, so reading it back afterwards shows that the
        // change kept it.
        image.pixelAt(1, 0) = rgb(10, 20, 30, 40);
        EXPECT_EQ(captureStdout([&] { EXPECT_TRUE(image.changeBitDepth(c.depth)); }), "");
        EXPECT_EQ(image.getBitDepth(), c.depth);
        EXPECT_EQ(image.colorCount(), c.colorCount);
        const std::string printed = captureStdout([&] { image.tableColor(c.colorCount - 1); });
        EXPECT_EQ(printed.empty(), c.indexed) << printed;
        // Changing the depth never touches a pixel.
        EXPECT_EQ(image.pixelAt(1, 0), rgb(10, 20, 30, 40));
        EXPECT_EQ(image.pixelAt(0, 1), white);
        EXPECT_EQ(image.getWidth(), 2);
    }
}

// Setting the same depth again still rebuilds the table, so custom entry 3 goes back to the
// standard (128, 128, 0). Leaving for 24 bits drops the table, and coming back to 1 bit builds the
// standard two-entry table afresh.
TEST(BitmapObject, ChangeBitDepthReplacesTheTableByTheStandardOne) {
    BMP image;
    ASSERT_TRUE(image.changeBitDepth(8));
    ASSERT_TRUE(image.setTableColor(3, rgb(1, 1, 1)));
    ASSERT_TRUE(image.changeBitDepth(8));
    EXPECT_EQ(image.tableColor(3), rgb(128, 128, 0));

    ASSERT_TRUE(image.changeBitDepth(24));
    Pixel entry{};
    EXPECT_EQ(captureStdout([&] { entry = image.tableColor(0); }), lacksTableWarning("access"));
    EXPECT_EQ(entry, white);

    // Back at an indexed depth the table is there again, standard.
    ASSERT_TRUE(image.changeBitDepth(1));
    EXPECT_EQ(image.tableColor(0), rgb(0, 0, 0));
    EXPECT_EQ(image.tableColor(1), rgb(255, 255, 255));
}

// The standard tables: every entry that is fixed, and entries of the 8-bit
// rule (red 32 x (i mod 8), green 32 x ((i div 8) mod 8), blue 64 x (i div 64))
// that each try another part of it.
TEST(BitmapObject, StandardTablesHoldTheirEntries) {
    struct Entry {
        int depth, index;
        Pixel color;
    };
    // Worked rule entries: 10 gives red 32 x 2 = 64, green 32 x 1 = 32, blue 0. 200 gives red 0,
    // green 32 x (25 mod 8) = 32, blue 64 x 3 = 192. 32 gives (0, 128, 0), and 164 gives (128,
    // 128, 128).
    const Entry entries[] = {
        {1, 0, rgb(0, 0, 0)},         {1, 1, rgb(255, 255, 255)},

        {4, 0, rgb(0, 0, 0)},         {4, 1, rgb(128, 0, 0)},       {4, 2, rgb(0, 128, 0)},
        {4, 3, rgb(128, 128, 0)},     {4, 4, rgb(0, 0, 128)},       {4, 5, rgb(128, 0, 128)},
        {4, 6, rgb(0, 128, 128)},     {4, 7, rgb(128, 128, 128)},   {4, 8, rgb(192, 192, 192)},
        {4, 9, rgb(255, 0, 0)},       {4, 10, rgb(0, 255, 0)},      {4, 11, rgb(255, 255, 0)},
        {4, 12, rgb(0, 0, 255)},      {4, 13, rgb(255, 0, 255)},    {4, 14, rgb(0, 255, 255)},
        {4, 15, rgb(255, 255, 255)},

        {8, 0, rgb(0, 0, 0)},         {8, 1, rgb(128, 0, 0)},       {8, 2, rgb(0, 128, 0)},
        {8, 3, rgb(128, 128, 0)},     {8, 4, rgb(0, 0, 128)},       {8, 5, rgb(128, 0, 128)},
        {8, 6, rgb(0, 128, 128)},     {8, 7, rgb(192, 192, 192)},   {8, 8, rgb(192, 220, 192)},
        {8, 9, rgb(166, 202, 240)},   {8, 246, rgb(255, 251, 240)}, {8, 247, rgb(160, 160, 164)},
        {8, 248, rgb(128, 128, 128)}, {8, 249, rgb(255, 0, 0)},     {8, 250, rgb(0, 255, 0)},
        {8, 251, rgb(255, 255, 0)},   {8, 252, rgb(0, 0, 255)},     {8, 253, rgb(255, 0, 255)},
        {8, 254, rgb(0, 255, 255)},   {8, 255, rgb(255, 255, 255)},
        {8, 10, rgb(64, 32, 0)},      {8, 63, rgb(224, 224, 0)},    {8, 64, rgb(0, 0, 64)},
        {8, 100, rgb(128, 128, 64)},  {8, 191, rgb(224, 224, 128)}, {8, 200, rgb(0, 32, 192)},
        {8, 245, rgb(160, 192, 192)},
        // The rule repeats two of the fixed colours.
        {8, 32, rgb(0, 128, 0)},      {8, 164, rgb(128, 128, 128)},
    };
    for (const Entry& entry : entries) {
        BMP image;
        // Each entry gets a new object, so the table read is the one changeBitDepth builds for
        // that depth, not one left by an earlier case.
        ASSERT_TRUE(image.changeBitDepth(entry.depth));
        EXPECT_EQ(image.tableColor(entry.index), entry.color) << "depth " << entry.depth << ", entry " << entry.index;
    }
}

// fillStandardColorTable restores the standard entries without changing the depth. At 16, 24 and
// 32 bits it warns, returns false and keeps the depth.
TEST(BitmapObject, FillStandardColorTableRestoresEntriesOnlyAtIndexedDepths) {
    BMP image;
    ASSERT_TRUE(image.changeBitDepth(4));
    ASSERT_TRUE(image.setTableColor(7, rgb(1, 2, 3, 4)));
    EXPECT_EQ(captureStdout([&] { EXPECT_TRUE(image.fillStandardColorTable()); }), "");
    EXPECT_EQ(image.tableColor(7), rgb(128, 128, 128));

    for (const int depth : {16, 24, 32}) {
        SCOPED_TRACE(testing::Message() << "depth " << depth);
        ASSERT_TRUE(image.changeBitDepth(depth));
        bool result = true;
        EXPECT_EQ(captureStdout([&] { result = image.fillStandardColorTable(); }),
                  warningMessage({"Attempted to create color table at a bit",
                                  "depth that does not require a color table.", "Ignoring request."}));
        EXPECT_FALSE(result);
        EXPECT_EQ(image.getBitDepth(), depth);
    }
}

// Refused reads yield white and refused writes return false. The allowed range is [0,
// colorCount-1], for example [0,15] at 4 bits, and the range warning names "set" or "get" while
// the missing-table warning names "change" or "access".
TEST(BitmapObject, TableEntriesOutsideTheTableAreRefusedWithAWarning) {
    struct Case {
        int depth, index;
        bool set;
        std::string expected;
    };
    auto outside = [](int index, int last, const std::string& verb) {
        return warningMessage({"Requested color number " + std::to_string(index) + " is outside the allowed",
                               "range [0," + std::to_string(last) + "]. Ignoring request to " + verb + " this color."});
    };
    const Case cases[] = {
        {24, 0, true, lacksTableWarning("change")},
        {24, 0, false, lacksTableWarning("access")},
        {16, -1, false, lacksTableWarning("access")},  // the depth is tested before the index
        {32, 5, true, lacksTableWarning("change")},
        {4, 16, true, outside(16, 15, "set")},
        {4, -1, false, outside(-1, 15, "get")},
        {1, 2, true, outside(2, 1, "set")},
        {1, -2147483647 - 1, false, outside(-2147483647 - 1, 1, "get")},
        {8, 256, false, outside(256, 255, "get")},
        {8, -1, true, outside(-1, 255, "set")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << (c.set ? " set " : " get ") << c.index);
        BMP image;
        ASSERT_TRUE(image.changeBitDepth(c.depth));
        if (c.set) {
            bool result = true;
            EXPECT_EQ(captureStdout([&] { result = image.setTableColor(c.index, rgb(1, 2, 3)); }), c.expected);
            EXPECT_FALSE(result);
            // After a refused write no entry may hold the offered colour. The check runs only at
            // depths 1, 4 and 8, where a table exists to scan.
            if (c.depth <= 8) {
                for (int i = 0; i < image.colorCount(); ++i) EXPECT_NE(image.tableColor(i), rgb(1, 2, 3));
            }
        } else {
            Pixel entry{};
            EXPECT_EQ(captureStdout([&] { entry = image.tableColor(c.index); }), c.expected);
            EXPECT_EQ(entry, white);
        }
    }
}

// Each entry keeps its alpha, but the distance counts only red, green and blue. Against (10, 20,
// 30, 99), entry 0 differs by nothing and entry 5 by 1 in blue, so entry 0 wins.
TEST(BitmapObject, TableEntriesKeepAlphaWhichNearestColorIgnores) {
    BMP image;
    ASSERT_TRUE(image.changeBitDepth(8));
    ASSERT_TRUE(image.setTableColor(0, rgb(10, 20, 30, 7)));
    ASSERT_TRUE(image.setTableColor(5, rgb(10, 20, 31, 99)));
    EXPECT_EQ(image.tableColor(0), rgb(10, 20, 30, 7));
    // Entry 255 is still the standard white, so setting entries 0 and 5 changed no other entry.
    EXPECT_EQ(image.tableColor(255), rgb(255, 255, 255));
    // Counting alpha would make entry 5 the nearer one.
    EXPECT_EQ(image.nearestTableIndex(rgb(10, 20, 30, 99)), 0);
    EXPECT_EQ(image.nearestTableIndex(rgb(10, 20, 31, 7)), 5);
}

// Among entries at the same distance the lowest index wins. At 1 bit, (128, 128, 128) is 128 per
// channel from black and 127 from white, so it goes to 1; (127, 127, 127) turns the margins round
// and goes to 0.
TEST(BitmapObject, NearestTableIndexPrefersTheLowestIndexAmongEquals) {
    struct Case {
        int depth;
        Pixel color;
        int expected;
    };
    const Case cases[] = {
        {8, rgb(0, 128, 0), 2},  // entry 32 has the same colour
        {8, rgb(128, 128, 128), 164},  // entry 248 has the same colour
        {8, rgb(250, 250, 250), 255},
        {8, rgb(0, 0, 0), 0},
        {8, rgb(255, 255, 255), 255},
        {8, rgb(100, 40, 200), 203},  // nearest is rule entry (96, 32, 192)
        {4, rgb(64, 0, 0), 0},  // as far from entry 0 as from entry 1
        {4, rgb(200, 200, 200), 8},
        {4, rgb(250, 5, 5), 9},
        {1, rgb(128, 128, 128), 1},
        {1, rgb(127, 127, 127), 0},
        {1, rgb(255, 0, 0), 0},  // one channel away from black, two from white
    };
    for (const Case& c : cases) {
        BMP image;
        ASSERT_TRUE(image.changeBitDepth(c.depth));
        std::uint8_t index = 0;
        // The search prints nothing whenever a table exists, matches included.
        EXPECT_EQ(captureStdout([&] { index = image.nearestTableIndex(c.color); }), "");
        EXPECT_EQ(index, c.expected) << "depth " << c.depth << ", " << testing::PrintToString(c.color);
    }

    // A table of one colour throughout: the first entry. Whether the search
    // also ends at an exact match shows in its time only, not in its result.
    BMP custom;
    ASSERT_TRUE(custom.changeBitDepth(8));
    for (int i = 0; i < 256; ++i) ASSERT_TRUE(custom.setTableColor(i, rgb(9, 9, 9)));
    // Every entry equals every other, so every query is a tie across all 256 and answers 0.
    EXPECT_EQ(custom.nearestTableIndex(rgb(9, 9, 9)), 0);
    EXPECT_EQ(custom.nearestTableIndex(rgb(0, 0, 0)), 0);
    // A later pair of equal entries nearer than all before: the first of the two.
    ASSERT_TRUE(custom.setTableColor(200, rgb(0, 0, 0)));
    ASSERT_TRUE(custom.setTableColor(201, rgb(0, 0, 0)));
    // With (9, 9, 9) everywhere else, (1, 1, 1) is nearer the black pair at 200 and 201, so it
    // answers 200. (8, 8, 8) is nearer (9, 9, 9), so it answers 0.
    EXPECT_EQ(custom.nearestTableIndex(rgb(0, 0, 0)), 200);
    EXPECT_EQ(custom.nearestTableIndex(rgb(1, 1, 1)), 200);
    EXPECT_EQ(custom.nearestTableIndex(rgb(8, 8, 8)), 0);
}

// Without a table the search warns once, with the same text as a table read, and answers 0. index
// starts at 99 so that a call leaving it untouched would fail.
TEST(BitmapObject, NearestTableIndexWithoutATableWarnsOnceAndGivesZero) {
    for (const int depth : {16, 24, 32}) {
        SCOPED_TRACE(testing::Message() << "depth " << depth);
        BMP image;
        ASSERT_TRUE(image.changeBitDepth(depth));
        std::uint8_t index = 99;
        EXPECT_EQ(captureStdout([&] { index = image.nearestTableIndex(rgb(200, 100, 50)); }),
                  lacksTableWarning("access"));
        EXPECT_EQ(index, 0);
    }
}

// Everything the object holds goes along with a move, the grid without a
// copy; the object moved from is a new one, and works as one.
TEST(BitmapObject, AMoveTakesThePictureAndLeavesANewObject) {
    const Pixel drawn = rgb(1, 2, 3, 4);
    const Pixel entry = rgb(5, 6, 7, 8);
    vellumar::LoadLimits limits;
    // Load limits other than the defaults, so the move can be seen to carry them and to leave the
    // source with the defaults.
    limits.maxPixels = 1000;
    // A picture with a resolution, which only a load gives.
    BMP saved;
    ASSERT_TRUE(saved.resize(3, 2));
    std::vector<std::uint8_t> bytes;
    // The saved bytes stay in memory; fill loads them into each source object, giving it the
    // resolution the checks expect.
    ASSERT_TRUE(saved.save(bytes));
    const auto fill = [&](BMP& picture) {
        ASSERT_TRUE(picture.load(bytes));
        ASSERT_TRUE(picture.changeBitDepth(8));
        ASSERT_TRUE(picture.setTableColor(5, entry));
        picture.pixelAt(2, 1) = drawn;
        picture.setLoadLimits(limits);
    };
    // grid is row 0's address taken before the move; equality afterwards shows the pixel storage
    // was handed over, not copied.
    const auto expectTaken = [&](BMP& picture, const Pixel* grid) {
        EXPECT_EQ(picture.getWidth(), 3);
        EXPECT_EQ(picture.getHeight(), 2);
        EXPECT_EQ(picture.getBitDepth(), 8);
        EXPECT_EQ(picture.getXPelsPerMeter(), 3780);
        EXPECT_EQ(picture.row(0), grid);
        EXPECT_EQ(picture.pixelAt(2, 1), drawn);
        EXPECT_EQ(picture.tableColor(5), entry);
        EXPECT_EQ(picture.getLoadLimits(), limits);
    };
    // A moved-from object must match a new one by Snapshot, have the default limits, and still
    // accept a pixel write and a resize.
    const auto expectNew = [](BMP& picture) {
        BMP fresh;
        EXPECT_EQ(Snapshot(picture), Snapshot(fresh));
        EXPECT_EQ(picture.getLoadLimits(), vellumar::LoadLimits{});
        picture.pixelAt(0, 0) = rgb(9, 9, 9);
        EXPECT_EQ(picture.pixelAt(0, 0), rgb(9, 9, 9));
        EXPECT_TRUE(picture.resize(4, 4));
    };

    BMP source;
    fill(source);
    const Pixel* grid = source.row(0);
    BMP constructed(std::move(source));
    expectTaken(constructed, grid);
    expectNew(source);

    BMP assigned;
    ASSERT_TRUE(assigned.resize(5, 5));  // a grid of its own, which the move frees
    // Move assignment must release assigned's own 5 x 5 grid and take the source's in its place.
    assigned = std::move(constructed);
    expectTaken(assigned, grid);
    expectNew(constructed);

    // A new object's one pixel is its own: a moved copy of it is the copy's.
    BMP one;
    one.pixelAt(0, 0) = drawn;
    BMP other(std::move(one));
    // This write to the moved-from object must not reach other, whose pixel stays drawn.
    one.pixelAt(0, 0) = entry;
    EXPECT_EQ(other.pixelAt(0, 0), drawn);
    other = std::move(one);
    EXPECT_EQ(other.pixelAt(0, 0), entry);
    // After the move assignment the source is again a new object with its white pixel.
    EXPECT_EQ(one.pixelAt(0, 0), white);
}

// A const reference reaches the same storage. Clamping (7, -1) on a 3 x 2 grid lands on (2, 0) and
// warns exactly as the non-const path does.
TEST(BitmapObject, AConstObjectGivesTheSamePixelsAndWarnsAlike) {
    BMP image;
    ASSERT_TRUE(image.resize(3, 2));
    image.pixelAt(2, 0) = rgb(1, 2, 3);
    const BMP& view = image;
    EXPECT_EQ(&view.pixelAt(2, 0), &image.pixelAt(2, 0));
    EXPECT_EQ(view.row(1), image.row(1));
    const Pixel* clamped = nullptr;
    EXPECT_EQ(captureStdout([&] { clamped = &view.pixelAt(7, -1); }),
              warningMessage({"Attempted to access non-existent pixel;",
                              "Truncating request to fit in the range [0,2] x [0,1]."}));
    EXPECT_EQ(clamped, &image.pixelAt(2, 0));
}

// integerPower gives 1 for any exponent of zero or below, 0^0 and the most negative int included.
// Otherwise it multiplies base in once per step: (-2)^3 = -8 and 2^24 = 16777216.
TEST(BitmapObject, IntegerPowerMultipliesExponentTimesFromOne) {
    struct Case {
        int base, exponent, expected;
    };
    const Case cases[] = {{2, 0, 1},   {5, -3, 1},  {2, 8, 256}, {2, 1, 2},          {3, 4, 81},
                          {-2, 3, -8}, {0, 0, 1},   {0, 2, 0},   {2, 24, 16777216}, {7, -2147483647 - 1, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(integerPower(c.base, c.exponent), c.expected) << c.base << " ^ " << c.exponent;
    }
}

TEST(BitmapObject, MessagesAreSilentWhileWarningsAreOff) {
    BMP image;
    // quiet silences warnings for the rest of the scope; every call in the capture below would
    // warn otherwise.
    WarningsSetting quiet(false);
    bool resized = true, changed = true, filled = true, set = true;
    Pixel entry{};
    const std::string printed = captureStdout([&] {
        // On a 1 x 1 object, (5, 5) clamps to (0, 0) without a message, which is why that pixel
        // later reads back (1, 2, 3).
        image.pixelAt(5, 5) = rgb(1, 2, 3);
        resized = image.resize(0, 1);
        changed = image.changeBitDepth(7);
        filled = image.fillStandardColorTable();
        set = image.setTableColor(0, rgb(1, 1, 1));
        entry = image.tableColor(0);
    });
    EXPECT_EQ(printed, "");
    // The results do not depend on the messages.
    EXPECT_EQ(image.pixelAt(0, 0), rgb(1, 2, 3));
    EXPECT_FALSE(resized);
    EXPECT_FALSE(changed);
    EXPECT_FALSE(filled);
    EXPECT_FALSE(set);
    // At 24 bits no table exists, so the silent read still falls back to white.
    EXPECT_EQ(entry, white);
}

}  // namespace
