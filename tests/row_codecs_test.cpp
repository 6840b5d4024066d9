// The row codecs that come in versions for wider instructions: on every path
// this processor runs, each gives what a plain reading of the row layout
// gives, at widths on both sides of the versions' groups of pixels, and
// touches nothing beyond its row. The reader and the writer pick the widest
// path, so the narrower ones are reached only from here.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "color_choice.h"
#include "pictures.h"
#include "row_codecs.h"
#include "test_support.h"
#include "vector_path.h"

namespace {

using vellumar::BMP;
using vellumar::Pixel;
using vellumar::detail::VectorPath;
using namespace quorvel::testing;

std::vector<VectorPath> pathsHere() {
    std::vector<VectorPath> paths;
    for (VectorPath path : {VectorPath::Plain, VectorPath::Ssse3, VectorPath::Avx2}) {
        if (path <= vellumar::detail::availableVectorPath()) paths.push_back(path);
    }
    return paths;
}

std::string nameOf(VectorPath path) {
    switch (path) {
        case VectorPath::Plain: return "plain";
        case VectorPath::Ssse3: return "SSSE3";
        case VectorPath::Avx2: return "AVX2";
    }
    return "?";
}

// Every width up to three groups of eight past the smallest, and a long row.
std::vector<int> widths() {
    std::vector<int> all;
    for (int width = 1; width <= 40; ++width) all.push_back(width);
    all.push_back(4099);
    return all;
}

constexpr std::uint8_t guardByte = 0xA5;
constexpr Pixel guardPixel{1, 2, 3, 4};

TEST(VectorPaths, TwentyFourBitRowsAreBlueGreenRedOnEveryPath) {
    for (VectorPath path : pathsHere()) {
        for (int width : widths()) {
            SCOPED_TRACE(nameOf(path) + ", width " + std::to_string(width));
            const auto size = static_cast<std::size_t>(width);
            std::vector<Pixel> pixels(size);
            for (std::size_t x = 0; x < size; ++x) pixels[x] = noisePixel(static_cast<std::uint32_t>(x), 24);

            std::vector<std::uint8_t> bytes(3 * size + 16, guardByte);
            vellumar::detail::encodeRow24(pixels.data(), width, bytes.data(), path);
            for (std::size_t x = 0; x < size; ++x) {
                ASSERT_EQ(bytes[3 * x], pixels[x].blue) << "pixel " << x;
                ASSERT_EQ(bytes[3 * x + 1], pixels[x].green) << "pixel " << x;
                ASSERT_EQ(bytes[3 * x + 2], pixels[x].red) << "pixel " << x;
            }
            for (std::size_t at = 3 * size; at < bytes.size(); ++at) ASSERT_EQ(bytes[at], guardByte) << "byte " << at;

            // Read from a block of exactly the row's bytes, so that the
            // sanitizer build sees any read past them.
            std::vector<std::uint8_t> row(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(3 * size));
            std::vector<Pixel> decoded(size + 4, guardPixel);
            vellumar::detail::decodeRow24(row.data(), width, vellumar::detail::Alpha24::Cleared, decoded.data(), path);
            for (std::size_t x = 0; x < size; ++x) {
                Pixel expected = pixels[x];
                expected.alpha = 0;
                ASSERT_EQ(decoded[x], expected) << "pixel " << x;
            }
            for (std::size_t x = size; x < decoded.size(); ++x) ASSERT_EQ(decoded[x], guardPixel) << "pixel " << x;
        }
    }
}

TEST(VectorPaths, OneBitRowsTakeTheNearerOfTwoEntriesOnEveryPath) {
    // Pairs of entries, and pixels among them: noise, each entry exactly, and
    // colours as far from one entry as from the other.
    const std::pair<Pixel, Pixel> tables[] = {
        {black, white}, {white, black}, {rgb(9, 9, 9, 1), rgb(9, 9, 9, 2)}, {rgb(10, 10, 10), rgb(10, 10, 12)},
        {rgb(250, 3, 128), rgb(4, 252, 130)}, {rgb(0, 0, 0), rgb(255, 0, 0)},
    };
    for (const auto& [entry0, entry1] : tables) {
        BMP picture;
        ASSERT_TRUE(picture.changeBitDepth(1));
        ASSERT_TRUE(picture.setTableColor(0, entry0));
        ASSERT_TRUE(picture.setTableColor(1, entry1));
        const vellumar::detail::TwoEntryChoice choice(entry0, entry1);
        const Pixel halfway = rgb(static_cast<std::uint8_t>((entry0.red + entry1.red) / 2),
                                  static_cast<std::uint8_t>((entry0.green + entry1.green) / 2),
                                  static_cast<std::uint8_t>((entry0.blue + entry1.blue) / 2));
        for (VectorPath path : pathsHere()) {
            for (int width : widths()) {
                SCOPED_TRACE(nameOf(path) + ", width " + std::to_string(width) + ", entries " +
                             testing::PrintToString(entry0) + " and " + testing::PrintToString(entry1));
                const auto size = static_cast<std::size_t>(width);
                std::vector<Pixel> pixels(size);
                for (std::size_t x = 0; x < size; ++x) {
                    const std::uint32_t h = mix(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(width));
                    pixels[x] = h % 4 == 0   ? entry0
                                : h % 4 == 1 ? entry1
                                : h % 4 == 2 ? halfway
                                             : noisePixel(static_cast<std::uint32_t>(x), 1);
                }
                const std::size_t length = (size + 7) / 8;
                std::vector<std::uint8_t> bytes(length + 8, guardByte);
                vellumar::detail::encodeRow1(pixels.data(), width, choice, bytes.data(), path);
                for (std::size_t x = 0; x < size; ++x) {
                    const int bit = (bytes[x / 8] >> (7 - x % 8)) & 1;
                    ASSERT_EQ(bit, nearestIndexByRule(picture, pixels[x]))
                        << "pixel " << x << ": " << testing::PrintToString(pixels[x]);
                }
                if (size % 8 != 0) {
                    ASSERT_EQ(bytes[length - 1] & (0xFF >> (size % 8)), 0) << "the unused low bits";
                }
                for (std::size_t at = length; at < bytes.size(); ++at) ASSERT_EQ(bytes[at], guardByte) << "byte " << at;
            }
        }
    }
}

TEST(VectorPaths, EightBitIndicesFollowTheNearestRuleOnEveryPath) {
    // The standard table and one with twins; pixels of its colours, met
    // again and again, among colours it lacks.
    BMP picture;
    ASSERT_TRUE(picture.changeBitDepth(8));
    for (int twin : {17, 18, 200}) ASSERT_TRUE(picture.setTableColor(twin, rgb(0, 128, 0, 5)));
    for (VectorPath path : pathsHere()) {
        vellumar::detail::NearestIndexCache cache(picture);
        for (int width : widths()) {
            SCOPED_TRACE(nameOf(path) + ", width " + std::to_string(width));
            const auto size = static_cast<std::size_t>(width);
            std::vector<Pixel> pixels(size);
            for (std::size_t x = 0; x < size; ++x) {
                const std::uint32_t h = mix(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(width));
                pixels[x] = h % 8 != 0 ? picture.tableColor(static_cast<int>(h >> 8 & 255))
                                       : noisePixel(static_cast<std::uint32_t>(x), 8);
                pixels[x].alpha = static_cast<std::uint8_t>(h >> 16);
            }
            std::vector<std::uint8_t> indices(size + 8, guardByte);
            cache.indicesOf(pixels.data(), width, indices.data(), path);
            for (std::size_t x = 0; x < size; ++x) {
                ASSERT_EQ(indices[x], nearestIndexByRule(picture, pixels[x]))
                    << "pixel " << x << ": " << testing::PrintToString(pixels[x]);
            }
            for (std::size_t at = size; at < indices.size(); ++at) ASSERT_EQ(indices[at], guardByte) << "byte " << at;
        }
    }
}

}  // namespace
