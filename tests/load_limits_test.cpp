// Limits a program sets on what load takes: per call or per object, from a
// file or from memory, refused before anything is allocated.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "allocation_probe.h"
#include <vellumar/bmp.h>
#include "bmp_builder.h"
#include "crafted_files.h"
#include "memory_forms.h"
#include "reader_support.h"
#include "test_support.h"

namespace {

using vellumar::BMP;
using vellumar::LoadLimits;
using vellumar::MessageCode;
using namespace quorvel::testing;

constexpr std::size_t oneMebibyte = std::size_t{1} << 20;

// 62 bytes, the headers and a two-entry table, declaring a 1-bit picture of
// 16384 x 16384 pixels: 2^28, which the default limits take, in a grid of 1 GiB;
// then rowsHeld of its rows of 2048 bytes.
Bytes declaresAGibibyte(std::int32_t height = 16384, int rowsHeld = 0) {
    return fileHeaders(1, 16384, height, 62).start().entry(0, 0, 0).entry(255, 255, 255).repeat(0, rowsHeld * 2048).bytes;
}

LoadLimits atMostPixels(std::int64_t pixels) {
    LoadLimits limits;
    limits.maxPixels = pixels;
    return limits;
}

TEST(LoadLimits, AFileOverTheLimitIsRefusedBeforeAnythingIsAllocated) {
    const Bytes contents = declaresAGibibyte();
    ASSERT_EQ(contents.size(), 62u);
    const ScratchFile file("limit", contents);
    const ExactBytes bytes(contents);
    const LoadLimits megapixel = atMostPixels(1 << 20);
    struct Form {
        const char* name;
        std::string shownAs;
        std::function<bool(BMP&)> load;
    };
    const Form forms[] = {
        {"a file, limits for the call", file.name(), [&](BMP& image) { return image.load(file.name(), megapixel); }},
        {"a file, limits of the object", file.name(),
         [&](BMP& image) {
             image.setLoadLimits(megapixel);
             return image.load(file.name());
         }},
        {"memory, limits for the call", "limit.bmp",
         [&](BMP& image) { return image.load(bytes.span(), megapixel, "limit.bmp"); }},
        {"memory, limits of the object", "limit.bmp",
         [&](BMP& image) {
             image.setLoadLimits(megapixel);
             return image.load(bytes.span(), "limit.bmp");
         }},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        BMP image;
        const MessageLog log;
        bool loaded = true;
        resetLargestAllocation();
        {
            // A load that asked for the grid would fail here at once, as too large.
            const AllocationLimit limit(oneMebibyte);
            loaded = form.load(image);
        }
        EXPECT_LT(largestAllocation(), oneMebibyte);
        EXPECT_FALSE(loaded);
        EXPECT_EQ(image.getLoadError(), MessageCode::OverLimit);
        EXPECT_EQ(log.messages(), std::vector<std::string>{errorMessage(
                                      {form.shownAs + " is over the size limit (16384 x 16384 pixels; the limit is "
                                                      "1048576 pixels)."})});
        expectResetState(image);
    }

    // readBmpInfo refuses it alike under the same limits, and gives its size
    // under the default ones once the file holds a 256th of its rows.
    const MessageLog log;
    MessageCode refusal = MessageCode::None;
    EXPECT_FALSE(vellumar::readBmpInfo(bytes.span(), refusal, megapixel).has_value());
    EXPECT_EQ(refusal, MessageCode::OverLimit);
    const ExactBytes held(declaresAGibibyte(16384, 64));
    const std::optional<vellumar::BmpInfo> info = vellumar::readBmpInfo(held.span(), refusal);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->width, 16384);
    EXPECT_EQ(refusal, MessageCode::None);
}

// One pixel more than the default limits: refused as too large, as always,
// and without an allocation. Raised limits let the load ask for the grid,
// which the probe then refuses.
TEST(LoadLimits, TheDefaultLimitsAreTheOldCapAndCanBeRaised) {
    // A 256th of its rows, so that it is not refused as far too short.
    const ExactBytes bytes(declaresAGibibyte(16385, 65));
    const AllocationLimit limit(oneMebibyte);
    const MessageLog log;
    BMP image;
    EXPECT_FALSE(image.load(bytes.span(), "cap.bmp"));
    EXPECT_EQ(image.getLoadError(), MessageCode::TooLarge);
    EXPECT_FALSE(image.load(bytes.span(), atMostPixels(std::int64_t{1} << 29), "cap.bmp"));
    EXPECT_EQ(image.getLoadError(), MessageCode::NoMemory);
    const std::string tooLarge = errorMessage({"cap.bmp is too large (16384 x 16385 pixels)."});
    EXPECT_EQ(log.messages(), (std::vector<std::string>{tooLarge, tooLarge}));
}

// A file that holds less than a 256th of the pixel data it declares for more
// than 2^22 pixels is refused before its grid is allocated, from a plain file
// and from memory; one cut later, a smaller picture however cut, and one read
// from a pipe, whose size is not known beforehand, are read as far as they go.
TEST(LoadLimits, AFileFarTooShortForItsPictureIsRefusedOneMerelyCutIsRead) {
    // 1 bit a pixel, rows of 256 bytes: 2049 rows need 524,544 bytes, a 256th of which is 2049.
    const auto cut = [](std::int32_t height, int bytesHeld) {
        return fileHeaders(1, 2048, height, 62).start().entry(0, 0, 0).entry(255, 255, 255).repeat(0, bytesHeld).bytes;
    };
    struct Case {
        const char* name;
        Bytes contents;
        MessageCode refusal;
    };
    const Case cases[] = {
        {"2048 x 2049, no rows", cut(2049, 0), MessageCode::PixelDataMissing},
        {"2048 x 2049, one byte short of a 256th", cut(2049, 2048), MessageCode::PixelDataMissing},
        {"2048 x 2049, a 256th", cut(2049, 2049), MessageCode::PixelDataShort},
        {"2048 x 2048 (2^22 pixels), no rows", cut(2048, 0), MessageCode::PixelDataShort},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScratchFile file("short", c.contents);
        const ExactBytes bytes(c.contents);
        for (const bool fromFile : {true, false}) {
            BMP image;
            const MessageLog log;
            resetLargestAllocation();
            const bool loaded = fromFile ? image.load(file.name()) : image.load(bytes.span(), "short.bmp");
            EXPECT_FALSE(loaded);
            EXPECT_EQ(image.getLoadError(), c.refusal);
            if (c.refusal == MessageCode::PixelDataMissing) {
                EXPECT_LT(largestAllocation(), oneMebibyte);
                const std::string held = c.contents.size() > 62 ? std::to_string(c.contents.size() - 62) : "0";
                const std::string name = fromFile ? file.name() : "short.bmp";
                EXPECT_EQ(log.messages(), std::vector<std::string>{errorMessage(
                                              {name + " holds only " + held + " of the 524544 bytes its 2048 x 2049 "
                                                      "pixels need."})});
                expectResetState(image);
                MessageCode refusal = MessageCode::None;
                const WarningsSetting quiet(false);
                EXPECT_FALSE(vellumar::readBmpInfo(bytes.span(), refusal).has_value());
                EXPECT_EQ(refusal, MessageCode::PixelDataMissing);
            } else {
                EXPECT_EQ(image.getHeight(), c.contents.size() > 62 ? 2049 : 2048);
            }
        }
    }

    // From a pipe the same bytes that a plain file is refused for are read.
    const ScratchDir dir("pipe");
    const std::filesystem::path pipe = dir / "short.bmp";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::thread writer([&] { EXPECT_TRUE(writeFileBytes(pipe, cut(2049, 0))); });
    BMP image;
    const WarningsSetting quiet(false);
    EXPECT_FALSE(image.load(pipe.c_str()));
    writer.join();
    EXPECT_EQ(image.getLoadError(), MessageCode::PixelDataShort);
    EXPECT_EQ(image.getHeight(), 2049);
}

// A 4 x 3 picture at each limit and one below it; the call's limits replace
// the object's, which here would refuse every picture.
TEST(LoadLimits, PicturesUpToTheLimitsLoad) {
    const ExactBytes bytes(fileHeaders(24, 4, 3, 54).start().repeat(0, 3 * 12).bytes);
    const auto limited = [](std::int64_t pixels, std::int32_t width, std::int32_t height) {
        LoadLimits limits;
        limits.maxPixels = pixels;
        limits.maxWidth = width;
        limits.maxHeight = height;
        return limits;
    };
    struct Case {
        LoadLimits limits;
        bool loads;
    };
    const Case cases[] = {
        {limited(12, 4, 3), true},   {limited(11, 4, 3), false}, {limited(12, 3, 3), false},
        {limited(12, 4, 2), false}, {limited(12, 100, 100), true},
    };
    const WarningsSetting quiet(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.limits.maxPixels << " pixels, " << c.limits.maxWidth << " x "
                                          << c.limits.maxHeight);
        BMP byObject;
        byObject.setLoadLimits(c.limits);
        EXPECT_EQ(byObject.load(bytes.span()), c.loads);
        BMP byCall;
        byCall.setLoadLimits(atMostPixels(0));
        EXPECT_EQ(byCall.load(bytes.span(), c.limits), c.loads);
        EXPECT_EQ(byCall.getLoadError(), c.loads ? MessageCode::None : MessageCode::OverLimit);
        EXPECT_EQ(byCall.getLoadLimits(), atMostPixels(0));
    }
}

}  // namespace
