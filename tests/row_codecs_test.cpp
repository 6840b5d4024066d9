// The row codecs that come in versions for wider instructions: on every path
// this processor runs, each gives what a plain reading of the row layout
// gives, at widths on both sides of the versions' groups of pixels, and
// touches nothing beyond its row. The reader and the writer pick the widest
// path, so the narrower ones are reached only from here.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pictures.h"
#include "row_codecs.h"
#include "test_support.h"
#include "vector_path.h"

namespace {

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

}  // namespace
