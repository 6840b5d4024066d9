// The BMP reader. Every value in the file is hostile until checked: sizes are
// tested in 64-bit arithmetic before anything is allocated, and the stream is
// read strictly in order, never repositioned.
#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <vellumar/bmp.h>
#include "byte_order.h"
#include "file_stream.h"
#include "messages.h"
#include "read_exact.h"
#include "row_blocks.h"
#include "sizes.h"

namespace vellumar {

using detail::report;
using detail::Severity;

bool readExact(void* destination, int itemSize, int count, std::FILE* file) {
    if (std::feof(file) || itemSize <= 0 || count < 0) return false;
    if (count == 0) return true;  // nothing asked, nothing missing
    const std::size_t bytes = static_cast<std::size_t>(itemSize) * static_cast<std::size_t>(count);
    std::array<unsigned char, 64> small;
    std::vector<unsigned char> large(bytes > small.size() ? bytes : 0);
    unsigned char* temporary = bytes > small.size() ? large.data() : small.data();
    const std::size_t itemsRead = std::fread(temporary, static_cast<std::size_t>(itemSize),
                                             static_cast<std::size_t>(count), file);
    std::memcpy(destination, temporary, itemsRead * static_cast<std::size_t>(itemSize));
    return itemsRead == static_cast<std::size_t>(count);
}

// The three channel masks of a 16-bit file and how far each field is shifted
// down so that at most its top five bits remain.
struct ChannelMasks {
    std::uint16_t red = 0x7C00;  // 5-5-5 unless the file gives its own masks
    std::uint16_t green = 0x03E0;
    std::uint16_t blue = 0x001F;
    int redShift = 0;
    int greenShift = 0;
    int blueShift = 0;

    static int shiftOf(unsigned mask) {
        int shift = 0;
        for (; mask > 31; mask >>= 1) ++shift;
        return shift;
    }

    void computeShifts() {
        redShift = shiftOf(red);
        greenShift = shiftOf(green);
        blueShift = shiftOf(blue);
    }
};

namespace {

constexpr Pixel white{255, 255, 255, 0};

// Consumes up to count bytes, stopping at the end of the file; a small buffer
// serves any count, so the file alone cannot inflate an allocation.
void skipBytes(std::FILE* file, std::int64_t count) {
    std::array<unsigned char, 4096> scratch;
    while (count > 0) {
        const auto chunk = static_cast<std::size_t>(std::min<std::int64_t>(count, scratch.size()));
        if (std::fread(scratch.data(), 1, chunk, file) != chunk) return;
        count -= static_cast<std::int64_t>(chunk);
    }
}

// Reads one header field with its own width; false when it could not be read.
template <typename Field>
bool readField(Field& field, std::FILE* file) {
    return readExact(&field, sizeof field, 1, file);
}

// Unpacks indices of bitsPerPixel bits, the leftmost pixel in the most
// significant bits of each byte; the unused low bits of a row's last byte are
// never looked at.
template <int bitsPerPixel, typename Store>
void unpackIndices(const std::uint8_t* bytes, int width, Store store) {
    constexpr int pixelsPerByte = 8 / bitsPerPixel;
    constexpr unsigned lowMask = (1u << bitsPerPixel) - 1;
    for (int x = 0; x < width; ++bytes) {
        for (int k = 0; k < pixelsPerByte && x < width; ++k, ++x) {
            store(x, (*bytes >> (8 - bitsPerPixel * (k + 1))) & lowMask);
        }
    }
}

// Row decoders: pixelAt(x) gives the row's pixel x and entryOf(i) colour-table
// entry i; bytes holds the whole row.
template <typename PixelAt>
void decodeRow32(const std::uint8_t* bytes, int width, const PixelAt& pixelAt) {
    for (int x = 0; x < width; ++x) std::memcpy(&pixelAt(x), bytes + 4 * static_cast<std::size_t>(x), 4);
}

// alpha keeps what it had.
template <typename PixelAt>
void decodeRow24(const std::uint8_t* bytes, int width, const PixelAt& pixelAt) {
    for (int x = 0; x < width; ++x, bytes += 3) {
        Pixel& pixel = pixelAt(x);
        pixel.blue = bytes[0];
        pixel.green = bytes[1];
        pixel.red = bytes[2];
    }
}

template <int bitsPerPixel, typename PixelAt, typename EntryOf>
void decodeIndexedRow(const std::uint8_t* bytes, int width, const PixelAt& pixelAt, const EntryOf& entryOf) {
    unpackIndices<bitsPerPixel>(bytes, width, [&](int x, unsigned index) { pixelAt(x) = entryOf(index); });
}

// Little-endian words; each channel keeps the top five bits of its field,
// scaled to 0..248. alpha keeps what it had.
template <typename PixelAt>
void decodeRow16(const std::uint8_t* bytes, int width, const ChannelMasks& masks, const PixelAt& pixelAt) {
    for (int x = 0; x < width; ++x) {
        const unsigned word = bytes[2 * x] | bytes[2 * x + 1] << 8;
        Pixel& pixel = pixelAt(x);
        pixel.red = static_cast<std::uint8_t>(((word & masks.red) >> masks.redShift) << 3);
        pixel.green = static_cast<std::uint8_t>(((word & masks.green) >> masks.greenShift) << 3);
        pixel.blue = static_cast<std::uint8_t>(((word & masks.blue) >> masks.blueShift) << 3);
    }
}

}  // namespace

// The decoders are public, so a row number or a depth that does not match the
// object must not reach past the grid or the table: pixels go through pixelAt
// and indices through tableColor, which move or refuse what lies outside.
bool BMP::unpackRow32(const std::uint8_t* bytes, int length, int y) {
    if (length < 4 * static_cast<std::int64_t>(width)) return false;
    decodeRow32(bytes, width, [&](int x) -> Pixel& { return pixelAt(x, y); });
    return true;
}

bool BMP::unpackRow24(const std::uint8_t* bytes, int length, int y) {
    if (length < 3 * static_cast<std::int64_t>(width)) return false;
    decodeRow24(bytes, width, [&](int x) -> Pixel& { return pixelAt(x, y); });
    return true;
}

bool BMP::unpackRow8(const std::uint8_t* bytes, int length, int y) {
    if (length < width) return false;
    decodeIndexedRow<8>(bytes, width, [&](int x) -> Pixel& { return pixelAt(x, y); },
                        [&](unsigned index) { return tableColor(static_cast<int>(index)); });
    return true;
}

bool BMP::unpackRow4(const std::uint8_t* bytes, int length, int y) {
    if (2 * static_cast<std::int64_t>(length) < width) return false;
    decodeIndexedRow<4>(bytes, width, [&](int x) -> Pixel& { return pixelAt(x, y); },
                        [&](unsigned index) { return tableColor(static_cast<int>(index)); });
    return true;
}

bool BMP::unpackRow1(const std::uint8_t* bytes, int length, int y) {
    if (8 * static_cast<std::int64_t>(length) < width) return false;
    decodeIndexedRow<1>(bytes, width, [&](int x) -> Pixel& { return pixelAt(x, y); },
                        [&](unsigned index) { return tableColor(static_cast<int>(index)); });
    return true;
}

bool BMP::load(const char* fileName) {
    const std::string name = fileName;
    detail::FileStream stream = detail::openFile(fileName, "rb");
    if (!stream) {
        report(Severity::Error, {"Cannot open file " + name + " for input."});
        changeBitDepth(1);
        resize(1, 1);
        return false;
    }
    std::FILE* file = stream.get();

    // A file too short to hold a signature is taken as a corrupted BMP file.
    BITMAPFILEHEADER fileHeader;
    bool allRead = true;
    std::array<unsigned char, 2> signature{};
    if (readExact(signature.data(), 2, 1, file)) {
        if (signature[0] != 'B' || signature[1] != 'M') {
            report(Severity::Error, {name + " is not a Windows BMP file!"});
            return false;
        }
    } else {
        allRead = false;
    }
    allRead &= readField(fileHeader.bfSize, file);
    allRead &= readField(fileHeader.bfReserved1, file);
    allRead &= readField(fileHeader.bfReserved2, file);
    allRead &= readField(fileHeader.bfOffBits, file);

    BITMAPINFOHEADER infoHeader;
    allRead &= readField(infoHeader.biSize, file);
    allRead &= readField(infoHeader.biWidth, file);
    allRead &= readField(infoHeader.biHeight, file);
    allRead &= readField(infoHeader.biPlanes, file);
    allRead &= readField(infoHeader.biBitCount, file);
    allRead &= readField(infoHeader.biCompression, file);
    allRead &= readField(infoHeader.biSizeImage, file);
    allRead &= readField(infoHeader.biXPelsPerMeter, file);
    allRead &= readField(infoHeader.biYPelsPerMeter, file);
    allRead &= readField(infoHeader.biClrUsed, file);
    allRead &= readField(infoHeader.biClrImportant, file);
    if (detail::hostIsBigEndian()) {
        fileHeader.swapByteOrder();
        infoHeader.swapByteOrder();
    }

    auto refuse = [&](std::initializer_list<std::string> lines) {
        report(Severity::Error, lines);
        resetState();
        return false;
    };

    if (!allRead) return refuse({name + " is obviously corrupted."});
    // The old 12-byte header keeps its fields at other offsets.
    if (infoHeader.biSize < 40) {
        return refuse({name + " has an unsupported info header size of " + std::to_string(infoHeader.biSize) +
                       " bytes."});
    }

    xPelsPerMeter = infoHeader.biXPelsPerMeter;
    yPelsPerMeter = infoHeader.biYPelsPerMeter;

    const std::uint32_t compression = infoHeader.biCompression;
    const int depth = infoHeader.biBitCount;
    if (compression == 1 || compression == 2) {
        return refuse({name + " is (RLE) compressed.", "Vellumar does not support compression."});
    }
    if (compression > 3) {
        return refuse({name + " is in an unsupported format.",
                       "(bmih.biCompression = " + std::to_string(compression) + ")",
                       "The file is probably an old OS2 bitmap or corrupted."});
    }
    if (compression == 3 && depth != 16) {
        return refuse({name + " uses bit fields and is not a", "16-bit file. This is not supported."});
    }
    if (depth != 1 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32) {
        return refuse({name + " has unrecognized bit depth."});
    }
    changeBitDepth(depth);

    const std::int32_t fileWidth = infoHeader.biWidth;
    const std::int32_t fileHeight = infoHeader.biHeight;
    if (fileWidth <= 0 || fileHeight <= 0) {
        return refuse({name + " has a non-positive width or height."});
    }

    // Every pixel takes four bytes in memory whatever the file's depth, so a
    // tiny header could otherwise ask for gigabytes.
    constexpr std::int64_t maximumPixels = std::int64_t{1} << 28;
    const std::string tooLarge =
        name + " is too large (" + std::to_string(fileWidth) + " x " + std::to_string(fileHeight) + " pixels).";
    if (!detail::fitsBmpFormat(fileWidth, fileHeight, depth) ||
        std::int64_t{fileWidth} * fileHeight > maximumPixels) {
        return refuse({tooLarge});
    }
    // The row buffer too is taken before anything is read, so that no
    // allocation can fail once the headers are accepted.
    // Rows are read a block at a time into blockBytes; below 24 bits they are
    // decoded through row-major scratch, blockPixels (see below).
    const auto paddedLength = static_cast<std::size_t>(detail::paddedRowLength(fileWidth, depth));
    const int blockCapacity = std::min(detail::blockRows, static_cast<int>(fileHeight));
    const std::size_t rowStride = detail::scratchRowStride(fileWidth);
    std::vector<std::uint8_t> blockBytes;
    std::vector<Pixel> blockPixels;
    try {
        blockBytes.resize(static_cast<std::size_t>(blockCapacity) * paddedLength + 1);  // + the spare byte
        if (depth < 24) blockPixels.resize(static_cast<std::size_t>(blockCapacity) * rowStride, white);
        // Not painted white as resize would: every row read is stored in
        // full, and the rows a short file leaves out are painted below.
        pixels = PixelGrid(fileWidth, fileHeight, PixelGrid::Unpainted{});
        width = fileWidth;
        height = fileHeight;
    } catch (const std::bad_alloc&) {
        return refuse({tooLarge});
    }

    // What stands between the headers and the pixel rows, by the file's own
    // pixel offset. At the indexed depths a longer info header is header, not
    // colour table.
    const auto pixelOffset = std::int64_t{static_cast<std::int32_t>(fileHeader.bfOffBits)};
    std::int64_t bytesBeforeRows = pixelOffset - detail::headersSize;
    std::int64_t extraBytes = 0;
    if (!colorTable.empty()) {
        if (infoHeader.biSize > 40) {
            skipBytes(file, std::int64_t{infoHeader.biSize} - 40);
            bytesBeforeRows = pixelOffset - 14 - std::int64_t{infoHeader.biSize};
        }
        const std::int64_t tableEntries = static_cast<std::int64_t>(colorTable.size());
        const int entriesInFile = static_cast<int>(std::clamp<std::int64_t>(bytesBeforeRows / 4, 0, tableEntries));
        if (entriesInFile < tableEntries) {
            report(Severity::Warning, {"file " + name + " has an underspecified",
                                       "color table. The table will be padded with extra",
                                       "white (255,255,255,0) entries."});
        }
        readExact(colorTable.data(), sizeof(Pixel), entriesInFile, file);
        for (int i = entriesInFile; i < tableEntries; ++i) setTableColor(i, white);
        extraBytes = bytesBeforeRows - 4 * tableEntries;
    } else if (depth == 16 && compression == 3) {
        extraBytes = bytesBeforeRows - 12;
    } else {
        extraBytes = bytesBeforeRows;
    }

    auto skipExtraData = [&] {
        if (extraBytes <= 0) return;
        report(Severity::Warning, {"Extra meta data detected in file " + name, "Data will be skipped."});
        skipBytes(file, extraBytes);
    };

    ChannelMasks masks;
    if (depth == 16) {
        if (compression == 3) {
            std::uint16_t unusedHighBytes = 0;
            for (std::uint16_t* mask : {&masks.red, &masks.green, &masks.blue}) {
                if (readField(*mask, file)) *mask = detail::swapIfBigEndian(*mask);
                readField(unusedHighBytes, file);
            }
        }
        masks.computeShifts();
    }
    skipExtraData();

    // Rows bottom-up, read a block at a time and each decoded only when it
    // has arrived whole. At 24 and 32 bits every column takes its run of a
    // block's complete rows straight from the bytes; below, the rows are
    // decoded into row-major scratch first and then copied into the columns.
    // Every index is below the table's size, so the table is read directly.
    // The scratch starts with alpha 0, as resize left every pixel, and the
    // depths that store no alpha never change it.
    for (int done = 0; done < height;) {
        const int wanted = std::min(detail::blockRows, height - done);
        const std::size_t arrived =
            std::fread(blockBytes.data(), 1, static_cast<std::size_t>(wanted) * paddedLength, file);
        const int complete = static_cast<int>(arrived / paddedLength);
        const int bottomY = height - 1 - done;
        const auto entryOf = [this](unsigned index) { return colorTable[index]; };
        const auto rowBytes = [&](int k) { return blockBytes.data() + static_cast<std::size_t>(k) * paddedLength; };
        if (depth == 24) {
            // A pixel's bytes are read four at a time, and the fourth (the
            // next pixel's, padding, or the spare byte) is then cleared as alpha.
            detail::storeRowsInColumns(pixels, width, bottomY, complete, [&](Pixel& pixel, int k, int x) {
                std::memcpy(&pixel, rowBytes(k) + 3 * static_cast<std::size_t>(x), 4);
                pixel.alpha = 0;
            });
        } else if (depth == 32) {
            detail::storeRowsInColumns(pixels, width, bottomY, complete, [&](Pixel& pixel, int k, int x) {
                std::memcpy(&pixel, rowBytes(k) + 4 * static_cast<std::size_t>(x), 4);
            });
        } else {
            for (int k = 0; k < complete; ++k) {
                const std::uint8_t* bytes = rowBytes(k);
                Pixel* row = blockPixels.data() + static_cast<std::size_t>(k) * rowStride;
                const auto pixelAt = [row](int x) -> Pixel& { return row[x]; };
                switch (depth) {
                    case 1: decodeIndexedRow<1>(bytes, width, pixelAt, entryOf); break;
                    case 4: decodeIndexedRow<4>(bytes, width, pixelAt, entryOf); break;
                    case 8: decodeIndexedRow<8>(bytes, width, pixelAt, entryOf); break;
                    case 16: decodeRow16(bytes, width, masks, pixelAt); break;
                }
            }
            detail::copyRowsToColumns(blockPixels.data(), rowStride, width, bottomY, complete, pixels);
        }
        if (complete < wanted) {
            // The rows not read, this one and all above it, stay white.
            for (int x = 0; x < width; ++x) std::fill_n(pixels[x], bottomY - complete + 1, white);
            report(Severity::Error, {"Could not read proper amount of data."});
            return false;
        }
        done += wanted;
    }
    return true;
}

}  // namespace vellumar
