// The grid in scan order: row(y) reaches the very pixels pixelAt gives, on a
// grid made by resize and on one made by load; load holds no pixel memory
// beside its grid; and where memory runs out, or a grid is larger than the
// host's addresses reach, resize and save throw before they change anything.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>

#include "allocation_probe.h"
#include <vellumar/bmp.h>
#include "format.h"
#include "grid_memory.h"
#include "test_support.h"

namespace {

using vellumar::BMP;
using vellumar::Pixel;
using namespace quorvel::testing;

struct Shape {
    int width;
    int height;
};

// One row, one column, and shapes whose rows are not a whole number of words.
const Shape shapes[] = {{1, 1}, {7, 3}, {3, 7}, {64, 1}, {1, 64}, {33, 17}};

Pixel tagOf(int x, int y) {
    return Pixel{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(x + y), 7};
}

void expectRowsArePixelAt(BMP& image) {
    const BMP& readOnly = image;
    for (int y = 0; y < image.getHeight(); ++y) {
        ASSERT_EQ(readOnly.row(y), image.row(y));
        for (int x = 0; x < image.getWidth(); ++x) {
            ASSERT_EQ(&image.row(y)[x], &image.pixelAt(x, y)) << "pixel " << x << ", " << y;
        }
    }
}

TEST(GridRows, RowYHoldsThePixelsOfPixelAtAfterResizeAndAfterLoad) {
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(std::to_string(shape.width) + " x " + std::to_string(shape.height));
        BMP drawn;
        ASSERT_TRUE(drawn.changeBitDepth(32));
        ASSERT_TRUE(drawn.resize(shape.width, shape.height));
        expectRowsArePixelAt(drawn);
        // Written through row(y), read back through pixelAt.
        for (int y = 0; y < shape.height; ++y) {
            for (int x = 0; x < shape.width; ++x) drawn.row(y)[x] = tagOf(x, y);
        }
        for (int y = 0; y < shape.height; ++y) {
            for (int x = 0; x < shape.width; ++x) ASSERT_EQ(drawn.pixelAt(x, y), tagOf(x, y));
        }

        ScratchFile file;
        ASSERT_TRUE(drawn.save(file.name()));
        BMP loaded;
        ASSERT_TRUE(loaded.load(file.name()));
        expectRowsArePixelAt(loaded);
        for (int y = 0; y < shape.height; ++y) {
            for (int x = 0; x < shape.width; ++x) ASSERT_EQ(loaded.row(y)[x], tagOf(x, y)) << x << ", " << y;
        }
    }
}

// Pictures of a few long rows, where a block of decoded pixels rows would be
// larger than the grid itself, at every depth that has rows of bytes.
TEST(LoadMemory, TheGridIsTheLargestAllocationOfALoad) {
    for (int depth : {1, 4, 8, 16, 24, 32}) {
        for (const Shape& shape : {Shape{5000, 1}, Shape{3000, 3}, Shape{40, 200}}) {
            SCOPED_TRACE("depth " + std::to_string(depth) + ", " + std::to_string(shape.width) + " x " +
                         std::to_string(shape.height));
            BMP original;
            ASSERT_TRUE(original.changeBitDepth(depth));
            ASSERT_TRUE(original.resize(shape.width, shape.height));
            ScratchFile file;
            ASSERT_TRUE(original.save(file.name()));

            BMP loaded;
            resetLargestAllocation();
            ASSERT_TRUE(loaded.load(file.name()));
            const std::size_t gridBytes = std::size_t{4} * static_cast<std::size_t>(shape.width) *
                                          static_cast<std::size_t>(shape.height);
            EXPECT_EQ(largestAllocation(), gridBytes);
        }
    }
}

TEST(OutOfMemory, ResizeAndSaveThrowBadAllocAndChangeNothing) {
    BMP image;
    ASSERT_TRUE(image.resize(3, 2));
    image.pixelAt(2, 1) = tagOf(2, 1);
    {
        const AllocationLimit limit(64 * 1024);
        EXPECT_THROW(static_cast<void>(image.resize(200, 100)), std::bad_alloc);  // 80,000 bytes of grid
    }
    EXPECT_EQ(image.getWidth(), 3);
    EXPECT_EQ(image.getHeight(), 2);
    EXPECT_EQ(image.pixelAt(2, 1), tagOf(2, 1));

    // One row of 30,000 pixels takes a 90,000-byte write buffer.
    BMP wide;
    ASSERT_TRUE(wide.resize(30000, 1));
    ScratchFile file;
    {
        const AllocationLimit limit(64 * 1024);
        EXPECT_THROW(static_cast<void>(wide.save(file.name())), std::bad_alloc);
    }
    EXPECT_FALSE(file.exists()) << "no file is begun before the memory is had";
}

// 65536 x 65537 pixels are 2^32 + 65536: a 32-bit size_t wraps that count
// to 65,536, a grid that small would stand for the whole picture, and the
// first write past it would land outside. A count that no size_t can reach
// is memory that cannot be had, on any host.
TEST(OutOfMemory, AGridBeyondTheHostsAddressesThrowsBadAlloc) {
    if constexpr (sizeof(std::size_t) < 8) {
        BMP image;
        ASSERT_TRUE(image.resize(3, 2));
        image.pixelAt(2, 1) = tagOf(2, 1);
        EXPECT_THROW(static_cast<void>(image.resize(65536, 65537)), std::bad_alloc);
        EXPECT_EQ(image.getWidth(), 3);
        EXPECT_EQ(image.getHeight(), 2);
        EXPECT_EQ(image.pixelAt(2, 1), tagOf(2, 1));
    }
    EXPECT_THROW(static_cast<void>(vellumar::detail::allocateGrid(std::uint64_t{1} << 62, vellumar::detail::white)),
                 std::bad_alloc);
}

}  // namespace
