// Vellumar: an in-memory bitmap with a colour table, and a reader and writer
// for uncompressed BMP files at 1, 4, 8, 16, 24 and 32 bits per pixel, from
// and to files or bytes in memory.
//
// The library reports every problem as a message and carries on; nothing in
// it exits the program. Messages go to standard output unless a program sets
// `messageHandler`; `warningsEnabled` silences them all.
//
// Every message carries a MessageCode, so that a program can tell one kind from
// another without reading its text; `load` also keeps the code of its refusal.
//
// Memory is the one exception to "report and carry on". `resize` and
// `changeBitDepth` allocate the grid or the colour table, and `save` its write
// buffer (and, into memory, the whole file), before they change anything: when
// the memory cannot be had they throw std::bad_alloc, leaving the object, and
// the file or byte buffer, as it was. Only `load` catches a failed allocation,
// of its grid or its block of file rows, and turns it into its refusal "<file>
// is too large (W x H pixels)." (MessageCode::NoMemory). Printing a message
// allocates too, so in principle any operation that reports something can
// throw std::bad_alloc.
//
// Every setting here (`warningsEnabled`, `messageHandler`) is one variable
// shared by the whole program, not a property of one object; set them before
// threads that use the library start. A BMP object is used by one thread at a
// time; a const one too while it is saved, as `save` keeps its outcome in it.
//
// Threads: the library starts none unless its caller asks. Only `save` with
// SaveOptions::threads of 2 or more starts one, at most one, a worker for the
// length of that call, and joins it before it returns; everything else runs
// on the calling thread alone. Messages, and the calls of `messageHandler`,
// always come from the thread that called the operation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The library's version. The minor number is written with two digits, so
// 1.10 follows 1.09: the string, not a number, is what a program shows.
#define VELLUMAR_VERSION_MAJOR 1
#define VELLUMAR_VERSION_MINOR 6
#define VELLUMAR_VERSION_STRING "1.06"

// The shared library's ABI number, the N of its SONAME libvellumar.so.N,
// apart from the version above. It goes up whenever a program built against
// an older bmp.h could no longer run on this library unchanged: when the
// layout of BMP or another public type changes, when an inline function
// (row(), pixelAt() and the getters, which reach the fields directly)
// reaches or returns something else, or when an exported function goes or
// changes its signature. It became 2 when the grid's rows turned bottom-up,
// which moved what row() returns.
#define VELLUMAR_ABI_VERSION 2

// What a shared build of the library shows to programs: the API alone.
#if defined(_WIN32) && defined(VELLUMAR_SHARED)
#ifdef VELLUMAR_BUILDING
#define VELLUMAR_API __declspec(dllexport)
#else
#define VELLUMAR_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define VELLUMAR_API __attribute__((visibility("default")))
#else
#define VELLUMAR_API
#endif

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
VELLUMAR_API extern bool warningsEnabled;

enum class Severity { Error, Warning };

// The kind of a message: every message the library reports carries exactly
// one. Each code has one severity; the message's text, given beside each code
// with "<file>" for the name, stays as it is. The values never change; new
// codes are added at the end.
enum class MessageCode : int {
    None = 0,  // no message: getLoadError() or getSaveError() after a load or save that returned true

    // Errors of load and readBmpInfo; a refused load returns false with one of these.
    NoFileName = 1,             // "No file name was given for input." (or "output.", from save)
    CannotOpen = 2,             // "Cannot open file <file> for input." (or "output.", from save)
    NotBmp = 3,                 // "<file> is not a Windows BMP file!"
    HeadersCut = 4,             // "<file> is obviously corrupted." (ends inside the headers)
    UnsupportedInfoHeader = 5,  // "<file> has an unsupported info header size of N bytes."
    Compressed = 6,             // "<file> is (RLE) compressed." ... "Vellumar does not support compression."
    UnsupportedCompression = 7, // "<file> is in an unsupported format." ... (a compression value above 3)
    BitFieldsNot16 = 8,         // "<file> uses bit fields and is not a" ... (colour masks at another depth than 16)
    UnsupportedDepth = 9,       // "<file> has unrecognized bit depth."
    NonPositiveSize = 10,       // "<file> has a non-positive width or height."
    TopDown = 11,               // the same text, for a positive width and a negative height: rows stored top-down
    TooLarge = 12,              // "<file> is too large (W x H pixels)." (the format's sizes, or the default limits)
    OverLimit = 13,             // "<file> is over the size limit (W x H pixels; ...)." (limits a program set)
    NoMemory = 14,              // "<file> is too large (W x H pixels)." (its memory could not be had)
    PixelDataShort = 15,        // "Could not read proper amount of data." (load returns false, the rows read kept)

    // Warnings of load and readBmpInfo's headers: the file is read on.
    TableUnderspecified = 16,  // "file <file> has an underspecified" ... (table entries padded with white)
    ExtraDataSkipped = 17,     // "Extra meta data detected in file <file>" ...

    // Errors of save.
    TooLargeToSave = 18,  // "Cannot save <file>: the picture is too large for a BMP file."
    WriteFailed = 19,     // "Could not write proper amount of data."

    // Warnings of the object's operations; the request is corrected or ignored.
    PixelOutOfRange = 20,   // "Attempted to access non-existent pixel;" ... (moved to the nearest edge)
    ResizeRefused = 21,     // "User attempted to set a non-positive width or height." ...
    DepthRefused = 22,      // "User attempted to set unsupported bit depth N." ...
    NoColorTable = 23,      // "Attempted to access color table for a BMP object" ... (or "change", or "create
                            // color table at a bit depth that does not require a color table")
    NoSuchTableEntry = 24,  // "Requested color number N is outside the allowed" ...

    // An error of load and readBmpInfo, after the others of the headers.
    PixelDataMissing = 25,  // "<file> holds only N of the M bytes its W x H pixels need." (a file far too
                            // short for the picture it declares, refused before anything is allocated)
};

// One library message as it is reported.
struct VELLUMAR_API Message {
    Severity severity = Severity::Error;
    // Its lines in order, bare: no prefix, indent or newline.
    std::span<const std::string> lines;
    MessageCode code = MessageCode::None;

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
VELLUMAR_API extern std::function<void(const Message&)> messageHandler;

// The name messages give to bytes in memory loaded, saved or queried without one.
inline constexpr const char* memoryName = "<memory>";

// The largest picture load takes. A file that declares more is refused, with
// MessageCode::OverLimit, before anything is allocated for it. The defaults
// are the library's own cap, 2^28 pixels (a grid of 1 GiB, four bytes a pixel)
// at any width and height; over them a file is refused as too large
// (MessageCode::TooLarge), as it always was. A program may lower them for
// untrusted files, or raise the pixel count; the format's own limits stay.
struct LoadLimits {
    std::int64_t maxPixels = std::int64_t{1} << 28;
    std::int32_t maxWidth = INT32_MAX;
    std::int32_t maxHeight = INT32_MAX;

    friend bool operator==(const LoadLimits&, const LoadLimits&) = default;
};

// How one save works.
struct SaveOptions {
    // The threads that may encode the picture's rows, the calling one
    // included. 1 keeps the save on the calling thread. 2 or more let a
    // picture of 2^21 pixels or more, at any depth but 32 bits (whose grid
    // goes out as it is), be encoded by one worker thread beside the calling
    // thread, which writes: the same bytes, sooner where a processor core is
    // idle. No save starts more than one thread of its own.
    int threads = 1;
};

// base multiplied by itself exponent times, starting from 1 (so exponent <= 0 gives 1).
VELLUMAR_API int integerPower(int base, int exponent) noexcept;

// The 14-byte record at the start of every BMP file. Fields are read and
// written one at a time, each with its own width; the layout in memory is free.
struct VELLUMAR_API BITMAPFILEHEADER {
    std::uint16_t bfType = 19778;  // "BM" read as a little-endian value
    std::uint32_t bfSize = 0;
    std::uint16_t bfReserved1 = 0;
    std::uint16_t bfReserved2 = 0;
    std::uint32_t bfOffBits = 0;

    // Reverses the bytes of every field within its own width.
    void swapByteOrder() noexcept;
};

// The 40-byte info header that follows the file header.
struct VELLUMAR_API BITMAPINFOHEADER {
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

    void swapByteOrder() noexcept;
};

namespace detail {
struct Reader;
}

// An image as the library holds it: full Pixel values at every depth, plus the
// depth, colour table and resolution that a BMP file of it would carry.
class VELLUMAR_API BMP {
public:
    BMP() noexcept;  // 1 x 1, 24 bits per pixel, no colour table, its pixel white with alpha 0
    ~BMP() = default;
    BMP(const BMP&) = delete;
    BMP& operator=(const BMP&) = delete;
    // A move takes the grid, table, resolution and limits along, and leaves
    // the object moved from as a new one.
    BMP(BMP&& other) noexcept;
    BMP& operator=(BMP&& other) noexcept;

    int getWidth() const noexcept { return width; }
    int getHeight() const noexcept { return height; }
    int getBitDepth() const noexcept { return bitDepth; }
    int getXPelsPerMeter() const noexcept { return xPelsPerMeter; }
    int getYPelsPerMeter() const noexcept { return yPelsPerMeter; }

    // The pixel at (x, y); a coordinate outside the grid is moved to the
    // nearest edge, with a warning.
    Pixel& pixelAt(int x, int y) {
        // Inline, as the converter's per-pixel path; only the rare outside
        // coordinate leaves it.
        if (x < 0 || x >= width || y < 0 || y >= height) return clampedPixelAt(x, y);
        return row(y)[x];
    }
    const Pixel& pixelAt(int x, int y) const {
        if (x < 0 || x >= width || y < 0 || y >= height) return clampedPixelAt(x, y);
        return row(y)[x];
    }

    // Row y: getWidth() pixels in one run, column 0 first, so that row(y)[x]
    // is the pixel at (x, y). No check and no message: for loops that keep y
    // inside [0, getHeight()). The pointer stays valid until the grid is
    // replaced, by resize or by any load but one that finds no BMP signature,
    // or the object ends or is moved.
    Pixel* row(int y) noexcept { return pixels.get() + rowOffset(y); }
    const Pixel* row(int y) const noexcept { return pixels.get() + rowOffset(y); }

    // A new all-white grid (alpha 0); false for a non-positive size.
    [[nodiscard]] bool resize(int newWidth, int newHeight);
    // One of 1, 4, 8, 16, 24, 32; the indexed depths get a fresh standard table.
    [[nodiscard]] bool changeBitDepth(int newDepth);

    int colorCount() const noexcept;  // 2^bitDepth, but 2^24 at 32 bits
    Pixel tableColor(int index) const;
    [[nodiscard]] bool setTableColor(int index, Pixel color);
    [[nodiscard]] bool fillStandardColorTable();
    // Index of the table entry nearest to color (lowest index among equals).
    // At a depth without a table: 0, after one warning.
    std::uint8_t nearestTableIndex(const Pixel& color) const;

    // Writes the image as a BMP file at its own depth; false when the file
    // cannot be opened or written, or the image is too large for the format.
    // getSaveError() then tells which. A picture too large is refused before
    // the file is opened, which is left as it was; otherwise the file is
    // created, or emptied, and a failed write leaves in it what was written
    // before the failure. So a program that must not lose an older file
    // saves beside it and renames.
    [[nodiscard]] bool save(const char* fileName) const;
    [[nodiscard]] bool save(const char* fileName, const SaveOptions& options) const;
    // The same file, into bytes: on success they are replaced by the whole
    // file; on refusal (too large for the format) they are left as they were.
    // name stands for the file name in messages.
    [[nodiscard]] bool save(std::vector<std::uint8_t>& bytes, const char* name = memoryName) const;
    [[nodiscard]] bool save(std::vector<std::uint8_t>& bytes, const SaveOptions& options,
                            const char* name = memoryName) const;

    // The code of the error that made the last save return false, or
    // MessageCode::None after one that returned true (and before any save).
    MessageCode getSaveError() const noexcept { return saveError; }

    // Reads a BMP file into the object; false when the file cannot be opened,
    // its headers are refused or its pixel data ends early. getLoadError()
    // then tells which. A file larger than the object's limits is refused.
    // So is a file of known size (a plain file, or bytes in memory) that
    // holds less than a 256th of the pixel data its headers declare for more
    // than 2^22 pixels: no cut file is worth a grid that large, and a few
    // bytes cannot make the reader take it. A file merely cut short, or one
    // whose size cannot be known beforehand (a pipe), is read as far as it
    // goes. A folder cannot be opened.
    [[nodiscard]] bool load(const char* fileName);
    // The same, with limits for this load only.
    [[nodiscard]] bool load(const char* fileName, const LoadLimits& limits);
    // The same from a file's bytes in memory, with the same checks, results and
    // messages, name standing for the file name; nothing past bytes.size() is
    // read, and bytes that end early are a file that ends early.
    [[nodiscard]] bool load(std::span<const std::uint8_t> bytes, const char* name = memoryName);
    [[nodiscard]] bool load(std::span<const std::uint8_t> bytes, const LoadLimits& limits,
                            const char* name = memoryName);

    // The code of the error that made the last load return false, or
    // MessageCode::None after one that returned true (and before any load).
    MessageCode getLoadError() const noexcept { return loadError; }

    // The limits every load of this object applies unless it is given its own.
    void setLoadLimits(const LoadLimits& limits) noexcept { loadLimits = limits; }
    const LoadLimits& getLoadLimits() const noexcept { return loadLimits; }

    // Row codecs: one file row of row y to or from bytes, by the same
    // per-depth code that save and load use, as a span or as `length` bytes at
    // `bytes`. Each refuses (false, nothing touched) bytes too short for the
    // row; the encoders also refuse a row outside the picture, and the indexed
    // encoders (1, 4 and 8 bits) an object whose depth has no colour table. The
    // decoders move a row outside the picture to the nearest edge, with
    // pixelAt's warning, and look indices up through tableColor, which gives
    // white, with its warning, for an index the table lacks; unpackRow24 leaves
    // alpha as it was, unpackRow32 takes the file's.
    [[nodiscard]] bool packRow1(std::span<std::uint8_t> bytes, int y) const;
    [[nodiscard]] bool packRow4(std::span<std::uint8_t> bytes, int y) const;
    [[nodiscard]] bool packRow8(std::span<std::uint8_t> bytes, int y) const;
    [[nodiscard]] bool packRow24(std::span<std::uint8_t> bytes, int y) const;
    [[nodiscard]] bool packRow32(std::span<std::uint8_t> bytes, int y) const;
    [[nodiscard]] bool unpackRow1(std::span<const std::uint8_t> bytes, int y);
    [[nodiscard]] bool unpackRow4(std::span<const std::uint8_t> bytes, int y);
    [[nodiscard]] bool unpackRow8(std::span<const std::uint8_t> bytes, int y);
    [[nodiscard]] bool unpackRow24(std::span<const std::uint8_t> bytes, int y);
    [[nodiscard]] bool unpackRow32(std::span<const std::uint8_t> bytes, int y);
    [[nodiscard]] bool packRow1(std::uint8_t* bytes, int length, int y) const;
    [[nodiscard]] bool packRow4(std::uint8_t* bytes, int length, int y) const;
    [[nodiscard]] bool packRow8(std::uint8_t* bytes, int length, int y) const;
    [[nodiscard]] bool packRow24(std::uint8_t* bytes, int length, int y) const;
    [[nodiscard]] bool packRow32(std::uint8_t* bytes, int length, int y) const;
    [[nodiscard]] bool unpackRow1(const std::uint8_t* bytes, int length, int y);
    [[nodiscard]] bool unpackRow4(const std::uint8_t* bytes, int length, int y);
    [[nodiscard]] bool unpackRow8(const std::uint8_t* bytes, int length, int y);
    [[nodiscard]] bool unpackRow24(const std::uint8_t* bytes, int length, int y);
    [[nodiscard]] bool unpackRow32(const std::uint8_t* bytes, int length, int y);

private:
    friend struct detail::Reader;
    // The grid's storage and how it is freed are the library's own.
    using GridStorage = std::unique_ptr<Pixel[], void (*)(Pixel*) noexcept>;

    // Rows are stored bottom-up, as a file stores them, so that the grid of a
    // 32-bit picture is its file's pixel array, written in one piece.
    std::size_t rowOffset(int y) const noexcept {
        return static_cast<std::size_t>(height - 1 - y) * static_cast<std::size_t>(width);
    }
    Pixel& clampedPixelAt(int x, int y);
    const Pixel& clampedPixelAt(int x, int y) const;
    Pixel* clampedRow(int y);
    void resetState();
    void becomeNew() noexcept;

    int bitDepth = 24;
    int width = 1;
    int height = 1;
    GridStorage pixels;  // width x height, row after row from the bottom
    std::vector<Pixel> colorTable;  // empty exactly when the depth has no table
    int xPelsPerMeter = 0;
    int yPelsPerMeter = 0;
    LoadLimits loadLimits;
    MessageCode loadError = MessageCode::None;
    mutable MessageCode saveError = MessageCode::None;  // save's outcome, which does not change the picture
    Pixel onePixel{255, 255, 255, 0};  // the grid of a new object, which needs no allocation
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
// open, without a BMP signature, cut inside the headers, declaring what load
// does not read, larger than the default limits, or far too short for what
// it declares); nothing is reported for headers it accepts. A file whose data
// ends early still gives its info.
[[nodiscard]] VELLUMAR_API std::optional<BmpInfo> readBmpInfo(const char* fileName);
[[nodiscard]] VELLUMAR_API std::optional<BmpInfo> readBmpInfo(std::span<const std::uint8_t> bytes,
                                                              const char* name = memoryName);
// The same under the given limits, as load applies them, with the refusal's
// code in `refusal` (MessageCode::None when the headers are accepted).
[[nodiscard]] VELLUMAR_API std::optional<BmpInfo> readBmpInfo(const char* fileName, MessageCode& refusal,
                                                              const LoadLimits& limits = {});
[[nodiscard]] VELLUMAR_API std::optional<BmpInfo> readBmpInfo(std::span<const std::uint8_t> bytes,
                                                              MessageCode& refusal, const LoadLimits& limits = {},
                                                              const char* name = memoryName);

}  // namespace vellumar
