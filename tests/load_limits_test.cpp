// Limits a program sets on what load takes: per call or per object, from a
// file or from memory, refused before anything is allocated.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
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
// 16384 x 16384 pixels: 2^28, which the default limits take, in a grid of 1 GiB.
Bytes declaresAGibibyte(std::int32_t height = 16384) {
    return fileHeaders(1, 16384, height, 62).start().entry(0, 0, 0).entry(255, 255, 255).bytes;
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

    // readBmpInfo refuses it alike under the same limits, and gives its size under the default ones.
    const MessageLog log;
    MessageCode refusal = MessageCode::None;
    EXPECT_FALSE(vellumar::readBmpInfo(bytes.span(), refusal, megapixel).has_value());
    EXPECT_EQ(refusal, MessageCode::OverLimit);
    const std::optional<vellumar::BmpInfo> info = vellumar::readBmpInfo(bytes.span(), refusal);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->width, 16384);
    EXPECT_EQ(refusal, MessageCode::None);
}

// One pixel more than the default limits: refused as too large, as always,
// and without an allocation. Raised limits let the load ask for the grid,
// which the probe then refuses.
TEST(LoadLimits, TheDefaultLimitsAreTheOldCapAndCanBeRaised) {
    const ExactBytes bytes(declaresAGibibyte(16385));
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
