// Pictures for the tests: a pixel pattern in which neighbours differ, and what
// a pixel must come back as once its picture has been saved and read again.
// Plain C++ with no test framework, so that the byte-order check and the fuzz
// target can use it too.
#pragma once

#include <cstdint>

#include <vellumar/bmp.h>

namespace quorvel::testing {

// A well-stirred value of two numbers: nearby arguments give unrelated results.
constexpr std::uint32_t mix(std::uint32_t x, std::uint32_t y) {
    std::uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    return h ^ (h >> 12);
}

// The four bytes of mix(x, y) as blue, green, red and alpha.
constexpr vellumar::Pixel noisePixel(std::uint32_t x, std::uint32_t y) {
    const std::uint32_t h = mix(x, y);
    return vellumar::Pixel{static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(h >> 8),
                           static_cast<std::uint8_t>(h >> 16), static_cast<std::uint8_t>(h >> 24)};
}

// Every pixel of the picture from noisePixel; pictures painted with different
// salts differ.
inline void paintNoise(vellumar::BMP& picture, std::uint32_t salt = 0) {
    for (int y = 0; y < picture.getHeight(); ++y) {
        const std::uint32_t saltedY = static_cast<std::uint32_t>(y) ^ salt << 16;
        for (int x = 0; x < picture.getWidth(); ++x) {
            picture.pixelAt(x, y) = noisePixel(static_cast<std::uint32_t>(x), saltedY);
        }
    }
}

// The index the nearest-colour rule gives, found by brute force: the lowest
// index among the table's entries at the smallest distance in red, green and
// blue.
inline int nearestIndexByRule(const vellumar::BMP& picture, const vellumar::Pixel& color) {
    int best = 0;
    int bestDistance = 1 << 30;
    for (int i = 0; i < picture.colorCount(); ++i) {
        const vellumar::Pixel entry = picture.tableColor(i);
        const int dr = entry.red - color.red, dg = entry.green - color.green, db = entry.blue - color.blue;
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

// What pixel, a pixel of picture, reads back as after picture is saved at its
// own depth: at 1, 4 and 8 bits the nearest entry of the picture's colour
// table, all four bytes of it; at 16 bits the top five bits of each channel
// and no alpha; at 24 bits the pixel without its alpha; at 32 bits all of it.
inline vellumar::Pixel afterRoundTrip(const vellumar::BMP& picture, vellumar::Pixel pixel) {
    switch (picture.getBitDepth()) {
        case 1:
        case 4:
        case 8:
            return picture.tableColor(picture.nearestTableIndex(pixel));
        case 16:
            return vellumar::Pixel{static_cast<std::uint8_t>(pixel.blue & 0xF8),
                                   static_cast<std::uint8_t>(pixel.green & 0xF8),
                                   static_cast<std::uint8_t>(pixel.red & 0xF8), 0};
        case 24:
            pixel.alpha = 0;
            return pixel;
        default:
            return pixel;
    }
}

}  // namespace quorvel::testing
