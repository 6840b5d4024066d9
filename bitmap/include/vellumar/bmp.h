// Vellumar: an in-memory bitmap with a colour table, and a reader and writer
// for uncompressed BMP files at 1, 4, 8, 16, 24 and 32 bits per pixel, from
// and to files or bytes in memory.
//
// The library reports every problem as a message and carries on; nothing in
// it exits the program. Messages go to standard output unless a program sets
// `messageHandler`; `warningsEnabled` silences them all.
//
// Memory is the one exception to "report and carry on". The constructor,
// `resize` and `changeBitDepth` allocate the grid or the colour table, and
// `save` its write buffer (and, into memory, the whole file), before they
// change anything: when the memory cannot be had they throw std::bad_alloc,
// leaving the object, and the file or byte buffer, as it was. Only `load`
// catches a failed allocation, of its grid or its block of file rows, and
// turns it into its refusal "<file> is too large (W x H pixels)." Printing a
// message allocates too, so in principle any operation that reports something
// can throw std::bad_alloc.
//
// Every setting here (`warningsEnabled`, `messageHandler`) is one variable
// shared by the whole program, not a property of one object; set them before
// threads that use the library start. A BMP object is used by one thread at a
// time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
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

// While on, the library reports its errors and warnings; nothing else depends on it.
extern bool warningsEnabled;

enum class Severity { Error, Warning };

// One library message as it is reported.
struct Message {
    Severity severity = Severity::Error;
    // Its lines in order, bare: no prefix, indent or newline.
    std::span<const std::string> lines;

    // The message as standard output shows it: "Vellumar Error: " or
    // "Vellumar Warning: " before the first line, 15 or 17 spaces before each
    // further one, and every line ended by '\n'.
    std::string text() const;
};

// Where messages go. Empty, as it starts: to standard output, a line at a
// time, each line flushed. Set: every message is handed to it, whole and
// once, and nothing is printed. It is called during the operation that
// reports, on that operation's thread, and must not throw; the lines it is
// given live only for the call. While warningsEnabled is off it is not called.
extern std::function<void(const Message&)> messageHandler;

// The name messages give to bytes in memory loaded, saved or queried without one.
inline constexpr const char* memoryName = "<memory>";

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

namespace detail {
class ByteSource;

// Frees a pixel grid. The library makes its grids itself (bitmap/grid_memory.cpp):
// unpainted where a load is about to overwrite them, and big ones on huge-page
// boundaries. Nothing outside the library needs this.
struct FreeGrid {
    bool onHugePages = false;
    void operator()(Pixel* grid) const noexcept;
};
}  // namespace detail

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
        return row(y)[x];
    }

    // Row y: getWidth() pixels in one run, column 0 first, so that row(y)[x]
    // is the pixel at (x, y). No check and no message: for loops that keep y
    // inside [0, getHeight()). The pointer stays valid until the grid is
    // replaced, by resize or by any load but one that finds no BMP signature,
    // or the object ends.
    Pixel* row(int y) { return pixels.get() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width); }
    const Pixel* row(int y) const {
        return pixels.get() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    }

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
    // The same file, into bytes: on success they are replaced by the whole
    // file; on refusal (too large for the format) they are left as they were.
    // name stands for the file name in messages.
    bool save(std::vector<std::uint8_t>& bytes, const char* name = memoryName) const;

    // Reads a BMP file into the object; false when the file cannot be opened,
    // its headers are refused or its pixel data ends early.
    bool load(const char* fileName);
    // The same from a file's bytes in memory, with the same checks, results and
    // messages, name standing for the file name; nothing past bytes.size() is
    // read, and bytes that end early are a file that ends early.
    bool load(std::span<const std::uint8_t> bytes, const char* name = memoryName);

    // Row codecs: one file row of row y to or from `length` bytes at `bytes`,
    // by the same per-depth code that save and load use. Each refuses (false,
    // nothing touched) a buffer too short for the row; the encoders also
    // refuse a row outside the picture. The decoders move a row outside the
    // picture to the nearest edge, with pixelAt's warning, and look indices up
    // through tableColor, which gives white, with its warning, for an index
    // the table lacks; unpackRow24 leaves alpha as it was, unpackRow32 takes
    // the file's.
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
    bool loadFrom(detail::ByteSource& source, const std::string& name);
    Pixel& clampedPixelAt(int x, int y);
    Pixel* clampedRow(int y);
    void resetState();

    int bitDepth = 24;
    int width = 1;
    int height = 1;
    std::unique_ptr<Pixel[], detail::FreeGrid> pixels;  // width x height, row after row from the top
    std::vector<Pixel> colorTable;  // empty exactly when the depth has no table
    int xPelsPerMeter = 0;
    int yPelsPerMeter = 0;
};

// What a BMP file's headers declare, as load would take it.
struct BmpInfo {
    int width = 0;
    int height = 0;
    int bitDepth = 0;
};

// The size and depth a BMP file or its bytes declare, read from the headers
// alone: no pixel is decoded and nothing is allocated for them. Empty, with
// load's message, for every file load refuses by its headers (one it cannot
// open, without a BMP signature, cut inside the headers, or declaring what
// load does not read); nothing is reported for headers it accepts. A file
// whose data ends early still gives its info.
std::optional<BmpInfo> readBmpInfo(const char* fileName);
std::optional<BmpInfo> readBmpInfo(std::span<const std::uint8_t> bytes, const char* name = memoryName);

}  // namespace vellumar
