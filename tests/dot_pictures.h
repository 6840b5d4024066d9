// Pictures for the dot order, beside the bundled sample: strokes of a pen
// three pixels wide, filled shapes, scattered single dots and an all-black
// picture. Plain C++ with no test framework, so that the benchmark uses the
// same pictures. Integer arithmetic only: the same pixels on every machine.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <vellumar/bmp.h>
#include "pictures.h"

namespace quorvel::testing {

inline constexpr vellumar::Pixel inkBlack{0, 0, 0, 0};

// A white side x side picture at 1 bit per pixel.
inline void blankPicture(vellumar::BMP& picture, int side = 256) {
    // A positive size and depth 1: neither is ever refused.
    static_cast<void>(picture.resize(side, side));
    static_cast<void>(picture.changeBitDepth(1));
}

inline void ink(vellumar::BMP& picture, int x, int y) {
    if (x >= 0 && y >= 0 && x < picture.getWidth() && y < picture.getHeight()) picture.pixelAt(x, y) = inkBlack;
}

// Twelve smooth strokes, each a quadratic curve between random points, drawn
// with a 3 x 3 pen.
inline void drawStrokes(vellumar::BMP& picture, std::uint32_t seed = 1) {
    blankPicture(picture);
    std::uint32_t draw = 0;
    const auto randomCoordinate = [&] { return static_cast<int>(mix(seed, draw++) % 216) + 20; };
    for (int stroke = 0; stroke < 12; ++stroke) {
        const int x0 = randomCoordinate(), y0 = randomCoordinate();
        const int x1 = randomCoordinate(), y1 = randomCoordinate();
        const int x2 = randomCoordinate(), y2 = randomCoordinate();
        constexpr int steps = 400;
        for (int step = 0; step <= steps; ++step) {
            const int t = step, u = steps - step;
            const int x = (u * u * x0 + 2 * u * t * x1 + t * t * x2) / (steps * steps);
            const int y = (u * u * y0 + 2 * u * t * y1 + t * t * y2) / (steps * steps);
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) ink(picture, x + dx, y + dy);
            }
        }
    }
}

// A filled disc, a filled rectangle and a filled triangle.
inline void drawShapes(vellumar::BMP& picture) {
    blankPicture(picture);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const bool disc = (x - 70) * (x - 70) + (y - 70) * (y - 70) <= 50 * 50;
            const bool rectangle = x >= 140 && x < 230 && y >= 30 && y < 110;
            const bool triangle = y >= 140 && y < 240 && std::abs(x - 128) <= (y - 140);
            if (disc || rectangle || triangle) ink(picture, x, y);
        }
    }
}

// count single dots at random places, like a field of stars.
inline void drawScatter(vellumar::BMP& picture, int count = 600, std::uint32_t seed = 7) {
    blankPicture(picture);
    for (int i = 0; i < count; ++i) {
        const std::uint32_t h = mix(seed, static_cast<std::uint32_t>(i));
        ink(picture, static_cast<int>(h % 256), static_cast<int>((h >> 8) % 256));
    }
}

inline void drawAllBlack(vellumar::BMP& picture) {
    blankPicture(picture);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) picture.pixelAt(x, y) = inkBlack;
    }
}

}  // namespace quorvel::testing
