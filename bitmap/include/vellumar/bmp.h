// Vellumar: an in-memory bitmap with a colour table, and a reader and writer
// for uncompressed BMP files at 1, 4, 8, 16, 24 and 32 bits per pixel.
//
// The library reports every problem as a message on standard output (while
// `warningsEnabled` is on) and carries on: no operation throws or exits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace vellumar {

// One pixel, and one colour-table entry: the byte order of a BMP colour table.
struct Pixel {
    std::uint8_t blue = 0;
    std::uint8_t green = 0;
    std::uint8_t red = 0;
    std::uint8_t alpha = 0;

    friend bool operator==(const Pixel&, const Pixel&) = default;
};
static_assert(sizeof(Pixel) == 4, "a Pixel is exactly the four bytes of a table entry");

// While on, the library prints its errors and warnings; nothing else depends on it.
extern bool warningsEnabled;

// base multiplied by itself exponent times, starting from 1 (so exponent <= 0 gives 1).
int integerPower(int base, int exponent);

// The 14-byte record at the start of every BMP file. Fields are read and
// written one at a time, each with its own width; the layout in memory is free.
struct BITMAPFILEHEADER {
    std::uint16_t bfType = 19778;  // "BM" read as a little-endian value
    std::uint32_t bfSize = 0;
    std::uint16_t bfReserved1 = 0;
    std::uint16_t bfReserved2 = 0;
    std::uint32_t bfOffBits = 0;

    // Reverses the bytes of every field within its own width.
    void swapByteOrder();
};

// The 40-byte info header that follows the file header.
struct BITMAPINFOHEADER {
    std::uint32_t biSize = 0;
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0;
    std::uint16_t biPlanes = 1;
    std::uint16_t biBitCount = 0;
    std::uint32_t biCompression = 0;
    std::uint32_t biSizeImage = 0;
    std::int32_t biXPelsPerMeter = 3780;  // about 96 pixels per inch
    std::int32_t biYPelsPerMeter = 3780;
    std::uint32_t biClrUsed = 0;
    std::uint32_t biClrImportant = 0;

    void swapByteOrder();
};

// A width x height grid of pixels stored column by column: grid[x] is the
// contiguous column x and grid[x][y] its pixel in row y (0 = top). One
// allocation holds the whole grid.
class PixelGrid {
public:
    PixelGrid(int width, int height, Pixel fill);

    Pixel* operator[](int x) { return &storage[static_cast<std::size_t>(x) * columnLength]; }
    const Pixel* operator[](int x) const {
        return &storage[static_cast<std::size_t>(x) * columnLength];
    }

private:
    friend class BMP;
    // The grid's allocator: a pixel made without a value is left as the
    // memory holds it, so that a grid about to be overwritten in full is not
    // painted first. Every public way to a grid paints it.
    template <typename T>
    struct UnpaintedAllocator : std::allocator<T> {
        template <typename U>
        struct rebind {
            using other = UnpaintedAllocator<U>;
        };
        UnpaintedAllocator() = default;
        template <typename U>
        UnpaintedAllocator(const UnpaintedAllocator<U>&) noexcept {}
        template <typename U>
        void construct(U*) noexcept {}
        template <typename U, typename... Args>
        void construct(U* place, Args&&... args) {
            std::construct_at(place, std::forward<Args>(args)...);
        }
    };
    struct Unpainted {};
    // For BMP::load, which stores every pixel of the rows it reads and
    // paints the rest.
    PixelGrid(int width, int height, Unpainted);

    std::size_t columnLength;
    std::vector<Pixel, UnpaintedAllocator<Pixel>> storage;
};

// An image as the library holds it: full Pixel values at every depth, plus the
// depth, colour table and resolution that a BMP file of it would carry.
class BMP {
public:
    BMP();  // 1 x 1, 24 bits per pixel, no colour table, its pixel white with alpha 0
    ~BMP() = default;
    BMP(const BMP&) = delete;
    BMP& operator=(const BMP&) = delete;

    int getWidth() const { return width; }
    int getHeight() const { return height; }
    int getBitDepth() const { return bitDepth; }
    int getXPelsPerMeter() const { return xPelsPerMeter; }
    int getYPelsPerMeter() const { return yPelsPerMeter; }

    // The pixel at (x, y); a coordinate outside the grid is moved to the
    // nearest edge, with a warning.
    Pixel& pixelAt(int x, int y) {
        // Inline, as the converter's per-pixel path; only the rare outside
        // coordinate leaves it.
        if (x < 0 || x >= width || y < 0 || y >= height) return clampedPixelAt(x, y);
        return pixels[x][y];
    }

    // Column x: getHeight() pixels in one run, row 0 first. No check and no
    // message: for loops that keep x inside [0, getWidth()). The pointer
    // stays valid until the next resize.
    Pixel* column(int x) { return pixels[x]; }
    const Pixel* column(int x) const { return pixels[x]; }

    // A new all-white grid (alpha 0); false for a non-positive size.
    bool resize(int newWidth, int newHeight);
    // One of 1, 4, 8, 16, 24, 32; the indexed depths get a fresh standard table.
    bool changeBitDepth(int newDepth);

    int colorCount() const;  // 2^bitDepth, but 2^24 at 32 bits
    Pixel tableColor(int index) const;
    bool setTableColor(int index, Pixel color);
    bool fillStandardColorTable();
    // Index of the table entry nearest to color (lowest index among equals).
    std::uint8_t nearestTableIndex(const Pixel& color) const;

    // Writes the image as a BMP file at its own depth; false when the file
    // cannot be opened or written, or the image is too large for the format.
    bool save(const char* fileName) const;
    // Reads a BMP file into the object; false when the file cannot be opened,
    // its headers are refused or its pixel data ends early.
    bool load(const char* fileName);

    // Row codecs: one file row of row y to or from `length` bytes at `bytes`.
    // Each refuses (false, nothing touched) a buffer too short for the row;
    // the encoders also refuse a row outside the picture, and the decoders
    // store through pixelAt, which moves it to the nearest edge.
    bool packRow1(std::uint8_t* bytes, int length, int y) const;
    bool packRow4(std::uint8_t* bytes, int length, int y) const;
    bool packRow8(std::uint8_t* bytes, int length, int y) const;
    bool packRow24(std::uint8_t* bytes, int length, int y) const;
    bool packRow32(std::uint8_t* bytes, int length, int y) const;
    bool unpackRow1(const std::uint8_t* bytes, int length, int y);
    bool unpackRow4(const std::uint8_t* bytes, int length, int y);
    bool unpackRow8(const std::uint8_t* bytes, int length, int y);
    bool unpackRow24(const std::uint8_t* bytes, int length, int y);
    bool unpackRow32(const std::uint8_t* bytes, int length, int y);

private:
    Pixel& clampedPixelAt(int x, int y);
    void resetState();

    int bitDepth = 24;
    int width = 1;
    int height = 1;
    PixelGrid pixels;
    std::vector<Pixel> colorTable;  // empty exactly when the depth has no table
    int xPelsPerMeter = 0;
    int yPelsPerMeter = 0;
};

}  // namespace vellumar
