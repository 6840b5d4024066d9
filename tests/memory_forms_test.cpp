// The memory forms of load, save and readBmpInfo against their file forms,
// and the message handler against standard output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "allocation_probe.h"
#include <vellumar/bmp.h>
#include "bmp_builder.h"
#include "crafted_files.h"
#include "memory_forms.h"
#include "pictures.h"
#include "reader_support.h"
#include "test_support.h"

namespace {

using vellumar::BMP;
using vellumar::BmpInfo;
using namespace quorvel::testing;

constexpr std::size_t oneMebibyte = std::size_t{1} << 20;

// The file header and the 40-byte info header; a file cut shorter is refused by its headers.
constexpr std::size_t headersLength = 54;

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

std::string joined(const std::vector<std::string>& texts) {
    std::string all;
    for (const std::string& text : texts) all += text;
    return all;
}

// Each message with every `from` in it replaced by `to`.
std::vector<std::string> renamed(std::vector<std::string> messages, const std::string& from, const std::string& to) {
    for (std::string& message : messages) {
        for (std::size_t at = message.find(from); at != std::string::npos; at = message.find(from, at + to.size())) {
            message.replace(at, from.size(), to);
        }
    }
    return messages;
}

// A 1 x 1 file whose compression load does not know: one three-line error.
Bytes unsupportedCompression() {
    return edited([](Headers& headers) { headers.biCompression = 4; });
}

using InfoForm = std::pair<const char*, std::function<std::optional<BmpInfo>()>>;

// readBmpInfo of the file at path, and of bytes, its contents, under the same name.
std::vector<InfoForm> infoForms(const std::string& path, std::span<const std::uint8_t> bytes) {
    return {{"file", [path] { return vellumar::readBmpInfo(path.c_str()); }},
            {"memory", [path, bytes] { return vellumar::readBmpInfo(bytes, path.c_str()); }}};
}

// Both forms of readBmpInfo against load of the same file: refused with
// load's messages where load refuses the headers, else load's size and depth,
// and no error even where the data ends early.
void expectInfoAgreesWithLoad(const std::string& path, std::span<const std::uint8_t> bytes, bool refusedByHeaders) {
    const LoadRecord loaded = loadFile(path);
    for (const auto& [form, readInfo] : infoForms(path, bytes)) {
        SCOPED_TRACE(form);
        const MessageLog log;
        const std::optional<BmpInfo> info = readInfo();
        if (refusedByHeaders) {
            EXPECT_FALSE(loaded.result);
            EXPECT_FALSE(info.has_value());
            EXPECT_EQ(log.messages(), loaded.messages);
            continue;
        }
        ASSERT_TRUE(info.has_value()) << ::testing::PrintToString(log.messages());
        EXPECT_EQ(info->width, loaded.picture.width);
        EXPECT_EQ(info->height, loaded.picture.height);
        EXPECT_EQ(info->bitDepth, loaded.picture.bitDepth);
        for (const std::string& message : log.messages()) {
            EXPECT_FALSE(startsWith(message, "Vellumar Error: ")) << message;
        }
    }
}

// ---------------------------------------------------------------------------
// The reader tests' crafted files, every one of them both ways

struct CraftedFile {
    std::string name;
    Bytes bytes;
    bool refusedByHeaders;
};

void PrintTo(const CraftedFile& crafted, std::ostream* out) { *out << crafted.name; }

std::vector<CraftedFile> craftedFiles() {
    std::vector<CraftedFile> files;
    for (const RefusalCase& refusal : refusalCases()) {
        if (refusal.fileExists) files.push_back({refusal.name, refusal.bytes, true});
    }
    for (const AcceptedCase& accepted : acceptedCases()) files.push_back({accepted.name, accepted.bytes, false});
    return files;
}

class CraftedFiles : public ::testing::TestWithParam<CraftedFile> {};

TEST_P(CraftedFiles, LoadFromMemoryAsFromTheFile) {
    const ScratchFile file("crafted", GetParam().bytes);
    expectMemoryLoadLikeFile(file.name());
}

TEST_P(CraftedFiles, GiveTheInfoLoadFindsInTheirHeaders) {
    const ScratchFile file("crafted", GetParam().bytes);
    const ExactBytes bytes(GetParam().bytes);
    expectInfoAgreesWithLoad(file.name(), bytes.span(), GetParam().refusedByHeaders);
}

INSTANTIATE_TEST_SUITE_P(MemoryForms, CraftedFiles, ::testing::ValuesIn(craftedFiles()),
                         [](const ::testing::TestParamInfo<CraftedFile>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Small files cut at every length

// A 5 x 3 picture saved at depth, its rows padded at every depth but 32; the
// indexed depths carry a table entry of their own.
Bytes savedPicture(int depth) {
    BMP picture;
    EXPECT_TRUE(picture.changeBitDepth(depth));
    EXPECT_TRUE(picture.resize(5, 3));
    paintNoise(picture);
    if (depth <= 8) {
        EXPECT_TRUE(picture.setTableColor(1, rgb(1, 2, 3, 7)));
    }
    const ScratchFile file("picture");
    EXPECT_TRUE(picture.save(file.name()));
    return readFileBytes(file.name());
}

struct CutFile {
    std::string name;
    std::function<Bytes()> make;
};

void PrintTo(const CutFile& cut, std::ostream* out) { *out << cut.name; }

class CutFiles : public ::testing::TestWithParam<CutFile> {};

// check(path, bytes) for the file cut to every length, from whole to empty,
// with the same bytes in a block of that length; up to the first failure.
void forEveryCut(const Bytes& whole,
                 const std::function<void(const std::string&, std::span<const std::uint8_t>)>& check) {
    const ScratchFile file("cut", whole);
    for (std::size_t length = whole.size() + 1; length-- > 0 && !::testing::Test::HasFailure();) {
        SCOPED_TRACE("cut to " + std::to_string(length) + " of " + std::to_string(whole.size()) + " bytes");
        std::filesystem::resize_file(file.name(), length);
        const ExactBytes bytes(std::span<const std::uint8_t>(whole).first(length));
        check(file.name(), bytes.span());
    }
}

TEST_P(CutFiles, LoadFromMemoryAsFromTheFileAtEveryLength) {
    const Bytes whole = GetParam().make();
    forEveryCut(whole, [&](const std::string& path, std::span<const std::uint8_t> bytes) {
        const LoadRecord fromFile = loadFile(path);
        if (bytes.size() == whole.size()) {
            EXPECT_TRUE(fromFile.result) << "the whole file loads";
        }
        expectSameLoad(loadMemory(bytes, path), fromFile);
    });
}

TEST_P(CutFiles, GiveTheInfoLoadFindsAtEveryLength) {
    forEveryCut(GetParam().make(), [](const std::string& path, std::span<const std::uint8_t> bytes) {
        expectInfoAgreesWithLoad(path, bytes, bytes.size() < headersLength);
    });
}

// Between them: the headers, a colour table at each indexed depth, the masks,
// a longer info header's tail, extra data before the rows, and padded rows.
INSTANTIATE_TEST_SUITE_P(
    MemoryForms, CutFiles,
    ::testing::Values(CutFile{"SavedAtDepth1", [] { return savedPicture(1); }},
                      CutFile{"SavedAtDepth4", [] { return savedPicture(4); }},
                      CutFile{"SavedAtDepth8", [] { return savedPicture(8); }},
                      CutFile{"SavedAtDepth16", [] { return savedPicture(16); }},
                      CutFile{"SavedAtDepth24", [] { return savedPicture(24); }},
                      CutFile{"SavedAtDepth32", [] { return savedPicture(32); }},
                      CutFile{"OneBitInfoHeader108WithExtraData", [] { return longInfoHeader(1, 108, 2, 6, {0x40}); }},
                      CutFile{"SixteenBitMasksWithExtraData", [] { return sixteenBitMasks(70, 4); }},
                      CutFile{"TrueColorWithExtraData", [] { return trueColor(58, 40, 4); }}),
    [](const ::testing::TestParamInfo<CutFile>& info) { return info.param.name; });

// Bytes given no name are called memoryName in what the library reports.
TEST(MemoryForms, BytesWithoutANameAreCalledMemoryName) {
    const Bytes contents = unsupportedCompression();
    const ScratchFile file("named", contents);
    const std::vector<std::string> fileMessages = loadFile(file.name()).messages;
    ASSERT_FALSE(fileMessages.empty());
    const std::vector<std::string> expected = renamed(fileMessages, file.name(), vellumar::memoryName);

    const ExactBytes bytes(contents);
    BMP image;
    {
        const MessageLog log;
        EXPECT_FALSE(image.load(bytes.span()));
        EXPECT_EQ(log.messages(), expected);
    }
    const MessageLog log;
    EXPECT_FALSE(vellumar::readBmpInfo(bytes.span()).has_value());
    EXPECT_EQ(log.messages(), expected);
}

// ---------------------------------------------------------------------------
// readBmpInfo

TEST(ReadBmpInfo, RefusesAMissingFileWithLoadsMessage) {
    const ScratchFile absent("absent");
    const std::vector<std::string> loadMessages = loadFile(absent.name()).messages;
    ASSERT_FALSE(loadMessages.empty());
    const MessageLog log;
    EXPECT_FALSE(vellumar::readBmpInfo(absent.name()).has_value());
    EXPECT_EQ(log.messages(), loadMessages);
}

TEST(ReadBmpInfo, TakesNoMemoryForThePicture) {
    // 16000 x 16000 pixels at 24 bits, a gigabyte once loaded, and only the
    // 63 rows after the headers that a file must hold not to be refused as
    // far too short (a 256th of them).
    const Bytes headers = fileHeaders(24, 16000, 16000, 54).start().repeat(0, 63 * 48000).bytes;
    const ScratchFile file("huge", headers);
    const ExactBytes bytes(headers);
    for (const auto& [form, readInfo] : infoForms(file.name(), bytes.span())) {
        SCOPED_TRACE(form);
        const MessageLog log;
        std::optional<BmpInfo> info;
        resetLargestAllocation();
        {
            // Memory asked for the picture is refused at once rather than taken.
            const AllocationLimit limit(oneMebibyte);
            info = readInfo();
        }
        EXPECT_LT(largestAllocation(), oneMebibyte);
        ASSERT_TRUE(info.has_value()) << ::testing::PrintToString(log.messages());
        EXPECT_EQ(info->width, 16000);
        EXPECT_EQ(info->height, 16000);
        EXPECT_EQ(info->bitDepth, 24);
        EXPECT_EQ(log.messages(), std::vector<std::string>{});
    }
}

// ---------------------------------------------------------------------------
// save into memory

class SaveToMemory : public ::testing::TestWithParam<int> {};

TEST_P(SaveToMemory, GivesTheBytesOfTheFile) {
    const int depth = GetParam();
    BMP picture;
    ASSERT_TRUE(picture.changeBitDepth(depth));
    ASSERT_TRUE(picture.resize(7, 37));  // rows go out two at a time, and the last alone
    paintNoise(picture);
    if (depth <= 8) {
        ASSERT_TRUE(picture.setTableColor(1, rgb(1, 2, 3, 7)));
    }

    const ScratchFile file("saved");
    Bytes bytes = {'o', 'l', 'd'};  // replaced, not added to
    const MessageLog log;
    ASSERT_TRUE(picture.save(file.name()));
    EXPECT_TRUE(picture.save(bytes, file.name()));
    const Bytes onDisk = readFileBytes(file.name());
    ASSERT_EQ(bytes.size(), onDisk.size());
    const auto differs = std::mismatch(bytes.begin(), bytes.end(), onDisk.begin()).first;
    EXPECT_TRUE(differs == bytes.end()) << "the bytes differ from offset " << (differs - bytes.begin());
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(MemoryForms, SaveToMemory, ::testing::Values(1, 4, 8, 16, 24, 32),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Depth" + std::to_string(info.param);
                         });

TEST(SaveToMemory, ARefusedSaveLeavesTheBytesAndReportsAsTheFileForm) {
    // The cheapest picture too large for the format: one row of 2^26 pixels at 32 bits is 2^31 bits long.
    BMP image;
    ASSERT_TRUE(image.changeBitDepth(32));
    ASSERT_TRUE(image.resize(67108864, 1));
    const ScratchFile file("refused");
    std::vector<std::string> fileMessages;
    {
        const MessageLog log;
        EXPECT_FALSE(image.save(file.name()));
        fileMessages = log.messages();
    }
    ASSERT_FALSE(fileMessages.empty());

    const Bytes kept = {'k', 'e', 'e', 'p'};
    Bytes bytes = kept;
    {
        const MessageLog log;
        EXPECT_FALSE(image.save(bytes, file.name()));
        EXPECT_EQ(log.messages(), fileMessages);
        EXPECT_EQ(bytes, kept);
    }
    const MessageLog log;
    EXPECT_FALSE(image.save(bytes));
    EXPECT_EQ(log.messages(), renamed(fileMessages, file.name(), vellumar::memoryName));
    EXPECT_EQ(bytes, kept);
}

// ---------------------------------------------------------------------------
// The message handler

std::string label(vellumar::Severity severity) {
    return severity == vellumar::Severity::Error ? "Vellumar Error:" : "Vellumar Warning:";
}

TEST(MessageHandler, GetsEveryMessageOnceAndWholeAsTheConsoleShowsIt) {
    struct Reporting {
        const char* name;
        std::function<void()> run;
        std::size_t messages;
    };
    const ExactBytes unsupported(unsupportedCompression());
    const ExactBytes pastTheEnd(infoHeaderPastTheEnd());  // a table it cannot hold, then its data ends
    BMP image;
    const Reporting reportings[] = {
        {"a three-line error", [&] { EXPECT_FALSE(image.load(unsupported.span(), "unsupported.bmp")); }, 1},
        {"a three-line warning and an error",
         [&] { EXPECT_FALSE(image.load(pastTheEnd.span(), "past-the-end.bmp")); }, 2},
        {"a two-line warning outside a load", [&] { image.pixelAt(-1, 0); }, 1},
    };
    ASSERT_FALSE(vellumar::messageHandler) << "none is set as the program starts";
    for (const Reporting& reporting : reportings) {
        SCOPED_TRACE(reporting.name);
        const std::string console = captureStdout(reporting.run);
        std::vector<std::string> texts;
        std::string rebuilt;  // from the severity and the bare lines
        const HandlerSetting handler([&](const vellumar::Message& message) {
            texts.push_back(message.text());
            rebuilt += libraryMessage(label(message.severity),
                                      std::vector<std::string>(message.lines.begin(), message.lines.end()));
        });
        EXPECT_EQ(captureStdout(reporting.run), "");
        EXPECT_EQ(texts.size(), reporting.messages);
        EXPECT_EQ(joined(texts), console);
        EXPECT_EQ(rebuilt, console);
    }
}

TEST(MessageHandler, IsSilencedWithTheWarningsAndClearingItRestoresPrinting) {
    const ExactBytes unsupported(unsupportedCompression());
    BMP image;
    const auto load = [&] { EXPECT_FALSE(image.load(unsupported.span(), "unsupported.bmp")); };
    const std::string console = captureStdout(load);
    ASSERT_NE(console, "");

    int calls = 0;
    const HandlerSetting handler([&](const vellumar::Message&) { ++calls; });
    {
        const WarningsSetting quiet(false);
        EXPECT_EQ(captureStdout(load), "");
        EXPECT_EQ(calls, 0);
    }
    EXPECT_EQ(captureStdout(load), "");
    EXPECT_EQ(calls, 1);

    vellumar::messageHandler = nullptr;
    EXPECT_EQ(captureStdout(load), console);
    EXPECT_EQ(calls, 1);
}

}  // namespace
