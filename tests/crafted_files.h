// The crafted files of the reader tests, each with what load makes of it:
// headers load refuses, in the order its checks meet them, and headers it
// accepts, with their colour tables, masks, extra data and rows. The tests of
// the memory forms load the same bytes both ways.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <vellumar/bmp.h>
#include "bmp_builder.h"
#include "test_support.h"

namespace quorvel::testing {

// Expected output, with the file's path wherever "<file>" stands.
inline std::string forFile(std::string text, const std::string& path) {
    for (std::size_t at = text.find("<file>"); at != std::string::npos; at = text.find("<file>", at + path.size())) {
        text.replace(at, 6, path);
    }
    return text;
}

inline const std::string shortData = errorMessage({"Could not read proper amount of data."});
inline const std::string underspecifiedTable =
    warningMessage({"file <file> has an underspecified", "color table. The table will be padded with extra",
                    "white (255,255,255,0) entries."});
inline const std::string extraData =
    warningMessage({"Extra meta data detected in file <file>", "Data will be skipped."});

// Headers whose resolution differs from anything an object holds before.
inline Headers fileHeaders(int depth, int width, int height, std::uint32_t pixelOffset) {
    Headers headers;
    headers.biBitCount = static_cast<std::uint16_t>(depth);
    headers.biWidth = width;
    headers.biHeight = height;
    headers.bfOffBits = pixelOffset;
    // 3333 and 4444 differ from the 2835 that Headers gives by default. That lets a refusal case
    // tell the file's resolution (ResetFileResolution) from the object's own (ResetOwnResolution).
    headers.biXPelsPerMeter = 3333;
    headers.biYPelsPerMeter = 4444;
    return headers;
}

// A 1 x 1 24-bit file, changed by `edit` before it is written.
inline Bytes edited(const std::function<void(Headers&)>& edit) {
    Headers headers = fileHeaders(24, 1, 1, 54);
    // The edit changes header fields only. The row stays {1, 2, 3} whatever depth or size the edit
    // sets, so the bytes after the headers need not fit the new values.
    edit(headers);
    // With offset 54 and no table, this is the 54 header bytes, then the 3-byte row padded to 4:
    // 58 bytes in all.
    return headers.start().row({1, 2, 3}).bytes;
}

// ---------------------------------------------------------------------------
// Refused files

enum class After { Unchanged, ResetOwnResolution, ResetFileResolution };

// One file that load must refuse: its bytes, the expected output, and the state the object should
// be in afterwards.
struct RefusalCase {
    std::string name;
    Bytes bytes;
    std::string output;  // "<file>" for the file's path
    // Unchanged for the signature refusals. ResetOwnResolution where the refusal comes before a
    // whole 40-byte info header is taken. ResetFileResolution after that point, when the file's
    // 3333 x 4444 is expected.
    After after;
    // False only for MissingFile, whose path must not exist when it is loaded.
    bool fileExists = true;
};

// gtest prints each case by its name.
inline void PrintTo(const RefusalCase& refusal, std::ostream* out) { *out << refusal.name; }

// An OS/2-style file: a 12-byte header (16-bit width and height, no
// resolution) and a table of 3-byte entries. Bytes 38 to 45 hold 0x11, where
// a 40-byte header would have its resolution.
inline Bytes twelveByteHeaderFile() {
    ByteWriter out;
    // Pixel offset 32 = 14 + 12 + 6: both headers and the two 3-byte entries.
    out.u8('B').u8('M').u32(0).u16(0).u16(0).u32(14 + 12 + 6);
    // Width 8 and height 2 as 16-bit fields, one plane, 1 bit per pixel.
    out.u32(12).u16(8).u16(2).u16(1).u16(1);
    out.append({0, 0, 0, 255, 255, 255});
    return out.repeat(0x11, 28).bytes;  // the rows and the next bytes
}

inline const std::string corrupted = errorMessage({"<file> is obviously corrupted."});
inline const std::string runLength =
    errorMessage({"<file> is (RLE) compressed.", "Vellumar does not support compression."});
inline const std::string bitFields =
    errorMessage({"<file> uses bit fields and is not a", "16-bit file. This is not supported."});
inline const std::string badDepth = errorMessage({"<file> has unrecognized bit depth."});
inline const std::string badSize = errorMessage({"<file> has a non-positive width or height."});
inline const std::string notBmp = errorMessage({"<file> is not a Windows BMP file!"});

// The compression value is printed in decimal, so an all-ones field appears as 4294967295.
inline std::string unsupportedFormat(const std::string& value) {
    return errorMessage({"<file> is in an unsupported format.", "(bmih.biCompression = " + value + ")",
                         "The file is probably an old OS2 bitmap or corrupted."});
}

// Built from the header's biSize: for example, 12 for the OS/2-style file and 39 for
// ShortInfoHeaderBeforeCompression.
inline std::string infoHeaderSize(int bytes) {
    return errorMessage({"<file> has an unsupported info header size of " + std::to_string(bytes) + " bytes."});
}

// size is "width x height" as the file states them, for example "65536 x 32767".
inline std::string tooLarge(const std::string& size) {
    return errorMessage({"<file> is too large (" + size + " pixels)."});
}

inline Bytes firstBytes(std::size_t count) {
    // Takes the 58-byte file of edited and cuts it to count bytes. At 30 it stops inside the info
    // header, which runs from 14 to 53. At 53 the last field, biClrImportant at 50 to 53, is one
    // byte short.
    Bytes bytes = edited([](Headers&) {});
    bytes.resize(count);
    return bytes;
}

// 65,536 x 32,767 pixels at one bit: a 256 MiB file by its rows, 8 GiB in memory.
inline Bytes hugeOneBitFile() {
    Headers headers = fileHeaders(1, 65536, 32767, 62);
    // Only the headers, two entries and 38 zero bytes are written: 100 bytes in all, with the
    // pixel offset at 62 = 54 + 8. The refusal has to come from the sizes in the headers. Each row
    // would be 65536 / 8 = 8,192 bytes.
    return headers.start().entry(0, 0, 0).entry(255, 255, 255).repeat(0, 38).bytes;
}

// Each refused by its headers; MissingFile alone is never written.
inline std::vector<RefusalCase> refusalCases() {
    // Cases with two wrong fields fix the order of the checks. Info header size comes before
    // compression, compression before depth, depth before size, and a non-positive size before the
    // too-large test.
    return {
        RefusalCase{"MissingFile", {}, errorMessage({"Cannot open file <file> for input."}),
                    After::ResetOwnResolution, false},
        RefusalCase{"EmptyFile", {}, corrupted, After::ResetOwnResolution},
        RefusalCase{"LoneB", {'B'}, corrupted, After::ResetOwnResolution},
        RefusalCase{"NotBM", edited([](Headers& h) { h.signature1 = 'A'; }), notBmp, After::Unchanged},
        RefusalCase{"TwoBytesNotBM", {'M', 'B'}, notBmp, After::Unchanged},
        RefusalCase{"CutInsideInfoHeader", firstBytes(30), corrupted, After::ResetOwnResolution},
        RefusalCase{"CutInLastField", firstBytes(53), corrupted, After::ResetOwnResolution},
        RefusalCase{"TwelveByteInfoHeader", twelveByteHeaderFile(), infoHeaderSize(12), After::ResetOwnResolution},
        RefusalCase{"ShortInfoHeaderBeforeCompression",
                    edited([](Headers& h) {
                        // A 39-byte info header is refused before its compression value is looked
                        // at, so the RLE message must not appear.
                        h.biSize = 39;
                        h.biCompression = 1;
                    }),
                    infoHeaderSize(39), After::ResetOwnResolution},
        RefusalCase{"Compression1", edited([](Headers& h) { h.biCompression = 1; }), runLength,
                    After::ResetFileResolution},
        RefusalCase{"Compression2",
                    edited([](Headers& h) {
                        // Compression 2 at 4 bits is refused with the same message as compression
                        // 1.
                        h.biCompression = 2;
                        h.biBitCount = 4;
                    }),
                    runLength, After::ResetFileResolution},
        RefusalCase{"BitFieldsAt32Bits",
                    edited([](Headers& h) {
                        // Bit fields are refused at 32 bits. At 16 bits they are read, as the
                        // sixteenBitMasks cases show.
                        h.biCompression = 3;
                        h.biBitCount = 32;
                    }),
                    bitFields, After::ResetFileResolution},
        RefusalCase{"Compression4", edited([](Headers& h) { h.biCompression = 4; }), unsupportedFormat("4"),
                    After::ResetFileResolution},
        RefusalCase{"CompressionAllOnes", edited([](Headers& h) { h.biCompression = 4294967295u; }),
                    unsupportedFormat("4294967295"), After::ResetFileResolution},
        RefusalCase{"BitCount2", edited([](Headers& h) { h.biBitCount = 2; }), badDepth, After::ResetFileResolution},
        RefusalCase{"WidthZero", edited([](Headers& h) { h.biWidth = 0; }), badSize, After::ResetFileResolution},
        RefusalCase{"TopDown", edited([](Headers& h) { h.biHeight = -256; }), badSize, After::ResetFileResolution},
        RefusalCase{"RunLengthBeforeDepth",
                    edited([](Headers& h) {
                        // Depth 3 is not a valid depth, yet the run-length refusal comes first.
                        h.biCompression = 1;
                        h.biBitCount = 3;
                    }),
                    runLength, After::ResetFileResolution},
        RefusalCase{"BitFieldsBeforeDepth",
                    edited([](Headers& h) {
                        h.biCompression = 3;
                        h.biBitCount = 2;
                    }),
                    bitFields, After::ResetFileResolution},
        RefusalCase{"DepthBeforeSize",
                    edited([](Headers& h) {
                        // Depth 5 and width 0 both fail, and the depth message is the one printed.
                        h.biBitCount = 5;
                        h.biWidth = 0;
                    }),
                    badDepth, After::ResetFileResolution},
        RefusalCase{"HugeSquare",
                    edited([](Headers& h) {
                        // 2^30 x 2^30 = 2^60 pixels. The message shows both dimensions as the file
                        // gives them.
                        h.biWidth = 1 << 30;
                        h.biHeight = 1 << 30;
                    }),
                    tooLarge("1073741824 x 1073741824"), After::ResetFileResolution},
        RefusalCase{"HugeOneBit", hugeOneBitFile(), tooLarge("65536 x 32767"), After::ResetFileResolution},
        RefusalCase{"RowBeyondTheFormat",
                    edited([](Headers& h) {
                        // 2^26 pixels of 32 bits make 2^31 bits, one past the largest 32-bit
                        // signed value. So this is refused as too large, though the pixel count
                        // alone is modest.
                        h.biBitCount = 32;
                        h.biWidth = 1 << 26;  // 2^31 bits in a row, though only 2^26 pixels
                    }),
                    tooLarge("67108864 x 1"), After::ResetFileResolution},
        RefusalCase{"SizeBeforeTooLarge",
                    edited([](Headers& h) {
                        // The height is negative as well as huge, and the size check's message
                        // wins over tooLarge.
                        h.biWidth = 1 << 30;
                        h.biHeight = -(1 << 30);
                    }),
                    badSize, After::ResetFileResolution}};
}

// ---------------------------------------------------------------------------
// Accepted headers

struct TableEntry {
    int index;
    vellumar::Pixel color;
};

struct PixelValue {
    int x;
    int y;
    vellumar::Pixel color;
};

// One file that load reads fully or in part. It holds the expected output and result, then the
// depth, size, table entries and pixels to check.
struct AcceptedCase {
    std::string name;
    Bytes bytes;
    std::string output;  // "<file>" for the file's path
    // False where the table or rows run out. The size, depth, table and pixels are still checked
    // in that case.
    bool result;
    int depth;
    int width;
    int height;
    std::vector<TableEntry> table;
    std::vector<PixelValue> pixels;
};

inline void PrintTo(const AcceptedCase& accepted, std::ostream* out) { *out << accepted.name; }

// Every channel is distinct and alpha is non-zero, so a swapped channel or a dropped fourth byte
// shows.
inline constexpr vellumar::Pixel entry0{10, 20, 30, 40};
inline constexpr vellumar::Pixel entry1{50, 60, 70, 80};

// Entry i is blue i, green 100 + i, red 200 - i and alpha 9, each taken modulo 256. For example, i
// = 255 gives {255, 99, 201, 9}. Blue alone keeps all 256 entries distinct.
inline vellumar::Pixel patternEntry(int i) {
    return vellumar::Pixel{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(100 + i),
                           static_cast<std::uint8_t>(200 - i), 9};
}

// Writes entries 0 to entries - 1 in file order, so patternEntry gives the expected colour for
// each index.
inline ByteWriter& patternTable(ByteWriter& out, int entries) {
    for (int i = 0; i < entries; ++i) {
        const vellumar::Pixel p = patternEntry(i);
        out.entry(p.blue, p.green, p.red, p.alpha);
    }
    return out;
}

inline ByteWriter& twoEntries(ByteWriter& out) {
    return out.entry(entry0.blue, entry0.green, entry0.red, entry0.alpha)
        .entry(entry1.blue, entry1.green, entry1.red, entry1.alpha);
}

inline Bytes oneBitStandardOffset() {
    // Offset 62 = 54 + two 4-byte entries, so nothing is skipped and no warning is expected.
    ByteWriter out = fileHeaders(1, 2, 2, 62).start();
    // Row 0x80 sets only the first pixel's bit, so the bottom row (y = 1) reads entry1, then
    // entry0. Row 0x40 gives entry0, then entry1 at y = 0. Each 1-byte row is padded to 4.
    return twoEntries(out).row({0x80}).row({0x40}).bytes;  // bottom row first
}

// Offset 61 leaves room for one whole entry and three bytes. The table is padded with white, so
// the second pixel of row 0x40 (index 1) reads white.
inline Bytes oneBitOffset61() {
    // One entry, then the row at 58, then three bytes that would be taken
    // as the row's end if it were read from 61.
    return fileHeaders(1, 2, 1, 61).start().entry(10, 20, 30, 40).row({0x40}).repeat(0xFF, 3).bytes;
}

inline Bytes oneBitOffset72() {
    // Offset 72 = 54 + 8 + 10. The 10 zero bytes after the two entries are skipped with the
    // extra-data warning.
    ByteWriter out = fileHeaders(1, 2, 1, 72).start();
    return twoEntries(out).repeat(0, 10).row({0x40}).bytes;
}

inline Bytes eightBitOffset118() {
    // Offset 118 = 54 + 16 x 4 leaves room for 16 of the 256 entries, and the rest become white.
    // So pixel values 16 and 255 read white, while 15 reads its pattern entry.
    ByteWriter out = fileHeaders(8, 3, 1, 118).start();
    return patternTable(out, 16).row({15, 16, 255}).bytes;
}

inline Bytes eightBitOffset1088() {
    // 1088 = 54 + 1024 + 10: the full 256-entry table, then ten bytes of 5 to skip before the row.
    ByteWriter out = fileHeaders(8, 3, 1, 1088).start();
    return patternTable(out, 256).repeat(5, 10).row({15, 16, 255}).bytes;
}

inline Bytes eightBitTableCutShort() {
    // Offset 1078 = 54 + 1024 promises a full table, but only 10 entries follow and there are no
    // rows, so the load fails on short data. The expected table keeps entries 0 to 9 and has
    // standardEntry10 at index 10, and the pixels read white.
    ByteWriter out = fileHeaders(8, 3, 1, 1078).start();
    return patternTable(out, 10).bytes;
}

// extraBytes of 0xEE go between the 54 header bytes and the row, whatever infoSize says. For
// TrueColorInfoHeader124, 14 + 124 = 138 = 54 + 84, so those bytes are the rest of the longer
// header; the extra-data warning is still expected.
inline Bytes trueColor(std::uint32_t pixelOffset, std::uint32_t infoSize, std::size_t extraBytes) {
    Headers headers = fileHeaders(24, 1, 1, pixelOffset);
    headers.biSize = infoSize;
    return headers.start().repeat(0xEE, extraBytes).row({1, 2, 3}).bytes;
}

inline Bytes sixteenBitMasks(std::uint32_t pixelOffset, std::size_t extraBytes) {
    // Compression 3 at 16 bits adds three 4-byte masks for 5-6-5 red, green and blue. So offset 66
    // = 54 + 12 puts the row straight after them.
    Headers headers = fileHeaders(16, 1, 1, pixelOffset);
    headers.biCompression = 3;
    // Pixel 0xF800 fills the red field only: its top five bits, 31, times 8 give red 248. The
    // 0xFFFF after it is the row's padding to 4 bytes.
    return headers.start().mask(0xF800).mask(0x07E0).mask(0x001F).repeat(0xFF, extraBytes).u16(0xF800).u16(0xFFFF)
        .bytes;
}

// A longer info header at an indexed depth: its tail is header, not table.
inline Bytes longInfoHeader(int depth, std::uint32_t infoSize, std::size_t entries, std::size_t extraBytes, Bytes row) {
    // Everything before the row: the 14-byte file header, the whole info header, the entries and
    // the extra bytes. For example, 108 with 2 entries and no extra bytes gives 14 + 108 + 8 =
    // 130.
    const auto pixelOffset = static_cast<std::uint32_t>(14 + infoSize + 4 * entries + extraBytes);
    Headers headers = fileHeaders(depth, 2, 1, pixelOffset);
    headers.biSize = infoSize;
    ByteWriter out = headers.start();
    out.repeat(0x42, infoSize - 40);  // masks, colour space and the like
    for (std::size_t i = 0; i < entries; ++i) {
        // With two entries, the table is black, then white, each with fourth byte 0. With any
        // other count, it is the pattern table.
        const std::uint8_t level = i == 0 ? 0 : 255;
        if (entries == 2) {
            out.entry(level, level, level);
        } else {
            const vellumar::Pixel p = patternEntry(static_cast<int>(i));
            out.entry(p.blue, p.green, p.red, p.alpha);
        }
    }
    // For FourBitInfoHeader124ShortTable, row 0x34 holds index 3 in its high nibble, which is a
    // written entry. Its low nibble holds 4, past the four written, so that pixel reads white.
    return out.repeat(0x33, extraBytes).row(row).bytes;
}

// The pixel offset is taken as a signed value, so one of 2^31 or more lies
// before the headers' end: no entries are read, nothing is skipped, and the
// rows begin where the table would.
inline Bytes oneBitOffsetAllOnes() {
    // The bytes 0xFFFFFFFF read as -1 when signed. The first table byte, 10 = 00001010 in binary,
    // then becomes the row; its top two bits give index 0 for both pixels, and that entry is
    // white.
    ByteWriter out = fileHeaders(1, 2, 1, 0xFFFFFFFFu).start();
    return twoEntries(out).row({0x40}).bytes;
}

inline Bytes infoHeaderPastTheEnd() {
    Headers headers = fileHeaders(1, 1, 1, 62);
    // biSize 4000 reaches far past this 66-byte file. The table is padded with white, and the row
    // then runs out, giving both messages and a failed load.
    headers.biSize = 4000;
    return headers.start().entry(1, 2, 3).entry(4, 5, 6).row({0x80}).bytes;
}

// The eighth entry of the standard 8-bit table, by its rule: red 32 x 2, green 32 x 1.
inline constexpr vellumar::Pixel standardEntry10{0, 32, 64, 0};

// Each read as far as its bytes go.
inline std::vector<AcceptedCase> acceptedCases() {
    // Each table list names only the indices worth checking, not the whole table.
    return {
        AcceptedCase{"OneBitStandardOffset", oneBitStandardOffset(), "", true, 1, 2, 2,
                     {{0, entry0}, {1, entry1}},
                     {{0, 1, entry1}, {1, 1, entry0}, {0, 0, entry0}, {1, 0, entry1}}},
        AcceptedCase{"OneBitOffset61", oneBitOffset61(), underspecifiedTable, true, 1, 2, 1,
                     {{0, entry0}, {1, white}},
                     {{0, 0, entry0}, {1, 0, white}}},
        AcceptedCase{"OneBitOffset72", oneBitOffset72(), extraData, true, 1, 2, 1,
                     {{0, entry0}, {1, entry1}},
                     {{0, 0, entry0}, {1, 0, entry1}}},
        AcceptedCase{"EightBitOffset118", eightBitOffset118(), underspecifiedTable, true, 8, 3, 1,
                     {{0, patternEntry(0)}, {15, patternEntry(15)}, {16, white}, {255, white}},
                     {{0, 0, patternEntry(15)}, {1, 0, white}, {2, 0, white}}},
        AcceptedCase{"EightBitOffset1088", eightBitOffset1088(), extraData, true, 8, 3, 1,
                     {{16, patternEntry(16)}, {255, patternEntry(255)}},
                     {{0, 0, patternEntry(15)}, {1, 0, patternEntry(16)}, {2, 0, patternEntry(255)}}},
        AcceptedCase{"EightBitTableCutShort", eightBitTableCutShort(), shortData, false, 8, 3, 1,
                     {{9, patternEntry(9)}, {10, standardEntry10}},
                     {{0, 0, white}, {2, 0, white}}},
        AcceptedCase{"TrueColorOffset54", trueColor(54, 40, 0), "", true, 24, 1, 1, {},
                     {{0, 0, vellumar::Pixel{1, 2, 3, 0}}}},
        AcceptedCase{"TrueColorOffset58", trueColor(58, 40, 4), extraData, true, 24, 1, 1, {},
                     {{0, 0, vellumar::Pixel{1, 2, 3, 0}}}},
        AcceptedCase{"TrueColorInfoHeader124", trueColor(138, 124, 84), extraData, true, 24, 1, 1, {},
                     {{0, 0, vellumar::Pixel{1, 2, 3, 0}}}},
        // Read as unsigned, 2^31 would be 2^31 - 54 bytes to skip and a file cut short.
        AcceptedCase{"TrueColorOffset2To31", trueColor(0x80000000u, 40, 0), "", true, 24, 1, 1, {},
                     {{0, 0, vellumar::Pixel{1, 2, 3, 0}}}},
        AcceptedCase{"OneBitOffsetAllOnes", oneBitOffsetAllOnes(), underspecifiedTable, true, 1, 2, 1,
                     {{0, white}, {1, white}},
                     {{0, 0, white}, {1, 0, white}}},
        AcceptedCase{"SixteenBitMasksOffset66", sixteenBitMasks(66, 0), "", true, 16, 1, 1, {},
                     {{0, 0, vellumar::Pixel{0, 0, 248, 0}}}},
        AcceptedCase{"SixteenBitMasksOffset70", sixteenBitMasks(70, 4), extraData, true, 16, 1, 1, {},
                     {{0, 0, vellumar::Pixel{0, 0, 248, 0}}}},
        AcceptedCase{"OneBitInfoHeader108", longInfoHeader(1, 108, 2, 0, {0x40}), "", true, 1, 2, 1,
                     {{0, black}, {1, white}},
                     {{0, 0, black}, {1, 0, white}}},
        AcceptedCase{"OneBitInfoHeader108WithExtraData", longInfoHeader(1, 108, 2, 6, {0x40}), extraData, true, 1,
                     2, 1, {{0, black}, {1, white}},
                     {{0, 0, black}, {1, 0, white}}},
        AcceptedCase{"FourBitInfoHeader124ShortTable", longInfoHeader(4, 124, 4, 0, {0x34}), underspecifiedTable,
                     true, 4, 2, 1, {{3, patternEntry(3)}, {4, white}, {15, white}},
                     {{0, 0, patternEntry(3)}, {1, 0, white}}},
        AcceptedCase{"OneBitInfoHeaderPastTheEnd", infoHeaderPastTheEnd(), underspecifiedTable + shortData,
                     false, 1, 1, 1, {{0, white}, {1, white}},
                     {{0, 0, white}}}};
}

}  // namespace quorvel::testing
