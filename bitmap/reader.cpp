// The BMP reader, in the steps small decoders take:
//   1. the headers, read and checked into a layout, or a refusal;
//   2. the memory: the grid and, for a file, one block of its rows;
//   3. the colour table or the colour masks, and any extra data;
//   4. the rows, bottom-up, each decoded straight into its row of the grid.
// Every value in the file is hostile until checked: sizes are tested in 64-bit
// arithmetic before anything is allocated, and the bytes, from a file or from
// memory, are read strictly in order and never past their end.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <vellumar/bmp.h>
#include "byte_order.h"
#include "byte_stream.h"
#include "file_stream.h"
#include "format.h"
#include "grid_memory.h"
#include "messages.h"
#include "read_exact.h"
#include "row_codecs.h"

namespace vellumar {

using detail::ByteSource;
using detail::report;

bool readExact(void* destination, int itemSize, int count, ByteSource& source) {
    if (source.endMet() || itemSize <= 0 || count < 0) return false;
    if (count == 0) return true;  // nothing asked, nothing missing
    const std::size_t bytes = static_cast<std::size_t>(itemSize) * static_cast<std::size_t>(count);
    std::array<unsigned char, 64> small;
    std::vector<unsigned char> large(bytes > small.size() ? bytes : 0);
    unsigned char* temporary = bytes > small.size() ? large.data() : small.data();
    const std::size_t itemsRead = source.read(temporary, bytes) / static_cast<std::size_t>(itemSize);
    std::memcpy(destination, temporary, itemsRead * static_cast<std::size_t>(itemSize));
    return itemsRead == static_cast<std::size_t>(count);
}

namespace {

// Reads one header field with its own width; false when it could not be read.
template <typename Field>
bool readField(Field& field, ByteSource& source) {
    return readExact(&field, sizeof field, 1, source);
}

// ---------------------------------------------------------------- 1. the headers

struct Headers {
    BITMAPFILEHEADER file;
    BITMAPINFOHEADER info;
};

enum class HeadersRead { Complete, NotBmp, Short };

// The signature, then every field of both headers, each with its own width,
// in host order afterwards. A file too short to hold a signature is taken as
// a corrupted BMP file, not as some other kind of file.
HeadersRead readHeaders(ByteSource& source, Headers& headers) {
    bool allRead = true;
    std::array<unsigned char, 2> signature{};
    if (readExact(signature.data(), 2, 1, source)) {
        if (signature[0] != 'B' || signature[1] != 'M') return HeadersRead::NotBmp;
    } else {
        allRead = false;
    }
    BITMAPFILEHEADER& fileHeader = headers.file;
    allRead &= readField(fileHeader.bfSize, source);
    allRead &= readField(fileHeader.bfReserved1, source);
    allRead &= readField(fileHeader.bfReserved2, source);
    allRead &= readField(fileHeader.bfOffBits, source);

    BITMAPINFOHEADER& info = headers.info;
    allRead &= readField(info.biSize, source);
    allRead &= readField(info.biWidth, source);
    allRead &= readField(info.biHeight, source);
    allRead &= readField(info.biPlanes, source);
    allRead &= readField(info.biBitCount, source);
    allRead &= readField(info.biCompression, source);
    allRead &= readField(info.biSizeImage, source);
    allRead &= readField(info.biXPelsPerMeter, source);
    allRead &= readField(info.biYPelsPerMeter, source);
    allRead &= readField(info.biClrUsed, source);
    allRead &= readField(info.biClrImportant, source);
    if (detail::hostIsBigEndian()) {
        fileHeader.swapByteOrder();
        info.swapByteOrder();
    }
    return allRead ? HeadersRead::Complete : HeadersRead::Short;
}

// What the later steps take from the headers once they pass.
struct Layout {
    int depth = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool fileMasks = false;         // 16 bits with three colour masks of its own (bit fields)
    std::int64_t headerTail = 0;    // info header bytes past the 40 read, skipped before a colour table
    int tableEntries = 0;           // colour-table entries the file holds, at 1, 4 and 8 bits
    std::int64_t extraBytes = 0;    // bytes no one reads before the rows, skipped with a warning when positive
};

// The lines of a refusal message.
using Refusal = std::vector<std::string>;

std::string tooLarge(const std::string& name, std::int32_t width, std::int32_t height) {
    return name + " is too large (" + std::to_string(width) + " x " + std::to_string(height) + " pixels).";
}

// The checks after the info header's size, in the order that decides which
// message a bad file gets, and the layout of a file that passes them all.
std::variant<Layout, Refusal> checkLayout(const Headers& headers, const std::string& name) {
    const BITMAPINFOHEADER& info = headers.info;
    const std::uint32_t compression = info.biCompression;
    const int depth = info.biBitCount;
    if (compression == 1 || compression == 2) {
        return Refusal{name + " is (RLE) compressed.", "Vellumar does not support compression."};
    }
    if (compression > 3) {
        return Refusal{name + " is in an unsupported format.",
                       "(bmih.biCompression = " + std::to_string(compression) + ")",
                       "The file is probably an old OS2 bitmap or corrupted."};
    }
    if (compression == 3 && depth != 16) {
        return Refusal{name + " uses bit fields and is not a", "16-bit file. This is not supported."};
    }
    if (!detail::isSupportedDepth(depth)) return Refusal{name + " has unrecognized bit depth."};
    if (info.biWidth <= 0 || info.biHeight <= 0) return Refusal{name + " has a non-positive width or height."};
    if (!detail::fitsBmpFormat(info.biWidth, info.biHeight, depth) ||
        std::int64_t{info.biWidth} * info.biHeight > detail::maximumLoadPixels) {
        return Refusal{tooLarge(name, info.biWidth, info.biHeight)};
    }

    Layout layout;
    layout.depth = depth;
    layout.width = info.biWidth;
    layout.height = info.biHeight;
    layout.fileMasks = compression == 3;
    // What stands between the headers and the rows, by the file's own pixel
    // offset, read as a signed value.
    const std::int64_t pixelOffset = static_cast<std::int32_t>(headers.file.bfOffBits);
    std::int64_t bytesBeforeRows = pixelOffset - detail::headersSize;
    if (detail::hasColorTable(depth)) {
        // A longer info header is header, not colour table.
        if (info.biSize > detail::infoHeaderSize) {
            layout.headerTail = info.biSize - detail::infoHeaderSize;
            bytesBeforeRows = pixelOffset - detail::fileHeaderSize - info.biSize;
        }
        const std::int64_t entries = std::int64_t{1} << depth;
        layout.tableEntries = static_cast<int>(std::clamp<std::int64_t>(bytesBeforeRows / 4, 0, entries));
        layout.extraBytes = bytesBeforeRows - 4 * entries;
    } else if (layout.fileMasks) {
        layout.extraBytes = bytesBeforeRows - 3 * 4;  // the three masks
    } else {
        layout.extraBytes = bytesBeforeRows;
    }
    return layout;
}

// The whole first step, for load and readBmpInfo: the headers read and
// checked, with the message that refuses them.
struct LayoutRead {
    enum class Outcome {
        Accepted,
        NotBmp,          // no BMP signature: load leaves the object as it was
        HeadersRefused,  // cut inside the headers, or an info header load cannot read
        LayoutRefused,   // headers read whole, their values refused
    };
    Outcome outcome = Outcome::Accepted;
    Headers headers;
    Layout layout;
    Refusal refusal;
};

LayoutRead readLayout(ByteSource& source, const std::string& name) {
    using Outcome = LayoutRead::Outcome;
    LayoutRead read;
    switch (readHeaders(source, read.headers)) {
        case HeadersRead::NotBmp:
            read.outcome = Outcome::NotBmp;
            read.refusal = {name + " is not a Windows BMP file!"};
            return read;
        case HeadersRead::Short:
            read.outcome = Outcome::HeadersRefused;
            read.refusal = {name + " is obviously corrupted."};
            return read;
        case HeadersRead::Complete:
            break;
    }
    // The old 12-byte header keeps its fields at other offsets.
    if (read.headers.info.biSize < detail::infoHeaderSize) {
        read.outcome = Outcome::HeadersRefused;
        read.refusal = {name + " has an unsupported info header size of " +
                        std::to_string(read.headers.info.biSize) + " bytes."};
        return read;
    }
    std::variant<Layout, Refusal> checked = checkLayout(read.headers, name);
    if (Refusal* refusal = std::get_if<Refusal>(&checked)) {
        read.outcome = Outcome::LayoutRefused;
        read.refusal = std::move(*refusal);
    } else {
        read.layout = std::get<Layout>(checked);
    }
    return read;
}

// ---------------------------------------------------------------- 2. the memory

// The block of file rows that each read fills: as many whole rows as fit in
// blockBytes, and at least one, however long. Kept well inside the caches,
// so that the rows are still there when they are decoded.
constexpr std::size_t blockBytes = std::size_t{128} << 10;

int rowsPerBlock(std::size_t paddedLength, int height) {
    return static_cast<int>(std::clamp<std::size_t>(blockBytes / paddedLength, 1, static_cast<std::size_t>(height)));
}

// ---------------------------------------------------------------- 3. between the headers and the rows

// At 1, 4 and 8 bits: the colour table, after any info header bytes past the
// 40 read. A short file leaves the standard entries it does not reach; the
// entries the file does not give at all become white.
void readColorTable(ByteSource& source, const Layout& layout, const std::string& name, std::vector<Pixel>& table) {
    source.skip(layout.headerTail);
    if (layout.tableEntries < static_cast<int>(table.size())) {
        report(Severity::Warning, {"file " + name + " has an underspecified",
                                   "color table. The table will be padded with extra",
                                   "white (255,255,255,0) entries."});
    }
    readExact(table.data(), sizeof(Pixel), layout.tableEntries, source);
    std::fill(table.begin() + layout.tableEntries, table.end(), detail::white);
}

// At 16 bits: the file's own three masks, red, green, blue, each the low half
// of a 4-byte value, or 5-5-5 without them. A mask the file ends before keeps
// its value.
detail::ChannelMasks readChannelMasks(ByteSource& source, const Layout& layout) {
    detail::ChannelMasks masks;
    if (layout.fileMasks) {
        std::uint16_t unusedHighHalf = 0;
        for (std::uint16_t* mask : {&masks.red, &masks.green, &masks.blue}) {
            if (readField(*mask, source)) *mask = detail::swapIfBigEndian(*mask);
            readField(unusedHighHalf, source);
        }
    }
    masks.computeShifts();
    return masks;
}

void skipExtraData(ByteSource& source, const Layout& layout, const std::string& name) {
    if (layout.extraBytes <= 0) return;
    report(Severity::Warning, {"Extra meta data detected in file " + name, "Data will be skipped."});
    source.skip(layout.extraBytes);
}

// ---------------------------------------------------------------- 4. the rows

// Fills the grid (width x height, row after row from the top) from the file's
// rows, bottom row first, a block of rows at a time, decoded in place from
// memory or from the block a file is read into; a row is decoded only once
// it has arrived whole. False, after the message, when the data ends first:
// the row it ends in and every row above it are painted white. table holds
// the 2^depth entries of an indexed depth.
bool readRows(ByteSource& source, const Layout& layout, const Pixel* table, const detail::ChannelMasks& masks,
              std::uint8_t* block, int blockRows, Pixel* grid) {
    const int width = layout.width;
    const int height = layout.height;
    const auto paddedLength = static_cast<std::size_t>(detail::paddedRowLength(width, layout.depth));
    const auto rowAt = [&](int y) { return grid + static_cast<std::size_t>(y) * static_cast<std::size_t>(width); };
    const auto entryOf = [table](unsigned index) -> const Pixel& { return table[index]; };
    const auto decode = [&](const std::uint8_t* bytes, Pixel* row) {
        switch (layout.depth) {
            case 1: detail::decodeIndexedRow<1>(bytes, width, entryOf, row); break;
            case 4: detail::decodeIndexedRow<4>(bytes, width, entryOf, row); break;
            case 8: detail::decodeIndexedRow<8>(bytes, width, entryOf, row); break;
            case 16: detail::decodeRow16(bytes, width, masks, row); break;
            case 24: detail::decodeRow24(bytes, width, detail::Alpha24::Cleared, row); break;
            case 32: detail::decodeRow32(bytes, width, row); break;
        }
    };

    for (int done = 0; done < height;) {
        const int wanted = std::min(blockRows, height - done);
        std::size_t arrived = 0;
        const std::uint8_t* rows = source.view(static_cast<std::size_t>(wanted) * paddedLength, block, arrived);
        const int complete = static_cast<int>(arrived / paddedLength);
        // Block row k is grid row height - 1 - done - k. The last is decoded
        // first, so that the grid is written in ascending addresses, which
        // the memory prefetcher follows.
        for (int k = complete - 1; k >= 0; --k) {
            decode(rows + static_cast<std::size_t>(k) * paddedLength, rowAt(height - 1 - done - k));
        }
        done += complete;
        if (complete < wanted) {
            // Rows 0 to height - 1 - done, one run of the grid.
            std::fill(grid, rowAt(height - done), detail::white);
            report(Severity::Error, {"Could not read proper amount of data."});
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------- the entry points

std::optional<BmpInfo> infoFrom(ByteSource& source, const std::string& name) {
    const LayoutRead read = readLayout(source, name);
    if (read.outcome != LayoutRead::Outcome::Accepted) {
        report(Severity::Error, read.refusal);
        return std::nullopt;
    }
    return BmpInfo{read.layout.width, read.layout.height, read.layout.depth};
}

std::vector<std::string> openFailure(const char* fileName) {
    return {std::string("Cannot open file ") + fileName + " for input."};
}

}  // namespace

bool BMP::load(const char* fileName) {
    detail::FileStream stream = detail::openFile(fileName, "rb");
    if (!stream) {
        report(Severity::Error, openFailure(fileName));
        changeBitDepth(1);
        resize(1, 1);
        return false;
    }
    ByteSource source(stream.get());
    return loadFrom(source, fileName);
}

bool BMP::load(std::span<const std::uint8_t> bytes, const char* name) {
    ByteSource source(bytes);
    return loadFrom(source, detail::memoryNameOr(name));
}

bool BMP::loadFrom(ByteSource& source, const std::string& name) {
    using Outcome = LayoutRead::Outcome;
    const auto refuse = [&](const Refusal& lines) {
        report(Severity::Error, lines);
        resetState();
        return false;
    };

    // 1. The headers.
    const LayoutRead read = readLayout(source, name);
    if (read.outcome == Outcome::NotBmp) {
        report(Severity::Error, read.refusal);
        return false;  // and the object stays as it was
    }
    if (read.outcome == Outcome::HeadersRefused) return refuse(read.refusal);
    // Taken even from a file whose values are refused.
    xPelsPerMeter = read.headers.info.biXPelsPerMeter;
    yPelsPerMeter = read.headers.info.biYPelsPerMeter;
    if (read.outcome == Outcome::LayoutRefused) return refuse(read.refusal);
    const Layout& layout = read.layout;

    // 2. The memory, all of it taken before anything more is read. The old
    // grid goes first, so that a load never holds two. The new one is not
    // painted: every row read is stored in full, and readRows paints the rows
    // the data leaves out. Nor is the block cleared, as every read overwrites
    // what is then decoded; bytes in memory are decoded in place, without one.
    const auto paddedLength = static_cast<std::size_t>(detail::paddedRowLength(layout.width, layout.depth));
    const int blockRows = rowsPerBlock(paddedLength, layout.height);
    std::unique_ptr<std::uint8_t[]> block;
    pixels.reset();
    try {
        if (source.copies()) {
            block = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(blockRows) * paddedLength);
        }
        pixels = detail::allocateUnpaintedGrid(static_cast<std::size_t>(layout.width) *
                                               static_cast<std::size_t>(layout.height));
    } catch (const std::bad_alloc&) {
        return refuse({tooLarge(name, layout.width, layout.height)});
    }
    width = layout.width;
    height = layout.height;

    // 3. Between the headers and the rows.
    changeBitDepth(layout.depth);  // the standard table, for the file's entries to overwrite
    if (detail::hasColorTable(layout.depth)) readColorTable(source, layout, name, colorTable);
    detail::ChannelMasks masks;
    if (layout.depth == 16) masks = readChannelMasks(source, layout);
    skipExtraData(source, layout, name);

    // 4. The rows.
    return readRows(source, layout, colorTable.data(), masks, block.get(), blockRows, pixels.get());
}

std::optional<BmpInfo> readBmpInfo(const char* fileName) {
    detail::FileStream stream = detail::openFile(fileName, "rb");
    if (!stream) {
        report(Severity::Error, openFailure(fileName));
        return std::nullopt;
    }
    ByteSource source(stream.get());
    return infoFrom(source, fileName);
}

std::optional<BmpInfo> readBmpInfo(std::span<const std::uint8_t> bytes, const char* name) {
    ByteSource source(bytes);
    return infoFrom(source, detail::memoryNameOr(name));
}

}  // namespace vellumar
