// The BMP reader, in the steps small decoders take:
//   1. the headers, read and checked: the layout of the picture, or a refusal
//      with its code;
//   2. the memory: the grid and, for a file, one block of its rows;
//   3. the colour table or the colour masks, and any extra data;
//   4. the rows, bottom-up, each decoded straight into its row of the grid.
// Every value in the file is hostile until checked: sizes are tested in 64-bit
// arithmetic, against the format, the caller's limits and, where it is known,
// the file's own size, before anything is allocated, and the bytes, from a file or from
// memory, are read strictly in order and never past their end.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include <vellumar/bmp.h>
#include "byte_order.h"
#include "byte_stream.h"
#include "file_stream.h"
#include "format.h"
#include "grid_memory.h"
#include "header_fields.h"
#include "messages.h"
#include "read_exact.h"
#include "row_codecs.h"

namespace vellumar {
namespace detail {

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

}  // namespace detail

using detail::ByteSource;
using detail::report;

namespace {

// Reads one little-endian field with its own width; a field that cannot be
// read keeps its value.
template <typename Field>
bool readField(Field& field, ByteSource& source) {
    std::uint8_t bytes[sizeof(Field)];
    if (!detail::readExact(bytes, sizeof bytes, 1, source)) return false;
    field = detail::fromLittleEndian<Field>(bytes);
    return true;
}

// ---------------------------------------------------------------- 1. the headers

struct HeaderRecords {
    BITMAPFILEHEADER file;
    BITMAPINFOHEADER info;
};

// What the later steps take from the headers once they pass.
struct Layout {
    int depth = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool fileMasks = false;         // 16 bits with three colour masks of its own (bit fields)
    std::int64_t headerTail = 0;    // info header bytes past the 40 read, skipped before a colour table
    int tableEntries = 0;           // colour-table entries the file holds, at 1, 4 and 8 bits
    std::int64_t extraBytes = 0;    // bytes no one reads before the rows, skipped with a warning when positive

    // Where the rows begin, counted from the file's first byte, once all
    // that stands before them is read.
    std::int64_t rowsOffset() const {
        const std::int64_t beforeExtra = detail::headersSize + headerTail + 4 * std::int64_t{tableEntries} +
                                         (fileMasks ? detail::tableSize(16) : 0);
        return beforeExtra + std::max<std::int64_t>(extraBytes, 0);
    }
};

// What the first step makes of a file, for load and readBmpInfo alike: its
// headers, and either the layout of a picture that load reads or the code
// and lines of the message that refuses it.
struct HeaderVerdict {
    HeaderRecords records;
    // The headers were read whole and the info header is one whose fields
    // mean what load takes them for: load then takes the resolution, even
    // from a file it refuses.
    bool valuesKnown = false;
    MessageCode refusal = MessageCode::None;
    std::vector<std::string> message;
    Layout layout;

    bool accepted() const { return refusal == MessageCode::None; }
};

// The signature, tested as soon as it is read, then every other field of
// both headers: None, NotBmp or HeadersCut. A file too short to hold a
// signature is taken as a corrupted BMP file, not as some other kind of file.
MessageCode readFields(ByteSource& source, HeaderRecords& records) {
    bool allRead = true;
    bool atSignature = true;
    bool notBmp = false;
    detail::forEachField(records.file, [&](auto& field) {
        if (notBmp) return;
        const bool read = readField(field, source);
        allRead &= read;
        if (atSignature) notBmp = read && field != detail::bmpSignature;
        atSignature = false;
    });
    if (notBmp) return MessageCode::NotBmp;
    detail::forEachField(records.info, [&](auto& field) { allRead &= readField(field, source); });
    return allRead ? MessageCode::None : MessageCode::HeadersCut;
}

bool exceeds(const LoadLimits& limits, std::int32_t width, std::int32_t height) {
    return width > limits.maxWidth || height > limits.maxHeight ||
           std::int64_t{width} * height > limits.maxPixels;
}

std::string tooLarge(const std::string& name, std::int32_t width, std::int32_t height) {
    return name + " is too large (" + std::to_string(width) + " x " + std::to_string(height) + " pixels).";
}

std::string overLimit(const std::string& name, std::int32_t width, std::int32_t height, const LoadLimits& limits) {
    const std::string limit = width > limits.maxWidth || height > limits.maxHeight
                                  ? std::to_string(limits.maxWidth) + " x " + std::to_string(limits.maxHeight)
                                  : std::to_string(limits.maxPixels);
    return name + " is over the size limit (" + std::to_string(width) + " x " + std::to_string(height) +
           " pixels; the limit is " + limit + " pixels).";
}

// The checks of the headers' values, in the order that decides which message
// a bad file gets, and the layout of a file that passes them all.
void checkValues(HeaderVerdict& verdict, const std::string& name, const LoadLimits& limits) {
    const auto refuse = [&verdict](MessageCode code, std::vector<std::string> lines) {
        verdict.refusal = code;
        verdict.message = std::move(lines);
    };
    const BITMAPINFOHEADER& info = verdict.records.info;
    // The old 12-byte header keeps its fields at other offsets.
    if (info.biSize < detail::infoHeaderSize) {
        return refuse(MessageCode::UnsupportedInfoHeader,
                      {name + " has an unsupported info header size of " + std::to_string(info.biSize) + " bytes."});
    }
    verdict.valuesKnown = true;

    const std::uint32_t compression = info.biCompression;
    const int depth = info.biBitCount;
    if (compression == detail::BI_RLE8 || compression == detail::BI_RLE4) {
        return refuse(MessageCode::Compressed,
                      {name + " is (RLE) compressed.", "Vellumar does not support compression."});
    }
    if (compression > detail::BI_BITFIELDS) {
        return refuse(MessageCode::UnsupportedCompression,
                      {name + " is in an unsupported format.",
                       "(bmih.biCompression = " + std::to_string(compression) + ")",
                       "The file is probably an old OS2 bitmap or corrupted."});
    }
    if (compression == detail::BI_BITFIELDS && depth != 16) {
        return refuse(MessageCode::BitFieldsNot16,
                      {name + " uses bit fields and is not a", "16-bit file. This is not supported."});
    }
    if (!detail::isSupportedDepth(depth)) {
        return refuse(MessageCode::UnsupportedDepth, {name + " has unrecognized bit depth."});
    }
    if (info.biWidth <= 0 || info.biHeight <= 0) {
        // A negative height means rows stored top-down: the message is the
        // size's, the code says which.
        const bool topDown = info.biWidth > 0 && info.biHeight < 0;
        return refuse(topDown ? MessageCode::TopDown : MessageCode::NonPositiveSize,
                      {name + " has a non-positive width or height."});
    }
    if (!detail::fitsBmpFormat(info.biWidth, info.biHeight, depth)) {
        return refuse(MessageCode::TooLarge, {tooLarge(name, info.biWidth, info.biHeight)});
    }
    if (exceeds(limits, info.biWidth, info.biHeight)) {
        // Under the default limits, the library's own cap, as it always was.
        if (limits == LoadLimits{}) return refuse(MessageCode::TooLarge, {tooLarge(name, info.biWidth, info.biHeight)});
        return refuse(MessageCode::OverLimit, {overLimit(name, info.biWidth, info.biHeight, limits)});
    }

    Layout& layout = verdict.layout;
    layout.depth = depth;
    layout.width = info.biWidth;
    layout.height = info.biHeight;
    layout.fileMasks = compression == detail::BI_BITFIELDS;
    // What stands between the headers and the rows, by the file's own pixel
    // offset, read as a signed value.
    const std::int64_t pixelOffset = static_cast<std::int32_t>(verdict.records.file.bfOffBits);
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
}

// A picture that no file far too short for it may make the reader allocate:
// its grid is 16 MiB. Smaller ones are read as far as their file goes.
constexpr std::int64_t pixelsWorthWeighing = std::int64_t{1} << 22;
// A file cut short, by a download that stopped or a disk that filled, still
// holds what came before the cut, and the reader keeps its rows. One that
// holds less than this part of its pixel data would leave at most a sliver of
// rows in a grid of the whole declared size: such a file is refused.
constexpr std::int64_t leastPartHeld = 256;

// A file whose whole size is known, weighed against the pixel data its
// headers declare before any memory is taken for them.
void weighAgainstSize(HeaderVerdict& verdict, const std::string& name, std::optional<std::uint64_t> fileSize) {
    const Layout& layout = verdict.layout;
    // A size smaller than the headers already read is no size (some special
    // files give 0), and a small picture costs little however short its file.
    if (!fileSize || *fileSize < static_cast<std::uint64_t>(detail::headersSize) ||
        std::int64_t{layout.width} * layout.height <= pixelsWorthWeighing) {
        return;
    }
    // Both fit in 63 bits: the file's pixel data is checked to be below 2^31 bytes.
    const std::int64_t needed = layout.height * detail::paddedRowLength(layout.width, layout.depth);
    const std::int64_t held =
        std::clamp<std::int64_t>(static_cast<std::int64_t>(std::min<std::uint64_t>(*fileSize, INT64_MAX)) -
                                     layout.rowsOffset(),
                                 0, needed);
    if (held >= needed / leastPartHeld) return;
    verdict.refusal = MessageCode::PixelDataMissing;
    verdict.message = {name + " holds only " + std::to_string(held) + " of the " + std::to_string(needed) +
                       " bytes its " + std::to_string(layout.width) + " x " + std::to_string(layout.height) +
                       " pixels need."};
}

// The whole first step: the headers read and checked, and, when the bytes'
// size is known, weighed against it.
HeaderVerdict examineHeaders(ByteSource& source, const std::string& name, const LoadLimits& limits) {
    HeaderVerdict verdict;
    verdict.refusal = readFields(source, verdict.records);
    switch (verdict.refusal) {
        case MessageCode::NotBmp:
            verdict.message = {name + " is not a Windows BMP file!"};
            break;
        case MessageCode::HeadersCut:
            verdict.message = {name + " is obviously corrupted."};
            break;
        default:
            checkValues(verdict, name, limits);
            if (verdict.accepted()) weighAgainstSize(verdict, name, source.size());
            break;
    }
    return verdict;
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
        report(MessageCode::TableUnderspecified, {"file " + name + " has an underspecified",
                                                  "color table. The table will be padded with extra",
                                                  "white (255,255,255,0) entries."});
    }
    detail::readExact(table.data(), sizeof(Pixel), layout.tableEntries, source);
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
            readField(*mask, source);
            readField(unusedHighHalf, source);
        }
    }
    masks.computeShifts();
    return masks;
}

void skipExtraData(ByteSource& source, const Layout& layout, const std::string& name) {
    if (layout.extraBytes <= 0) return;
    report(MessageCode::ExtraDataSkipped, {"Extra meta data detected in file " + name, "Data will be skipped."});
    source.skip(layout.extraBytes);
}

// ---------------------------------------------------------------- 4. the rows

// Fills the grid (width x height, row after row from the bottom, as the file
// stores them) from the file's rows, a block of rows at a time, decoded in
// place from memory or from the block a file is read into; a row is decoded
// only once it has arrived whole. False, after the message, when the data ends first:
// the row it ends in and every row above it are painted white. table holds
// the 2^depth entries of an indexed depth.
bool readRows(ByteSource& source, const Layout& layout, const Pixel* table, const detail::ChannelMasks& masks,
              std::uint8_t* block, int blockRows, Pixel* grid) {
    const int width = layout.width;
    const int height = layout.height;
    const auto paddedLength = static_cast<std::size_t>(detail::paddedRowLength(width, layout.depth));
    // The grid row that file row i fills: file and grid both count from the bottom.
    const auto fileRow = [&](int i) { return grid + static_cast<std::size_t>(i) * static_cast<std::size_t>(width); };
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
        for (int k = 0; k < complete; ++k) {
            decode(rows + static_cast<std::size_t>(k) * paddedLength, fileRow(done + k));
        }
        done += complete;
        if (complete < wanted) {
            // The rows not read, the picture's top rows, end the grid in one run.
            std::fill(fileRow(done), fileRow(height), detail::white);
            report(MessageCode::PixelDataShort, {"Could not read proper amount of data."});
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------- the entry points

std::optional<BmpInfo> infoFrom(ByteSource& source, const std::string& name, const LoadLimits& limits,
                                MessageCode& refusal) {
    const HeaderVerdict verdict = examineHeaders(source, name, limits);
    refusal = verdict.refusal;
    if (!verdict.accepted()) {
        report(verdict.refusal, verdict.message);
        return std::nullopt;
    }
    return BmpInfo{verdict.layout.width, verdict.layout.height, verdict.layout.depth};
}

// The size of a plain file, read before it is opened; empty for anything
// else (a pipe, a device), whose bytes are only known as they come.
std::optional<std::uint64_t> plainFileSize(const char* fileName) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(fileName, error)) return std::nullopt;
    const std::uintmax_t size = std::filesystem::file_size(fileName, error);
    if (error) return std::nullopt;
    return size;
}

// The file named, open for reading; null, after the message, when it cannot
// be opened or no name was given. refusal says which. A folder is not opened:
// some systems let it be, and its reads then fail as a corrupted file's would.
detail::FileStream openInput(const char* fileName, MessageCode& refusal) {
    if (fileName == nullptr) {
        refusal = MessageCode::NoFileName;
        report(refusal, {"No file name was given for input."});
        return nullptr;
    }
    std::error_code notFolder;
    detail::FileStream stream =
        std::filesystem::is_directory(fileName, notFolder) ? nullptr : detail::openFile(fileName, "rb");
    if (!stream) {
        refusal = MessageCode::CannotOpen;
        report(refusal, {std::string("Cannot open file ") + fileName + " for input."});
    }
    return stream;
}

}  // namespace

namespace detail {

// load's steps once its bytes are at hand. It fills the object's fields, so
// it is the object's friend.
struct Reader {
    static bool load(BMP& picture, ByteSource& source, const std::string& name, const LoadLimits& limits);
};

bool Reader::load(BMP& picture, ByteSource& source, const std::string& name, const LoadLimits& limits) {
    const auto refuse = [&picture](MessageCode code, const std::vector<std::string>& lines) {
        report(code, lines);
        picture.resetState();
        picture.loadError = code;
        return false;
    };

    // 1. The headers.
    const HeaderVerdict verdict = examineHeaders(source, name, limits);
    if (verdict.refusal == MessageCode::NotBmp) {
        report(verdict.refusal, verdict.message);
        picture.loadError = verdict.refusal;
        return false;  // and the picture stays as it was
    }
    if (verdict.valuesKnown) {
        // Taken even from a file whose values are refused.
        picture.xPelsPerMeter = verdict.records.info.biXPelsPerMeter;
        picture.yPelsPerMeter = verdict.records.info.biYPelsPerMeter;
    }
    if (!verdict.accepted()) return refuse(verdict.refusal, verdict.message);
    const Layout& layout = verdict.layout;

    // 2. The memory, all of it taken before anything more is read. The old
    // grid goes first, so that a load never holds two. The new one is not
    // painted: every row read is stored in full, and readRows paints the rows
    // the data leaves out. Nor is the block cleared, as every read overwrites
    // what is then decoded; bytes in memory are decoded in place, without one.
    const auto paddedLength = static_cast<std::size_t>(paddedRowLength(layout.width, layout.depth));
    const int blockRows = rowsPerBlock(paddedLength, layout.height);
    const std::uint64_t pixelCount =
        static_cast<std::uint64_t>(layout.width) * static_cast<std::uint64_t>(layout.height);
    const std::string noMemory = tooLarge(name, layout.width, layout.height);
    // Limits raised far enough would ask for more than a size_t counts on a 32-bit host.
    if (pixelCount > SIZE_MAX / sizeof(Pixel)) return refuse(MessageCode::NoMemory, {noMemory});
    std::unique_ptr<std::uint8_t[]> block;
    picture.pixels.reset();
    try {
        if (source.copies()) {
            block = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(blockRows) * paddedLength);
        }
        picture.pixels = allocateUnpaintedGrid(pixelCount);
    } catch (const std::bad_alloc&) {
        return refuse(MessageCode::NoMemory, {noMemory});
    }
    picture.width = layout.width;
    picture.height = layout.height;

    // 3. Between the headers and the rows.
    static_cast<void>(picture.changeBitDepth(layout.depth));  // the standard table, for the file's entries to overwrite
    if (hasColorTable(layout.depth)) readColorTable(source, layout, name, picture.colorTable);
    ChannelMasks masks;
    if (layout.depth == 16) masks = readChannelMasks(source, layout);
    skipExtraData(source, layout, name);

    // 4. The rows.
    const bool whole =
        readRows(source, layout, picture.colorTable.data(), masks, block.get(), blockRows, picture.pixels.get());
    picture.loadError = whole ? MessageCode::None : MessageCode::PixelDataShort;
    return whole;
}

}  // namespace detail

bool BMP::load(const char* fileName) { return load(fileName, loadLimits); }

bool BMP::load(const char* fileName, const LoadLimits& limits) {
    detail::FileStream stream = openInput(fileName, loadError);
    if (!stream) {
        static_cast<void>(changeBitDepth(1));
        static_cast<void>(resize(1, 1));
        return false;
    }
    ByteSource source(stream.get(), plainFileSize(fileName));
    return detail::Reader::load(*this, source, fileName, limits);
}

bool BMP::load(std::span<const std::uint8_t> bytes, const char* name) { return load(bytes, loadLimits, name); }

bool BMP::load(std::span<const std::uint8_t> bytes, const LoadLimits& limits, const char* name) {
    ByteSource source(bytes);
    return detail::Reader::load(*this, source, detail::memoryNameOr(name), limits);
}

std::optional<BmpInfo> readBmpInfo(const char* fileName, MessageCode& refusal, const LoadLimits& limits) {
    detail::FileStream stream = openInput(fileName, refusal);
    if (!stream) return std::nullopt;
    ByteSource source(stream.get(), plainFileSize(fileName));
    return infoFrom(source, fileName, limits, refusal);
}

std::optional<BmpInfo> readBmpInfo(std::span<const std::uint8_t> bytes, MessageCode& refusal,
                                   const LoadLimits& limits, const char* name) {
    ByteSource source(bytes);
    return infoFrom(source, detail::memoryNameOr(name), limits, refusal);
}

std::optional<BmpInfo> readBmpInfo(const char* fileName) {
    MessageCode refusal = MessageCode::None;
    return readBmpInfo(fileName, refusal);
}

std::optional<BmpInfo> readBmpInfo(std::span<const std::uint8_t> bytes, const char* name) {
    MessageCode refusal = MessageCode::None;
    return readBmpInfo(bytes, refusal, LoadLimits{}, name);
}

}  // namespace vellumar
