// The BMP writer: headers, colour table or masks, then the rows bottom-up,
// each padded to 4 bytes. Every value in the file is little-endian.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <vellumar/bmp.h>
#include "byte_order.h"
#include "file_stream.h"
#include "messages.h"
#include "row_blocks.h"
#include "sizes.h"

namespace vellumar {

using detail::report;
using detail::Severity;

namespace {

// A file opened for writing whose first short write ends all writing: later
// writes do nothing, and the failure is reported once.
class OutputFile {
public:
    explicit OutputFile(const char* fileName) : file(detail::openFile(fileName, "wb")) {}

    bool isOpen() const { return file != nullptr; }

    void write(const void* data, std::size_t itemSize, std::size_t count) {
        if (failed) return;
        if (std::fwrite(data, itemSize, count, file.get()) != count) fail();
    }

    // One header field, with its own width.
    template <typename Field>
    void writeField(Field value) {
        write(&value, sizeof value, 1);
    }

    // Buffered data reaches the file only here, so closing can fail too.
    bool close() {
        if (std::fclose(file.release()) != 0 && !failed) fail();
        return !failed;
    }

    bool hasFailed() const { return failed; }

    void fail() {
        failed = true;
        report(Severity::Error, {"Could not write proper amount of data."});
    }

private:
    detail::FileStream file;
    bool failed = false;
};

void writeHeaders(OutputFile& out, BITMAPFILEHEADER file, BITMAPINFOHEADER info) {
    if (detail::hostIsBigEndian()) {
        file.swapByteOrder();
        info.swapByteOrder();
    }
    out.writeField(file.bfType);
    out.writeField(file.bfSize);
    out.writeField(file.bfReserved1);
    out.writeField(file.bfReserved2);
    out.writeField(file.bfOffBits);

    out.writeField(info.biSize);
    out.writeField(info.biWidth);
    out.writeField(info.biHeight);
    out.writeField(info.biPlanes);
    out.writeField(info.biBitCount);
    out.writeField(info.biCompression);
    out.writeField(info.biSizeImage);
    out.writeField(info.biXPelsPerMeter);
    out.writeField(info.biYPelsPerMeter);
    out.writeField(info.biClrUsed);
    out.writeField(info.biClrImportant);
}

// 5-6-5: red in bits 15-11, green in 10-5, blue in 4-0.
constexpr std::uint16_t redMask565 = 0xF800;
constexpr std::uint16_t greenMask565 = 0x07E0;
constexpr std::uint16_t blueMask565 = 0x001F;

void writeColorMasks(OutputFile& out) {
    const std::uint16_t unusedHighBytes = 0;
    for (std::uint16_t mask : {redMask565, greenMask565, blueMask565}) {
        out.writeField(detail::swapIfBigEndian(mask));
        out.writeField(unusedHighBytes);
    }
}

// Packs groups of pixelsPerByte indices into bytes, the leftmost pixel in the
// most significant bits; a short last group leaves its low bits 0.
template <int bitsPerPixel, typename IndexOf>
void packIndices(std::uint8_t* bytes, int width, IndexOf indexOf) {
    constexpr int pixelsPerByte = 8 / bitsPerPixel;
    for (int x = 0, byte = 0; x < width; ++byte) {
        unsigned sum = 0;
        for (int k = 0; k < pixelsPerByte; ++k, ++x) {
            const unsigned index = x < width ? indexOf(x) : 0;
            sum |= index << (8 - bitsPerPixel * (k + 1));
        }
        bytes[byte] = static_cast<std::uint8_t>(sum);
    }
}

// The colour-table index of each colour a save meets, kept by colour so that
// the nearest-colour search (a scan of up to 256 entries) runs once per
// colour rather than once per pixel. The table's own colours are entered
// first, each with its lowest index, which is what the search gives for an
// exact match; other colours are entered as the search finds them, while
// there is room. Only red, green and blue decide the search, so they alone
// make the key. The table cannot change during a save.
class NearestIndexCache {
public:
    explicit NearestIndexCache(const BMP& picture) : image(picture), slots(slotCount) {
        for (int i = picture.colorCount() - 1; i >= 0; --i) {
            const Pixel entry = picture.tableColor(i);
            Slot& slot = find(keyOf(entry));
            slot.key = keyOf(entry);
            slot.index = static_cast<std::uint8_t>(i);  // lower indices overwrite higher ones
        }
        used = static_cast<std::size_t>(picture.colorCount());
    }

    std::uint8_t operator()(const Pixel& color) {
        const std::uint32_t key = keyOf(color);
        if (key == lastKey) return lastIndex;
        Slot& slot = find(key);
        if (slot.key != key) {
            const std::uint8_t index = image.nearestTableIndex(color);
            if (used >= slotCount / 2) return index;  // full enough: kept for no one
            slot.key = key;
            slot.index = index;
            ++used;
        }
        lastKey = key;
        lastIndex = slot.index;
        return lastIndex;
    }

private:
    static constexpr int slotBits = 13;
    static constexpr std::size_t slotCount = std::size_t{1} << slotBits;
    static constexpr std::uint32_t noKey = 0xFFFFFFFF;  // keys use 24 bits

    struct Slot {
        std::uint32_t key = noKey;
        std::uint8_t index = 0;
    };

    static std::uint32_t keyOf(const Pixel& color) {
        return std::uint32_t{color.red} << 16 | std::uint32_t{color.green} << 8 | color.blue;
    }

    // The slot holding key, or the empty slot where it would go; the table is
    // never more than half full, so an empty slot is always met.
    Slot& find(std::uint32_t key) {
        std::size_t at = (key * 0x9E3779B1u) >> (32 - slotBits);
        while (slots[at].key != key && slots[at].key != noKey) at = (at + 1) & (slotCount - 1);
        return slots[at];
    }

    const BMP& image;
    std::vector<Slot> slots;
    std::size_t used = 0;
    std::uint32_t lastKey = noKey;
    std::uint8_t lastIndex = 0;
};

// What save gathers for one write.
constexpr std::size_t writeBufferBytes = std::size_t{256} << 10;

// Row encoders: pixelOf(x) gives the row's pixel x, read from the columns or
// from a row-major block; bytes has room for the row.
template <typename PixelOf>
void encodeRow32(const PixelOf& pixelOf, int width, std::uint8_t* bytes) {
    for (int x = 0; x < width; ++x) std::memcpy(bytes + 4 * static_cast<std::size_t>(x), &pixelOf(x), 4);
}

template <typename PixelOf>
void encodeRow24(const PixelOf& pixelOf, int width, std::uint8_t* bytes) {
    for (int x = 0; x < width; ++x, bytes += 3) {
        const Pixel& pixel = pixelOf(x);
        bytes[0] = pixel.blue;
        bytes[1] = pixel.green;
        bytes[2] = pixel.red;
    }
}

// Each pixel as one little-endian 5-6-5 word; alpha is not stored.
template <typename PixelOf>
void encodeRow16(const PixelOf& pixelOf, int width, std::uint8_t* bytes) {
    for (int x = 0; x < width; ++x) {
        const Pixel& pixel = pixelOf(x);
        const unsigned word = (pixel.red >> 3) << 11 | (pixel.green >> 2) << 5 | (pixel.blue >> 3);
        bytes[2 * x] = static_cast<std::uint8_t>(word);
        bytes[2 * x + 1] = static_cast<std::uint8_t>(word >> 8);
    }
}

// indexOf(pixel) gives the pixel's colour-table index.
template <int bitsPerPixel, typename PixelOf, typename IndexOf>
void encodeIndexedRow(const PixelOf& pixelOf, int width, std::uint8_t* bytes, IndexOf&& indexOf) {
    packIndices<bitsPerPixel>(bytes, width, [&](int x) { return indexOf(pixelOf(x)); });
}

}  // namespace

bool BMP::packRow32(std::uint8_t* bytes, int length, int y) const {
    if (y < 0 || y >= height || length < 4 * static_cast<std::int64_t>(width)) return false;
    encodeRow32([&](int x) -> const Pixel& { return pixels[x][y]; }, width, bytes);
    return true;
}

bool BMP::packRow24(std::uint8_t* bytes, int length, int y) const {
    if (y < 0 || y >= height || length < 3 * static_cast<std::int64_t>(width)) return false;
    encodeRow24([&](int x) -> const Pixel& { return pixels[x][y]; }, width, bytes);
    return true;
}

bool BMP::packRow8(std::uint8_t* bytes, int length, int y) const {
    if (y < 0 || y >= height || length < width) return false;
    encodeIndexedRow<8>([&](int x) -> const Pixel& { return pixels[x][y]; }, width, bytes,
                        [this](const Pixel& color) { return nearestTableIndex(color); });
    return true;
}

bool BMP::packRow4(std::uint8_t* bytes, int length, int y) const {
    if (y < 0 || y >= height || 2 * static_cast<std::int64_t>(length) < width) return false;
    encodeIndexedRow<4>([&](int x) -> const Pixel& { return pixels[x][y]; }, width, bytes,
                        [this](const Pixel& color) { return nearestTableIndex(color); });
    return true;
}

bool BMP::packRow1(std::uint8_t* bytes, int length, int y) const {
    if (y < 0 || y >= height || 8 * static_cast<std::int64_t>(length) < width) return false;
    encodeIndexedRow<1>([&](int x) -> const Pixel& { return pixels[x][y]; }, width, bytes,
                        [this](const Pixel& color) { return nearestTableIndex(color); });
    return true;
}

bool BMP::save(const char* fileName) const {
    if (!detail::fitsBmpFormat(width, height, bitDepth)) {
        report(Severity::Error,
               {std::string("Cannot save ") + fileName + ": the picture is too large for a BMP file."});
        return false;
    }
    OutputFile out(fileName);
    if (!out.isOpen()) {
        report(Severity::Error, {std::string("Cannot open file ") + fileName + " for output."});
        return false;
    }

    // All below 2^31 (checked above), so the narrowing casts are exact.
    const auto paddedLength = static_cast<std::size_t>(detail::paddedRowLength(width, bitDepth));
    const auto imageSize = static_cast<std::uint32_t>(paddedLength * static_cast<std::size_t>(height));
    const auto pixelOffset = static_cast<std::uint32_t>(detail::headersSize + detail::tableSize(bitDepth));

    BITMAPFILEHEADER fileHeader;
    fileHeader.bfSize = pixelOffset + imageSize;
    fileHeader.bfReserved1 = 0;
    fileHeader.bfReserved2 = 0;
    fileHeader.bfOffBits = pixelOffset;

    BITMAPINFOHEADER infoHeader;
    infoHeader.biSize = 40;
    infoHeader.biWidth = width;
    infoHeader.biHeight = height;  // positive: rows are stored bottom-up
    infoHeader.biPlanes = 1;
    infoHeader.biBitCount = static_cast<std::uint16_t>(bitDepth);
    infoHeader.biCompression = bitDepth == 16 ? 3 : 0;  // 16 bits are written as 5-6-5 bit fields
    infoHeader.biSizeImage = imageSize;
    infoHeader.biXPelsPerMeter = xPelsPerMeter != 0 ? xPelsPerMeter : 3780;
    infoHeader.biYPelsPerMeter = yPelsPerMeter != 0 ? yPelsPerMeter : 3780;
    infoHeader.biClrUsed = 0;  // the table is always written whole
    infoHeader.biClrImportant = 0;

    writeHeaders(out, fileHeader, infoHeader);
    if (bitDepth == 16) {
        writeColorMasks(out);
    } else if (!colorTable.empty()) {
        out.write(colorTable.data(), sizeof(Pixel), static_cast<std::size_t>(integerPower(2, bitDepth)));
    }

    // Rows go out bottom row first, a block of rows at a time: the block's
    // pixels are copied out of the columns and each row is encoded from
    // there. Encoded rows gather in a buffer of whole blocks, about
    // writeBufferBytes, that is one write: the kernel takes a few large
    // writes more cheaply than many small ones. Padding bytes are never
    // written to, so they stay 0.
    const int blocksPerWrite =
        std::max<int>(1, static_cast<int>(writeBufferBytes / (detail::blockRows * paddedLength)));
    const int bufferRows = std::min(blocksPerWrite * detail::blockRows, height);
    const std::size_t rowStride = detail::scratchRowStride(width);
    std::vector<Pixel> blockPixels(static_cast<std::size_t>(std::min(detail::blockRows, height)) * rowStride);
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(bufferRows) * paddedLength, 0);
    std::optional<NearestIndexCache> nearest;
    if (!colorTable.empty()) nearest.emplace(*this);
    int buffered = 0;
    for (int done = 0; done < height && !out.hasFailed();) {
        const int count = std::min(detail::blockRows, height - done);
        detail::copyColumnsToRows(pixels, width, height - 1 - done, count, blockPixels.data(), rowStride);
        for (int k = 0; k < count; ++k) {
            const Pixel* row = blockPixels.data() + static_cast<std::size_t>(k) * rowStride;
            const auto pixelOf = [row](int x) -> const Pixel& { return row[x]; };
            std::uint8_t* bytes = buffer.data() + static_cast<std::size_t>(buffered + k) * paddedLength;
            switch (bitDepth) {
                case 1: encodeIndexedRow<1>(pixelOf, width, bytes, *nearest); break;
                case 4: encodeIndexedRow<4>(pixelOf, width, bytes, *nearest); break;
                case 8: encodeIndexedRow<8>(pixelOf, width, bytes, *nearest); break;
                case 16: encodeRow16(pixelOf, width, bytes); break;
                case 24: encodeRow24(pixelOf, width, bytes); break;
                case 32: std::memcpy(bytes, row, 4 * static_cast<std::size_t>(width)); break;  // the pixels' own bytes
            }
        }
        buffered += count;
        done += count;
        if (buffered + detail::blockRows > bufferRows || done == height) {
            out.write(buffer.data(), 1, static_cast<std::size_t>(buffered) * paddedLength);
            buffered = 0;
        }
    }
    return out.close();
}

}  // namespace vellumar
