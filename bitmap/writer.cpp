// The BMP writer: headers, colour table or masks, then the rows bottom-up,
// each encoded straight from its row of the grid and padded to 4 bytes.
// Every value in the file is little-endian.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <vellumar/bmp.h>
#include "byte_order.h"
#include "file_stream.h"
#include "format.h"
#include "messages.h"
#include "row_codecs.h"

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

void writeColorMasks(OutputFile& out) {
    const std::uint16_t unusedHighBytes = 0;
    for (std::uint16_t mask : {detail::redMask565, detail::greenMask565, detail::blueMask565}) {
        out.writeField(detail::swapIfBigEndian(mask));
        out.writeField(unusedHighBytes);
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

// The rows save gathers for one write: up to writeBufferBytes of them, since
// the kernel takes a few large writes more cheaply than many small ones and
// the grid is then read in long ascending runs; but no more than a sixteenth
// of the picture's rows, as the buffer's pages are fresh memory that a small
// picture would pay for without the gain. Always at least one row.
constexpr std::size_t writeBufferBytes = std::size_t{1} << 20;

int rowsPerWrite(std::size_t paddedLength, int height) {
    const auto byBytes = writeBufferBytes / paddedLength;
    const auto byHeight = static_cast<std::size_t>(height) / 16;
    return static_cast<int>(std::max<std::size_t>(1, std::min(byBytes, byHeight)));
}

}  // namespace

bool BMP::save(const char* fileName) const {
    if (!detail::fitsBmpFormat(width, height, bitDepth)) {
        report(Severity::Error,
               {std::string("Cannot save ") + fileName + ": the picture is too large for a BMP file."});
        return false;
    }

    // The memory first, so that a failed allocation leaves no file behind.
    // All sizes are below 2^31 (checked above), so the narrowing casts are
    // exact. The buffer holds whole rows, at least one. The encoders fill
    // each row's pixel bytes, so only the padding after them is cleared, once.
    const auto paddedLength = static_cast<std::size_t>(detail::paddedRowLength(width, bitDepth));
    const auto pixelBytes = static_cast<std::size_t>(detail::rowLength(width, bitDepth));
    const int bufferRows = rowsPerWrite(paddedLength, height);
    const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(bufferRows) * paddedLength);
    for (std::size_t at = pixelBytes; at < static_cast<std::size_t>(bufferRows) * paddedLength; at += paddedLength) {
        std::fill_n(buffer.get() + at, paddedLength - pixelBytes, std::uint8_t{0});
    }
    std::optional<NearestIndexCache> nearest;
    if (!colorTable.empty()) nearest.emplace(*this);

    OutputFile out(fileName);
    if (!out.isOpen()) {
        report(Severity::Error, {std::string("Cannot open file ") + fileName + " for output."});
        return false;
    }

    const auto imageSize = static_cast<std::uint32_t>(paddedLength * static_cast<std::size_t>(height));
    const auto pixelOffset = static_cast<std::uint32_t>(detail::headersSize + detail::tableSize(bitDepth));

    BITMAPFILEHEADER fileHeader;
    fileHeader.bfSize = pixelOffset + imageSize;
    fileHeader.bfReserved1 = 0;
    fileHeader.bfReserved2 = 0;
    fileHeader.bfOffBits = pixelOffset;

    BITMAPINFOHEADER infoHeader;
    infoHeader.biSize = detail::infoHeaderSize;
    infoHeader.biWidth = width;
    infoHeader.biHeight = height;  // positive: rows are stored bottom-up
    infoHeader.biPlanes = 1;
    infoHeader.biBitCount = static_cast<std::uint16_t>(bitDepth);
    infoHeader.biCompression = bitDepth == 16 ? 3 : 0;  // 16 bits are written as 5-6-5 bit fields
    infoHeader.biSizeImage = imageSize;
    infoHeader.biXPelsPerMeter = xPelsPerMeter != 0 ? xPelsPerMeter : detail::defaultPelsPerMeter;
    infoHeader.biYPelsPerMeter = yPelsPerMeter != 0 ? yPelsPerMeter : detail::defaultPelsPerMeter;
    infoHeader.biClrUsed = 0;  // the table is always written whole
    infoHeader.biClrImportant = 0;

    writeHeaders(out, fileHeader, infoHeader);
    if (bitDepth == 16) {
        writeColorMasks(out);
    } else if (!colorTable.empty()) {
        out.write(colorTable.data(), sizeof(Pixel), colorTable.size());
    }

    // The rows, bottom row first, each encoded straight from the grid into
    // the buffer, which goes out in one write. Within one buffer the rows are
    // encoded top to bottom, so that the grid is read in ascending addresses,
    // which the memory prefetcher follows; read bottom-up, each row would
    // start a new stream.
    const auto encode = [&](const Pixel* pixelRow, std::uint8_t* bytes) {
        switch (bitDepth) {
            case 1: detail::encodeIndexedRow<1>(pixelRow, width, *nearest, bytes); break;
            case 4: detail::encodeIndexedRow<4>(pixelRow, width, *nearest, bytes); break;
            case 8: detail::encodeIndexedRow<8>(pixelRow, width, *nearest, bytes); break;
            case 16: detail::encodeRow16(pixelRow, width, bytes); break;
            case 24: detail::encodeRow24(pixelRow, width, bytes); break;
            case 32: detail::encodeRow32(pixelRow, width, bytes); break;
        }
    };
    for (int done = 0; done < height && !out.hasFailed();) {
        const int count = std::min(bufferRows, height - done);
        const int top = height - done - count;  // the buffer holds grid rows top to top + count - 1
        for (int y = top; y < top + count; ++y) {
            encode(row(y), buffer.get() + static_cast<std::size_t>(top + count - 1 - y) * paddedLength);
        }
        out.write(buffer.get(), 1, static_cast<std::size_t>(count) * paddedLength);
        done += count;
    }
    return out.close();
}

}  // namespace vellumar
