// The file and memory forms of load side by side: what each load leaves, its
// messages caught through messageHandler, and bytes held in a heap block of
// exactly their length, so that the sanitizer build sees a read past the end.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <vellumar/bmp.h>
#include "bytes.h"
#include "reader_support.h"
#include "test_support.h"

namespace quorvel::testing {

// A copy of bytes in a heap block of their length and no more. Taken from
// malloc, whose empty blocks the sanitizer guards too.
class ExactBytes {
public:
    explicit ExactBytes(std::span<const std::uint8_t> bytes)
        : block(static_cast<std::uint8_t*>(std::malloc(bytes.size()))), length(bytes.size()) {
        if (length > 0 && block == nullptr) throw std::bad_alloc();
        std::copy(bytes.begin(), bytes.end(), block.get());
    }

    std::span<const std::uint8_t> span() const { return {block.get(), length}; }

private:
    struct Free {
        void operator()(std::uint8_t* memory) const { std::free(memory); }
    };
    std::unique_ptr<std::uint8_t[], Free> block;
    std::size_t length;
};

// What one load into a new object left.
struct LoadRecord {
    bool result = false;
    std::vector<std::string> messages;
    Snapshot picture;
};

inline LoadRecord recordLoad(const std::function<bool(vellumar::BMP&)>& load) {
    vellumar::BMP image;
    const MessageLog log;
    const bool result = load(image);
    return LoadRecord{result, log.messages(), Snapshot(image)};
}

inline LoadRecord loadFile(const std::string& path) {
    return recordLoad([&](vellumar::BMP& image) { return image.load(path.c_str()); });
}

inline LoadRecord loadMemory(std::span<const std::uint8_t> bytes, const std::string& name) {
    return recordLoad([&](vellumar::BMP& image) { return image.load(bytes, name.c_str()); });
}

// Field by field, and the first differing pixel alone, so that a failure stays readable.
inline void expectSamePicture(const Snapshot& actual, const Snapshot& expected) {
    EXPECT_EQ(actual.width, expected.width);
    EXPECT_EQ(actual.height, expected.height);
    EXPECT_EQ(actual.bitDepth, expected.bitDepth);
    EXPECT_EQ(actual.xPelsPerMeter, expected.xPelsPerMeter);
    EXPECT_EQ(actual.yPelsPerMeter, expected.yPelsPerMeter);
    EXPECT_EQ(actual.table, expected.table);
    ASSERT_EQ(actual.pixels.size(), expected.pixels.size());
    const auto differs = std::mismatch(actual.pixels.begin(), actual.pixels.end(), expected.pixels.begin()).first;
    if (differs != actual.pixels.end()) {
        const auto at = static_cast<int>(differs - actual.pixels.begin());
        const int width = std::max(actual.width, 1);
        ADD_FAILURE() << "pixel " << at % width << ", " << at / width << " is "
                      << ::testing::PrintToString(*differs) << ", not "
                      << ::testing::PrintToString(expected.pixels[static_cast<std::size_t>(at)]);
    }
}

inline void expectSameLoad(const LoadRecord& actual, const LoadRecord& expected) {
    EXPECT_EQ(actual.result, expected.result);
    EXPECT_EQ(actual.messages, expected.messages);
    expectSamePicture(actual.picture, expected.picture);
}

// The file at path loaded, then its bytes loaded from memory under the same
// name: the two leave the same.
inline void expectMemoryLoadLikeFile(const std::string& path) {
    const LoadRecord fromFile = loadFile(path);
    const ExactBytes bytes(readFileBytes(path));
    expectSameLoad(loadMemory(bytes.span(), path), fromFile);
}

}  // namespace quorvel::testing
