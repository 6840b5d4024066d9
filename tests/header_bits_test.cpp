// Every bit of the headers flipped in turn, in each crafted file and a few
// corpus files: load and readBmpInfo still agree, and nothing crashes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <vellumar/bmp.h>
#include "crafted_files.h"
#include "memory_forms.h"
#include "test_support.h"

#ifndef QUORVEL_BMPSUITE_DIR
#error "QUORVEL_BMPSUITE_DIR names the corpus folder"
#endif

namespace {

using vellumar::BMP;
using vellumar::MessageCode;
using namespace quorvel::testing;

struct Sample {
    std::string name;
    Bytes bytes;
};

// The crafted files of the reader tests, and corpus files of each depth where the corpus is.
std::vector<Sample> samples() {
    std::vector<Sample> all;
    for (const RefusalCase& refusal : refusalCases()) {
        if (refusal.fileExists) all.push_back({refusal.name, refusal.bytes});
    }
    for (const AcceptedCase& accepted : acceptedCases()) all.push_back({accepted.name, accepted.bytes});
    const std::filesystem::path good = std::filesystem::path(QUORVEL_BMPSUITE_DIR) / "g";
    for (const char* name : {"pal1", "pal4", "pal8", "pal8v5", "rgb16-565", "rgb24", "rgb32bf"}) {
        const std::filesystem::path file = good / (std::string(name) + ".bmp");
        if (std::filesystem::exists(file)) all.push_back({file.string(), readFileBytes(file)});
    }
    return all;
}

// One load and one readBmpInfo of the same bytes, under the same limits.
void expectAgreement(const Bytes& contents, const vellumar::LoadLimits& limits) {
    const ExactBytes bytes(contents);
    BMP image;
    std::vector<std::string> loadMessages;
    bool loaded = false;
    {
        const MessageLog log;
        loaded = image.load(bytes.span(), limits);
        loadMessages = log.messages();
    }
    const MessageCode loadError = image.getLoadError();
    ASSERT_EQ(loaded, loadError == MessageCode::None);

    const MessageLog log;
    MessageCode refusal = MessageCode::None;
    const std::optional<vellumar::BmpInfo> info = vellumar::readBmpInfo(bytes.span(), refusal, limits);
    if (!info) {
        ASSERT_FALSE(loaded);
        ASSERT_EQ(refusal, loadError);
        ASSERT_EQ(log.messages(), loadMessages);  // the refusal is load's one message
        return;
    }
    ASSERT_EQ(refusal, MessageCode::None);
    for (const std::string& message : log.messages()) ASSERT_FALSE(message.starts_with("Vellumar Error:")) << message;
    if (loadError == MessageCode::NoMemory) return;
    ASSERT_TRUE(loaded || loadError == MessageCode::PixelDataShort) << static_cast<int>(loadError);
    ASSERT_EQ(image.getWidth(), info->width);
    ASSERT_EQ(image.getHeight(), info->height);
    ASSERT_EQ(image.getBitDepth(), info->bitDepth);
}

TEST(HeaderBits, EveryFlippedBitLeavesLoadAndReadBmpInfoAgreeing) {
    // A flipped high bit of the width or height declares a huge picture; the
    // limit refuses it, as a program reading untrusted files would.
    vellumar::LoadLimits limits;
    limits.maxPixels = std::int64_t{1} << 16;
    for (const Sample& sample : samples()) {
        const std::size_t headerBytes = std::min<std::size_t>(sample.bytes.size(), 54);
        for (std::size_t bit = 0; bit < 8 * headerBytes; ++bit) {
            SCOPED_TRACE(sample.name + ", bit " + std::to_string(bit % 8) + " of byte " + std::to_string(bit / 8));
            Bytes flipped = sample.bytes;
            flipped[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
            expectAgreement(flipped, limits);
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
}

}  // namespace
