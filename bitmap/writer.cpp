// The BMP writer: headers, colour table or masks, then the rows bottom-up,
// each encoded straight from its row of the grid and padded to 4 bytes; at 32
// bits the grid, stored bottom-up too, is the rows as they stand. Every value
// in the file is little-endian.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <vellumar/bmp.h>
#include "byte_order.h"
#include "byte_stream.h"
#include "color_choice.h"
#include "file_stream.h"
#include "format.h"
#include "grid_memory.h"
#include "header_fields.h"
#include "messages.h"
#include "row_codecs.h"
#include "save_worker.h"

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

// The rows save gathers for one write: up to bufferBytes of them, since the
// kernel takes a few large writes more cheaply than many small ones and the
// grid is then read in long ascending runs; but no more than a sixteenth of
// the picture's rows, as the buffer's pages are fresh memory that a small
// picture would pay for without the gain. Always at least one row.
int rowsPerWrite(std::size_t bufferBytes, std::size_t paddedLength, int height) {
    const auto byBytes = bufferBytes / paddedLength;
    const auto byHeight = static_cast<std::size_t>(height) / 16;
    return static_cast<int>(std::max<std::size_t>(1, std::min(byBytes, byHeight)));
}

}  // namespace

namespace {

// One thread writes from one buffer of up to 1 MiB. With a worker there are
// four, so that the encoding runs ahead of the writing, each of up to 2 MiB:
// a write call costs the file system some microseconds of its own, which
// then stand out, as the encoding no longer adds to the writing.
constexpr std::size_t bufferBytesAlone = std::size_t{1} << 20;
constexpr std::size_t bufferBytesWithWorker = std::size_t{2} << 20;
constexpr int workerBuffers = 4;

// At 32 bits the grid's bytes are the file's rows, so they go out from the
// grid itself, with nothing to encode and no buffer.
bool writesStraightFromGrid(const BMP& picture) { return picture.getBitDepth() == 32; }

bool takesWorker(const BMP& picture, const SaveOptions& options) {
    return options.threads >= 2 && !writesStraightFromGrid(picture) &&
           std::int64_t{picture.getWidth()} * picture.getHeight() >= detail::pixelsForAWorker;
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
    Writer(const BMP& picture, const SaveOptions& options)
        : image(picture),
          depth(picture.getBitDepth()),
          paddedLength(static_cast<std::size_t>(detail::paddedRowLength(picture.getWidth(), depth))),
          buffers(writesStraightFromGrid(picture) ? 0 : takesWorker(picture, options) ? workerBuffers : 1),
          bufferRows(rowsPerWrite(buffers > 1 ? bufferBytesWithWorker : bufferBytesAlone, paddedLength,
                                  picture.getHeight())),
          chunkCount((picture.getHeight() + bufferRows - 1) / bufferRows),
          bufferBytes(static_cast<std::size_t>(bufferRows) * paddedLength),
          buffer(std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(buffers) * bufferBytes)) {
        // The encoders fill each row's pixel bytes, so only the padding after
        // them is cleared, once.
        const auto pixelBytes = static_cast<std::size_t>(detail::rowLength(picture.getWidth(), depth));
        for (std::size_t at = pixelBytes; at < static_cast<std::size_t>(buffers) * bufferBytes; at += paddedLength) {
            std::fill_n(buffer.get() + at, paddedLength - pixelBytes, std::uint8_t{0});
        }
        if (depth == 1) twoEntries.emplace(picture.tableColor(0), picture.tableColor(1));
        if (depth == 4 || depth == 8) {
            nearest.emplace(picture);
            if (buffers > 1) workerNearest.emplace(picture);
        }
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

    // The rows, bottom row first, in chunks of bufferRows rows, the last
    // chunk perhaps shorter. Each chunk is encoded straight from the grid into
    // a buffer and goes out in one write; for a big picture whose caller
    // allows two threads, a worker helps with the encoding while this thread
    // writes.
    void writeRows(Output& out) {
        if (writesStraightFromGrid(image)) {
            const Pixel* grid = image.row(image.getHeight() - 1);  // the bottom row starts the grid
            out.write(grid, static_cast<std::size_t>(image.getHeight()) * paddedLength);
            return;
        }
        if (buffers > 1 && writeRowsWithWorker(out)) return;
        for (int chunk = 0; chunk < chunkCount && !out.hasFailed(); ++chunk) {
            encodeChunk(chunk, buffer.get(), nearest);
            out.write(buffer.get(), chunkBytes(chunk));
        }
    }

    // Both threads claim chunks in order, whichever comes first, each chunk
    // for its buffer once that buffer's last chunk is written: so at most
    // `buffers` chunks ahead of the writing. This thread writes them in
    // order; while the chunk it must write next is not ready, it encodes the
    // next unclaimed one itself. So both threads encode where the writes are
    // short, and a worker that is slow to be scheduled, or never is, holds
    // up at most the one chunk it works on. Messages come from this thread
    // alone: the worker only reads the picture and fills buffers, with a
    // colour cache of its own. After the first failed write the worker stops
    // at its next chunk; it is joined before this returns, on every path.
    // False, with nothing written, when no thread could be started.
    bool writeRowsWithWorker(Output& out) {
        detail::ChunkHandOff handOff(chunkCount, buffers);
        const auto encodeClaimed = [&](int chunk, std::optional<detail::NearestIndexCache>& cache) {
            encodeChunk(chunk, bufferOf(chunk), cache);
            handOff.markEncoded(chunk);
        };
        std::thread worker;
        try {
            worker = std::thread([&]() noexcept {
                for (;;) {
                    if (detail::handOffHooks.beforeWorkerClaims) detail::handOffHooks.beforeWorkerClaims();
                    const std::optional<int> chunk = handOff.claimForWorker();
                    if (!chunk) return;
                    encodeClaimed(*chunk, workerNearest);
                }
            });
        } catch (const std::system_error&) {
            return false;
        }
        // However this thread leaves, the worker is told to stop and joined.
        struct Joiner {
            std::thread& thread;
            detail::ChunkHandOff& handOff;
            ~Joiner() {
                if (detail::handOffHooks.beforeStop) detail::handOffHooks.beforeStop();
                handOff.stop();
                if (detail::handOffHooks.afterStop) detail::handOffHooks.afterStop();
                thread.join();
            }
        } joiner{worker, handOff};

        for (int next = 0; next < chunkCount && !out.hasFailed(); ++next) {
            while (const std::optional<int> chunk = handOff.claimUntilEncoded(next)) encodeClaimed(*chunk, nearest);
            out.write(bufferOf(next), chunkBytes(next));
            handOff.markWritten(next);
        }
        return true;
    }

    // Chunk c holds file rows c * bufferRows onward, counted up from the
    // bottom as the grid's rows are, so the grid is read in ascending
    // addresses. cache: the colour cache of the encoding thread.
    void encodeChunk(int chunk, std::uint8_t* bytes, std::optional<detail::NearestIndexCache>& cache) {
        const int width = image.getWidth();
        const int first = chunk * bufferRows;
        for (int i = first; i < first + rowsIn(chunk); ++i) {
            std::uint8_t* rowBytes = bytes + static_cast<std::size_t>(i - first) * paddedLength;
            const Pixel* pixelRow = image.row(image.getHeight() - 1 - i);
            switch (depth) {
                case 1: detail::encodeRow1(pixelRow, width, *twoEntries, rowBytes); break;
                case 4: detail::encodeIndexedRow<4>(pixelRow, width, *cache, rowBytes); break;
                case 8: cache->indicesOf(pixelRow, width, rowBytes); break;
                case 16: detail::encodeRow16(pixelRow, width, rowBytes); break;
                case 24: detail::encodeRow24(pixelRow, width, rowBytes); break;
                case 32: detail::encodeRow32(pixelRow, width, rowBytes); break;
            }
        }
    }

    int rowsIn(int chunk) const { return std::min(bufferRows, image.getHeight() - chunk * bufferRows); }
    std::size_t chunkBytes(int chunk) const { return static_cast<std::size_t>(rowsIn(chunk)) * paddedLength; }
    std::uint8_t* bufferOf(int chunk) const {
        return buffer.get() + static_cast<std::size_t>(chunk % buffers) * bufferBytes;
    }

    const BMP& image;
    int depth;
    std::size_t paddedLength;
    int buffers;  // 0 at 32 bits, else 1, or workerBuffers when a worker helps
    int bufferRows;
    int chunkCount;
    std::size_t bufferBytes;
    std::unique_ptr<std::uint8_t[]> buffer;  // the buffers one after another
    std::optional<detail::TwoEntryChoice> twoEntries;
    std::optional<detail::NearestIndexCache> nearest;        // this thread's
    std::optional<detail::NearestIndexCache> workerNearest;  // the worker's
};

// One save into a file; the code of its failure, or MessageCode::None.
MessageCode saveToFile(const BMP& image, const char* fileName, const SaveOptions& options) {
    if (fileName == nullptr) {
        report(MessageCode::NoFileName, {"No file name was given for output."});
        return MessageCode::NoFileName;
    }
    if (!fitsFormat(image, fileName)) return MessageCode::TooLargeToSave;
    Writer writer(image, options);  // the memory first, so that a failed allocation leaves no file behind

    detail::FileStream file = detail::openFile(fileName, "wb");
    if (!file) {
        report(MessageCode::CannotOpen, {std::string("Cannot open file ") + fileName + " for output."});
        return MessageCode::CannotOpen;
    }
    detail::ByteSink sink(file.get());
    if (!writer.writeTo(sink)) return MessageCode::WriteFailed;
    // Buffered data reaches the file only at closing, so closing can fail too.
    if (std::fclose(file.release()) != 0) {
        reportShortWrite();
        return MessageCode::WriteFailed;
    }
    return MessageCode::None;
}

MessageCode saveToBytes(const BMP& image, std::vector<std::uint8_t>& bytes, const char* name,
                        const SaveOptions& options) {
    if (!fitsFormat(image, detail::memoryNameOr(name))) return MessageCode::TooLargeToSave;
    Writer writer(image, options);
    std::vector<std::uint8_t> file;
    file.reserve(writer.fileSize());  // so that no write reallocates
    detail::adviseHugePages(file.data(), file.capacity());  // its pages are all fresh, as the grid's are
    detail::ByteSink sink(file);
    writer.writeTo(sink);  // memory takes every byte it is given
    bytes.swap(file);
    return MessageCode::None;
}

}  // namespace

bool BMP::save(const char* fileName) const { return save(fileName, SaveOptions{}); }

bool BMP::save(const char* fileName, const SaveOptions& options) const {
    saveError = saveToFile(*this, fileName, options);
    return saveError == MessageCode::None;
}

bool BMP::save(std::vector<std::uint8_t>& bytes, const char* name) const { return save(bytes, SaveOptions{}, name); }

bool BMP::save(std::vector<std::uint8_t>& bytes, const SaveOptions& options, const char* name) const {
    saveError = saveToBytes(*this, bytes, name, options);
    return saveError == MessageCode::None;
}

}  // namespace vellumar
