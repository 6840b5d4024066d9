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
#include "byte_stream.h"
#include "file_stream.h"
#include "format.h"
#include "grid_memory.h"
#include "header_fields.h"
#include "messages.h"
#include "row_codecs.h"

namespace vellumar {

using detail::report;

namespace {

void reportShortWrite() { report(MessageCode::WriteFailed, {"Could not write proper amount of data."}); }

// Bytes going out through a sink, where the first short write ends all
// writing: later writes do nothing, and the failure is reported once.
class Output {
public:
    explicit Output(detail::ByteSink& destination) : sink(destination) {}

    void write(const void* data, std::size_t count) {
        if (!failed && !sink.write(data, count)) fail();
    }

    // One field, with its own width, little-endian.
    template <typename Field>
    void writeField(Field value) {
        std::uint8_t bytes[sizeof value];
        detail::toLittleEndian(value, bytes);
        write(bytes, sizeof bytes);
    }

    bool hasFailed() const { return failed; }

private:
    void fail() {
        failed = true;
        reportShortWrite();
    }

    detail::ByteSink& sink;
    bool failed = false;
};

void writeHeaders(Output& out, const BITMAPFILEHEADER& file, const BITMAPINFOHEADER& info) {
    const auto writeField = [&out](auto field) { out.writeField(field); };
    detail::forEachField(file, writeField);
    detail::forEachField(info, writeField);
}

void writeColorMasks(Output& out) {
    const std::uint16_t unusedHighBytes = 0;
    for (std::uint16_t mask : {detail::redMask565, detail::greenMask565, detail::blueMask565}) {
        out.writeField(mask);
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

// False, after the message, when the picture's file would not fit the
// format's 32-bit sizes.
bool fitsFormat(const BMP& image, const std::string& name) {
    if (detail::fitsBmpFormat(image.getWidth(), image.getHeight(), image.getBitDepth())) return true;
    report(MessageCode::TooLargeToSave, {"Cannot save " + name + ": the picture is too large for a BMP file."});
    return false;
}

// One save of a picture that fits the format: the memory is taken when the
// writer is made, before any byte goes out, and writeTo writes the whole file.
// All sizes are below 2^31, so the narrowing casts are exact.
class Writer {
public:
    explicit Writer(const BMP& picture)
        : image(picture),
          depth(picture.getBitDepth()),
          paddedLength(static_cast<std::size_t>(detail::paddedRowLength(picture.getWidth(), depth))),
          bufferRows(rowsPerWrite(paddedLength, picture.getHeight())),
          buffer(std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(bufferRows) * paddedLength)) {
        // The encoders fill each row's pixel bytes, so only the padding after
        // them is cleared, once.
        const auto pixelBytes = static_cast<std::size_t>(detail::rowLength(picture.getWidth(), depth));
        for (std::size_t at = pixelBytes; at < static_cast<std::size_t>(bufferRows) * paddedLength; at += paddedLength) {
            std::fill_n(buffer.get() + at, paddedLength - pixelBytes, std::uint8_t{0});
        }
        if (detail::hasColorTable(depth)) nearest.emplace(picture);
    }

    std::uint32_t pixelOffset() const { return static_cast<std::uint32_t>(detail::headersSize + detail::tableSize(depth)); }
    std::uint32_t imageSize() const {
        return static_cast<std::uint32_t>(paddedLength * static_cast<std::size_t>(image.getHeight()));
    }
    std::size_t fileSize() const { return std::size_t{pixelOffset()} + imageSize(); }

    // False, after the message, when the sink took less than it was given.
    bool writeTo(detail::ByteSink& sink) {
        Output out(sink);
        writeHeaders(out, fileHeader(), infoHeader());
        if (depth == 16) {
            writeColorMasks(out);
        } else if (detail::hasColorTable(depth)) {
            // Entries are bytes in file order, written as they are.
            for (int i = 0; i < image.colorCount(); ++i) {
                const Pixel entry = image.tableColor(i);
                out.write(&entry, sizeof entry);
            }
        }
        writeRows(out);
        return !out.hasFailed();
    }

private:
    BITMAPFILEHEADER fileHeader() const {
        BITMAPFILEHEADER header;
        header.bfSize = pixelOffset() + imageSize();
        header.bfReserved1 = 0;
        header.bfReserved2 = 0;
        header.bfOffBits = pixelOffset();
        return header;
    }

    BITMAPINFOHEADER infoHeader() const {
        BITMAPINFOHEADER info;
        info.biSize = detail::infoHeaderSize;
        info.biWidth = image.getWidth();
        info.biHeight = image.getHeight();  // positive: rows are stored bottom-up
        info.biPlanes = 1;
        info.biBitCount = static_cast<std::uint16_t>(depth);
        info.biCompression = depth == 16 ? detail::BI_BITFIELDS : detail::BI_RGB;  // 16 bits are written as 5-6-5
        info.biSizeImage = imageSize();
        const auto resolution = [](int value) { return value != 0 ? value : detail::defaultPelsPerMeter; };
        info.biXPelsPerMeter = resolution(image.getXPelsPerMeter());
        info.biYPelsPerMeter = resolution(image.getYPelsPerMeter());
        info.biClrUsed = 0;  // the table is always written whole
        info.biClrImportant = 0;
        return info;
    }

    // The rows, bottom row first, each encoded straight from the grid into
    // the buffer, which goes out in one write. Within one buffer the rows are
    // encoded top to bottom, so that the grid is read in ascending addresses,
    // which the memory prefetcher follows; read bottom-up, each row would
    // start a new stream.
    void writeRows(Output& out) {
        const int width = image.getWidth();
        const int height = image.getHeight();
        const auto encode = [&](const Pixel* pixelRow, std::uint8_t* bytes) {
            switch (depth) {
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
                encode(image.row(y), buffer.get() + static_cast<std::size_t>(top + count - 1 - y) * paddedLength);
            }
            out.write(buffer.get(), static_cast<std::size_t>(count) * paddedLength);
            done += count;
        }
    }

    const BMP& image;
    int depth;
    std::size_t paddedLength;
    int bufferRows;
    std::unique_ptr<std::uint8_t[]> buffer;
    std::optional<NearestIndexCache> nearest;
};

}  // namespace

bool BMP::save(const char* fileName) const {
    if (fileName == nullptr) {
        report(MessageCode::NoFileName, {"No file name was given for output."});
        return false;
    }
    if (!fitsFormat(*this, fileName)) return false;
    Writer writer(*this);  // the memory first, so that a failed allocation leaves no file behind

    detail::FileStream file = detail::openFile(fileName, "wb");
    if (!file) {
        report(MessageCode::CannotOpen, {std::string("Cannot open file ") + fileName + " for output."});
        return false;
    }
    detail::ByteSink sink(file.get());
    if (!writer.writeTo(sink)) return false;
    // Buffered data reaches the file only at closing, so closing can fail too.
    if (std::fclose(file.release()) != 0) {
        reportShortWrite();
        return false;
    }
    return true;
}

bool BMP::save(std::vector<std::uint8_t>& bytes, const char* name) const {
    if (!fitsFormat(*this, detail::memoryNameOr(name))) return false;
    Writer writer(*this);
    std::vector<std::uint8_t> file;
    file.reserve(writer.fileSize());  // so that no write reallocates
    detail::adviseHugePages(file.data(), file.capacity());  // its pages are all fresh, as the grid's are
    detail::ByteSink sink(file);
    writer.writeTo(sink);  // memory takes every byte it is given
    bytes.swap(file);
    return true;
}

}  // namespace vellumar
