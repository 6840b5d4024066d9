// Every message's code, with the crafted file or the call that gives it and
// the message's text; and a null file name, refused in every form.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "allocation_probe.h"
#include <vellumar/bmp.h>
#include "bmp_builder.h"
#include "crafted_files.h"
#include "memory_forms.h"
#include "test_support.h"

namespace {

using vellumar::BMP;
using vellumar::LoadLimits;
using vellumar::MessageCode;
using namespace quorvel::testing;

// What the bytes are called in the messages below.
const std::string name = "code.bmp";

// Loads bytes under name, expecting the load to end with `refusal` (None: no
// refusal) and readBmpInfo to refuse the same bytes alike where the headers
// refuse them.
void loadExpecting(const Bytes& contents, MessageCode refusal, const LoadLimits& limits = {}) {
    // Both the load and the header reading below are given the same span of these bytes.
    const ExactBytes bytes(contents);
    BMP image;
    // `load` reports success only when no refusal is expected, so a `None` case must load.
    EXPECT_EQ(image.load(bytes.span(), limits, name.c_str()), refusal == MessageCode::None);
    // The kept code is checked even on success, where it must read `None` rather than an earlier
    // code.
    EXPECT_EQ(image.getLoadError(), refusal);
    // These two codes come from reading the rows and from allocating the grid, not from the
    // headers, so `readBmpInfo` is not checked against them.
    if (refusal == MessageCode::PixelDataShort || refusal == MessageCode::NoMemory) return;
    // Each case expects exactly one message in the log. This setting lasts to the end of the
    // function, so the header reading must not add a second message.
    const WarningsSetting quiet(false);
    // Starts at `None` so that a reading which succeeds and leaves it untouched still compares
    // equal.
    MessageCode infoRefusal = MessageCode::None;
    // Info is returned only for bytes that the load accepts too.
    EXPECT_EQ(vellumar::readBmpInfo(bytes.span(), infoRefusal, limits, name.c_str()).has_value(),
              refusal == MessageCode::None);
    // The same code on both paths, for every refusal the headers give.
    EXPECT_EQ(infoRefusal, refusal);
}

// A save that fails with `refusal`, which the object then keeps.
void saveExpecting(MessageCode refusal, const std::function<bool(const BMP&)>& save, const BMP& image = BMP()) {
    // `save` is called on a const object and still records its code, which the next line reads
    // back.
    EXPECT_FALSE(save(image));
    // The default argument is a fresh 1 x 1 picture, so the refusal comes from the name or the
    // target alone.
    EXPECT_EQ(image.getSaveError(), refusal);
}

// A 1 x 1 24-bit file without its row: its data ends at once.
Bytes withoutRows() {
    // An edit that changes nothing yields the builder's own file. Cutting it to 54 bytes (14 of
    // file header and 40 of info header) keeps both headers whole and leaves no pixel data.
    Bytes bytes = edited([](Headers&) {});
    bytes.resize(54);
    return bytes;
}

// A picture too large for a BMP file: one row of 2^26 pixels at 32 bits is 2^31 bits long.
const BMP& tooLargeToSave() {
    // Built once and shared, since each case is given twice by the test below.
    static const BMP picture = [] {
        BMP made;
        // The depth is set before the size. 67108864 is 2^26 pixels, and at 32 bits that row is
        // 2^31 bits, past what a signed 32-bit count holds.
        EXPECT_TRUE(made.changeBitDepth(32));
        EXPECT_TRUE(made.resize(67108864, 1));
        return made;
    }();
    return picture;
}

// A default picture is 24 bits, as the `DepthRefused` message shows, so this gives the 1- and
// 8-bit pictures that carry a color table.
BMP atDepth(int depth) {
    BMP image;
    EXPECT_TRUE(image.changeBitDepth(depth));
    return image;
}

// One way to make the library report a code, with the text it must print.
struct CodeCase {
    // The only code the log may hold after `give` runs.
    MessageCode code;
    std::string given;  // by what
    // Run twice, once under the log and once with standard output captured, so each run must build
    // its own objects and give the same text.
    std::function<void()> give;
    std::vector<std::string> lines;  // the message as the console shows it, one line each
};

// A device that takes no bytes, where there is one.
bool haveFullDevice() { return access("/dev/full", W_OK) == 0; }

// Built anew on each call, so the captured limits and strings live in the lambdas themselves.
std::vector<CodeCase> codeCases() {
    // A folder under the root that does not exist, so both a load and a save must fail to open it.
    const std::string missing = "/no-such-folder/code.bmp";
    LoadLimits small;
    // A limit of 5 pixels refuses 3 x 2 = 6.
    small.maxPixels = 5;
    LoadLimits narrow;
    // Only the width is limited. The height limit left unset shows as 2147483647 in the message
    // below.
    narrow.maxWidth = 2;
    const auto edit = [](const std::function<void(Headers&)>& change) { return edited(change); };
    // A code may appear in several cases. The test only needs each code to be given by at least
    // one.
    std::vector<CodeCase> cases = {
        {MessageCode::NoFileName, "load(nullptr)",
         [] {
             BMP image;
             // The one-argument form, without limits.
             EXPECT_FALSE(image.load(nullptr));
             EXPECT_EQ(image.getLoadError(), MessageCode::NoFileName);
         },
         {"Vellumar Error: No file name was given for input."}},
        {MessageCode::NoFileName, "save(nullptr)",
         [] { saveExpecting(MessageCode::NoFileName, [](const BMP& image) { return image.save(nullptr); }); },
         {"Vellumar Error: No file name was given for output."}},
        {MessageCode::CannotOpen, "load of a missing file",
         [missing] {
             BMP image;
             EXPECT_FALSE(image.load(missing.c_str()));
             EXPECT_EQ(image.getLoadError(), MessageCode::CannotOpen);
         },
         {"Vellumar Error: Cannot open file " + missing + " for input."}},
        {MessageCode::CannotOpen, "load of a folder",
         [] {
             BMP image;
             // A folder exists but cannot be read as a file, and gives the same code as a missing
             // file.
             EXPECT_FALSE(image.load("/"));
             EXPECT_EQ(image.getLoadError(), MessageCode::CannotOpen);
         },
         {"Vellumar Error: Cannot open file / for input."}},
        {MessageCode::CannotOpen, "save into a missing folder",
         [missing] {
             // `missing` is the outer lambda's own copy, taken by reference here only for the
             // length of the call.
             saveExpecting(MessageCode::CannotOpen, [&](const BMP& image) { return image.save(missing.c_str()); });
         },
         {"Vellumar Error: Cannot open file " + missing + " for output."}},
        {MessageCode::NotBmp, "'MB'", [] { loadExpecting({'M', 'B'}, MessageCode::NotBmp); },
         {"Vellumar Error: code.bmp is not a Windows BMP file!"}},
        {MessageCode::HeadersCut, "30 bytes", [] { loadExpecting(firstBytes(30), MessageCode::HeadersCut); },
         {"Vellumar Error: code.bmp is obviously corrupted."}},
        {MessageCode::UnsupportedInfoHeader, "a 12-byte info header",
         [] { loadExpecting(twelveByteHeaderFile(), MessageCode::UnsupportedInfoHeader); },
         {"Vellumar Error: code.bmp has an unsupported info header size of 12 bytes."}},
        {MessageCode::Compressed, "biCompression 1",
         [edit] { loadExpecting(edit([](Headers& h) { h.biCompression = 1; }), MessageCode::Compressed); },
         {"Vellumar Error: code.bmp is (RLE) compressed.", "               Vellumar does not support compression."}},
        {MessageCode::UnsupportedCompression, "biCompression 4",
         [edit] { loadExpecting(edit([](Headers& h) { h.biCompression = 4; }), MessageCode::UnsupportedCompression); },
         {"Vellumar Error: code.bmp is in an unsupported format.", "               (bmih.biCompression = 4)",
          "               The file is probably an old OS2 bitmap or corrupted."}},
        {MessageCode::BitFieldsNot16, "biCompression 3 at 32 bits",
         [edit] {
             // Bit fields (compression 3) are refused at 32 bits. The code names the 16-bit case
             // as the only one accepted.
             loadExpecting(edit([](Headers& h) {
                               h.biCompression = 3;
                               h.biBitCount = 32;
                           }),
                           MessageCode::BitFieldsNot16);
         },
         {"Vellumar Error: code.bmp uses bit fields and is not a",
          "               16-bit file. This is not supported."}},
        {MessageCode::UnsupportedDepth, "biBitCount 2",
         [edit] { loadExpecting(edit([](Headers& h) { h.biBitCount = 2; }), MessageCode::UnsupportedDepth); },
         {"Vellumar Error: code.bmp has unrecognized bit depth."}},
        {MessageCode::NonPositiveSize, "biWidth 0",
         [edit] { loadExpecting(edit([](Headers& h) { h.biWidth = 0; }), MessageCode::NonPositiveSize); },
         {"Vellumar Error: code.bmp has a non-positive width or height."}},
        {MessageCode::NonPositiveSize, "biWidth 0 and a negative height",
         [edit] {
             // Both the width and the height are bad. The non-positive size is reported, not
             // `TopDown`, though both print the same text.
             loadExpecting(edit([](Headers& h) {
                               h.biWidth = 0;
                               h.biHeight = -1;
                           }),
                           MessageCode::NonPositiveSize);
         },
         {"Vellumar Error: code.bmp has a non-positive width or height."}},
        {MessageCode::TopDown, "biHeight -1",
         [edit] { loadExpecting(edit([](Headers& h) { h.biHeight = -1; }), MessageCode::TopDown); },
         {"Vellumar Error: code.bmp has a non-positive width or height."}},
        {MessageCode::TooLarge, "2^30 x 2^30 pixels",
         [edit] {
             // 2^30 x 2^30 is 2^60 pixels. The message prints each side as 1073741824.
             loadExpecting(edit([](Headers& h) {
                               h.biWidth = 1 << 30;
                               h.biHeight = 1 << 30;
                           }),
                           MessageCode::TooLarge);
         },
         {"Vellumar Error: code.bmp is too large (1073741824 x 1073741824 pixels)."}},
        {MessageCode::OverLimit, "3 x 2 pixels, at most 5",
         [edit, small] {
             // 3 x 2 = 6 pixels, one over the limit of 5.
             loadExpecting(edit([](Headers& h) {
                               h.biWidth = 3;
                               h.biHeight = 2;
                           }),
                           MessageCode::OverLimit, small);
         },
         {"Vellumar Error: code.bmp is over the size limit (3 x 2 pixels; the limit is 5 pixels)."}},
        {MessageCode::OverLimit, "3 pixels wide, at most 2",
         [edit, narrow] { loadExpecting(edit([](Headers& h) { h.biWidth = 3; }), MessageCode::OverLimit, narrow); },
         {"Vellumar Error: code.bmp is over the size limit (3 x 1 pixels; the limit is 2 x 2147483647 pixels)."}},
        {MessageCode::NoMemory, "a grid of 80,000 bytes where 64 KiB can be had",
         [] {
             // The grid needs 200 x 100 x 4 = 80,000 bytes against 65,536 allowed, while the file
             // itself is whole.
             const AllocationLimit limit(64 * 1024);
             // Rows of 200 pixels at 3 bytes are 600 bytes, already a multiple of 4, so 600 x 100
             // bytes is all the pixel data. Only the allocation can fail.
             loadExpecting(fileHeaders(24, 200, 100, 54).start().repeat(0, 600 * 100).bytes, MessageCode::NoMemory);
         },
         {"Vellumar Error: code.bmp is too large (200 x 100 pixels)."}},
        {MessageCode::PixelDataShort, "headers without rows",
         [] { loadExpecting(withoutRows(), MessageCode::PixelDataShort); },
         {"Vellumar Error: Could not read proper amount of data."}},
        {MessageCode::PixelDataMissing, "62 bytes declaring 1 x 2^28 pixels",
         [] {
             // The offset 62 is the 54 header bytes plus two 4-byte table entries. Each 1-bit row
             // of one pixel pads to 4 bytes, so 2^28 rows need 2^30 = 1073741824 bytes, and none
             // follow.
             loadExpecting(fileHeaders(1, 1, 1 << 28, 62).start().entry(0, 0, 0).entry(255, 255, 255).bytes,
                           MessageCode::PixelDataMissing);
         },
         {"Vellumar Error: code.bmp holds only 0 of the 1073741824 bytes its 1 x 268435456 pixels need."}},
        {MessageCode::TableUnderspecified, "a 1-bit file with bfOffBits 61",
         [] { loadExpecting(oneBitOffset61(), MessageCode::None); },
         {"Vellumar Warning: file code.bmp has an underspecified",
          "                 color table. The table will be padded with extra",
          "                 white (255,255,255,0) entries."}},
        {MessageCode::ExtraDataSkipped, "a 24-bit file with bfOffBits 58",
         [] { loadExpecting(trueColor(58, 40, 4), MessageCode::None); },
         {"Vellumar Warning: Extra meta data detected in file code.bmp", "                 Data will be skipped."}},
        {MessageCode::TooLargeToSave, "a row of 2^31 bits",
         [] {
             // The memory form of `save`, so no file is opened and only the size can refuse it.
             std::vector<std::uint8_t> bytes;
             saveExpecting(
                 MessageCode::TooLargeToSave, [&](const BMP& image) { return image.save(bytes, name.c_str()); },
                 tooLargeToSave());
         },
         {"Vellumar Error: Cannot save code.bmp: the picture is too large for a BMP file."}},
        {MessageCode::PixelOutOfRange, "pixelAt(-1, 0)", [] { static_cast<void>(BMP().pixelAt(-1, 0)); },
         {"Vellumar Warning: Attempted to access non-existent pixel;",
          "                 Truncating request to fit in the range [0,0] x [0,0]."}},
        {MessageCode::ResizeRefused, "resize(0, 1)", [] { EXPECT_FALSE(BMP().resize(0, 1)); },
         {"Vellumar Warning: User attempted to set a non-positive width or height.",
          "                 Size remains unchanged at 1 x 1."}},
        {MessageCode::DepthRefused, "changeBitDepth(3)", [] { EXPECT_FALSE(BMP().changeBitDepth(3)); },
         {"Vellumar Warning: User attempted to set unsupported bit depth 3.",
          "                 Bit depth remains unchanged at 24."}},
        {MessageCode::NoColorTable, "tableColor(0) at 24 bits", [] { EXPECT_EQ(BMP().tableColor(0), white); },
         {"Vellumar Warning: Attempted to access color table for a BMP object",
          "                 that lacks a color table. Ignoring request."}},
        {MessageCode::NoColorTable, "nearestTableIndex at 24 bits",
         [] { EXPECT_EQ(BMP().nearestTableIndex(black), 0); },
         {"Vellumar Warning: Attempted to access color table for a BMP object",
          "                 that lacks a color table. Ignoring request."}},
        {MessageCode::NoColorTable, "setTableColor(0, black) at 24 bits",
         [] { EXPECT_FALSE(BMP().setTableColor(0, black)); },
         {"Vellumar Warning: Attempted to change color table for a BMP object",
          "                 that lacks a color table. Ignoring request."}},
        {MessageCode::NoColorTable, "fillStandardColorTable() at 24 bits",
         [] { EXPECT_FALSE(BMP().fillStandardColorTable()); },
         {"Vellumar Warning: Attempted to create color table at a bit",
          "                 depth that does not require a color table.", "                 Ignoring request."}},
        {MessageCode::NoSuchTableEntry, "tableColor(2) at 1 bit", [] { EXPECT_EQ(atDepth(1).tableColor(2), white); },
         {"Vellumar Warning: Requested color number 2 is outside the allowed",
          "                 range [0,1]. Ignoring request to get this color."}},
        {MessageCode::NoSuchTableEntry, "setTableColor(-1, black) at 8 bits",
         [] { EXPECT_FALSE(atDepth(8).setTableColor(-1, black)); },
         {"Vellumar Warning: Requested color number -1 is outside the allowed",
          "                 range [0,255]. Ignoring request to set this color."}},
    };
    // Writes to `/dev/full` fail with no space left, so the open succeeds and only the write
    // fails.
    if (haveFullDevice()) {
        cases.push_back({MessageCode::WriteFailed, "save to /dev/full",
                         [] {
                             saveExpecting(MessageCode::WriteFailed,
                                           [](const BMP& image) { return image.save("/dev/full"); });
                         },
                         {"Vellumar Error: Could not write proper amount of data."}});
    }
    return cases;
}

TEST(MessageCodes, EachCodeComesWithItsMessageAndNoOther) {
    // The codes given by some case, checked against the whole range below.
    std::set<MessageCode> given;
    for (const CodeCase& c : codeCases()) {
        // Names the case in any failure raised in this iteration.
        SCOPED_TRACE(c.given);
        std::string text;
        // The whole message as one string, each console line ending in a newline.
        for (const std::string& line : c.lines) text += line + "\n";
        // Handed over with its code, and printed as before.
        {
            // The log lives only in this block, so the second giving below runs without it.
            const MessageLog log;
            c.give();
            // The log keeps the whole message as a single entry, not one entry per line.
            EXPECT_EQ(log.messages(), std::vector<std::string>{text});
            EXPECT_EQ(log.codes(), std::vector<MessageCode>{c.code});
        }
        // The second giving must print exactly the same text to standard output.
        EXPECT_EQ(captureStdout(c.give), text);
        given.insert(c.code);
    }
    if (!haveFullDevice()) given.insert(MessageCode::WriteFailed);  // not to be given here
    // Walks the codes numerically from 1 through `PixelDataMissing`, so every code in that range
    // needs a case here.
    for (int code = 1; code <= static_cast<int>(MessageCode::PixelDataMissing); ++code) {
        EXPECT_TRUE(given.contains(static_cast<MessageCode>(code))) << "no case gives code " << code;
    }
}

// The code of the last save, as getLoadError() keeps the last load's: it
// stays until the next save, which clears it when it succeeds; it moves with
// the picture, and neither kind of code touches the other.
TEST(MessageCodes, TheLastFailedSaveKeepsItsCode) {
    // Keeps the refusals below from printing.
    const WarningsSetting quiet(false);
    BMP image;
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(image.getSaveError(), MessageCode::None);
    // The failed load comes after the failed save and must leave the save's code alone.
    EXPECT_FALSE(image.save(nullptr));
    EXPECT_FALSE(image.load(nullptr));
    EXPECT_EQ(image.getSaveError(), MessageCode::NoFileName);

    BMP moved(std::move(image));
    EXPECT_EQ(moved.getSaveError(), MessageCode::NoFileName);
    // After the move, the old object reports a fresh `None`.
    EXPECT_EQ(image.getSaveError(), MessageCode::None);  // the object moved from is a new one
    // The memory form needs no name, so this save succeeds and clears the kept save code.
    ASSERT_TRUE(moved.save(bytes));
    EXPECT_EQ(moved.getSaveError(), MessageCode::None);
    // The load code came along with the move and outlives the successful save.
    EXPECT_EQ(moved.getLoadError(), MessageCode::NoFileName);
}

// The file forms refuse a null name with the message of the table above, as
// a file that cannot be opened: the reset state, and no info. The memory
// forms call their bytes memoryName.
TEST(MessageCodes, ANullFileNameIsRefusedInEveryForm) {
    // A non-default size, so that the reset after the failed load can be seen.
    BMP image;
    ASSERT_TRUE(image.resize(3, 2));
    const MessageLog log;
    EXPECT_FALSE(image.load(nullptr));
    // A refused load leaves the picture reset, not at the 3 x 2 it had.
    expectResetState(image);
    EXPECT_FALSE(image.load(nullptr, LoadLimits{}));
    EXPECT_FALSE(image.save(nullptr));
    // The form without a refusal argument still logs its code.
    EXPECT_FALSE(vellumar::readBmpInfo(nullptr).has_value());
    MessageCode refusal = MessageCode::None;
    EXPECT_FALSE(vellumar::readBmpInfo(nullptr, refusal).has_value());
    EXPECT_EQ(refusal, MessageCode::NoFileName);
    // One `NoFileName` for each of the five file-form calls above: two loads, one save and two
    // info readings.
    EXPECT_EQ(log.codes(), std::vector<MessageCode>(5, MessageCode::NoFileName));

    std::vector<std::uint8_t> bytes;
    // In the memory forms a null name is accepted and the bytes take `memoryName` in messages.
    ASSERT_TRUE(BMP().save(bytes, nullptr));
    EXPECT_TRUE(image.load(bytes, nullptr));
    EXPECT_TRUE(vellumar::readBmpInfo(bytes, nullptr).has_value());
}

}  // namespace
