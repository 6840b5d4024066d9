// Draws the bundled sample, examples/logo.bmp: a 256 x 256 black-and-white
// picture of a ring with a pulse trace across it and the word "quorvel" below.
// Thin strokes on purpose: every dark pixel is one dot of the trace, and the
// fewer dots a frame walks through, the brighter each one shows.
//
//     quorvel_make_sample examples/logo.bmp
//
// Integer arithmetic only, so the file comes out the same on every machine.
#include <array>
#include <cstdlib>
#include <iostream>
#include <utility>

#include <vellumar/bmp.h>

namespace {

using vellumar::BMP;
using vellumar::Pixel;

constexpr int side = 256;
constexpr Pixel black{0, 0, 0, 0};

void plot(BMP& picture, int x, int y) {
    if (x >= 0 && x < side && y >= 0 && y < side) picture.pixelAt(x, y) = black;
}

// A circle one pixel wide: the points whose squared distance from the centre
// lies within radius of radius squared.
void drawRing(BMP& picture, int centreX, int centreY, int radius) {
    for (int y = centreY - radius - 1; y <= centreY + radius + 1; ++y) {
        for (int x = centreX - radius - 1; x <= centreX + radius + 1; ++x) {
            const int dx = x - centreX;
            const int dy = y - centreY;
            if (std::abs(dx * dx + dy * dy - radius * radius) <= radius) plot(picture, x, y);
        }
    }
}

void drawLine(BMP& picture, int x0, int y0, int x1, int y1) {
    const int dx = std::abs(x1 - x0);
    const int dy = -std::abs(y1 - y0);
    const int stepX = x0 < x1 ? 1 : -1;
    const int stepY = y0 < y1 ? 1 : -1;
    int error = dx + dy;
    for (;;) {
        plot(picture, x0, y0);
        if (x0 == x1 && y0 == y1) return;
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x0 += stepX;
        }
        if (twice <= dx) {
            error += dx;
            y0 += stepY;
        }
    }
}

// A heartbeat-like pulse inside the ring: flat, a spike up and down, flat.
void drawPulse(BMP& picture) {
    constexpr std::array<std::pair<int, int>, 8> corners{
        {{56, 100}, {100, 100}, {112, 70}, {124, 140}, {136, 40}, {148, 118}, {158, 100}, {200, 100}}};
    for (std::size_t i = 1; i < corners.size(); ++i) {
        drawLine(picture, corners[i - 1].first, corners[i - 1].second, corners[i].first, corners[i].second);
    }
}

// Lower-case letters on a 5 x 9 grid: rows 0-1 rise above the x-height, rows
// 7-8 hang below the baseline.
using Glyph = std::array<const char*, 9>;
constexpr Glyph glyphQ{".....", ".....", ".####", "#...#", "#...#", "#...#", ".####", "....#", "....#"};
constexpr Glyph glyphU{".....", ".....", "#...#", "#...#", "#...#", "#..##", ".##.#", ".....", "....."};
constexpr Glyph glyphO{".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###.", ".....", "....."};
constexpr Glyph glyphR{".....", ".....", "#.##.", "##..#", "#....", "#....", "#....", ".....", "....."};
constexpr Glyph glyphV{".....", ".....", "#...#", "#...#", "#...#", ".#.#.", "..#..", ".....", "....."};
constexpr Glyph glyphE{".....", ".....", ".###.", "#...#", "#####", "#....", ".###.", ".....", "....."};
constexpr Glyph glyphL{".##..", "..#..", "..#..", "..#..", "..#..", "..#..", ".###.", ".....", "....."};

// Each cell of a glyph becomes a 3 x 3 block on a 4-pixel pitch: a dot-matrix look.
constexpr int cellPitch = 4;
constexpr int cellSize = 3;

void drawGlyph(BMP& picture, const Glyph& glyph, int left, int top) {
    for (int row = 0; row < 9; ++row) {
        for (int column = 0; column < 5; ++column) {
            if (glyph[row][column] != '#') continue;
            for (int dy = 0; dy < cellSize; ++dy) {
                for (int dx = 0; dx < cellSize; ++dx) {
                    plot(picture, left + column * cellPitch + dx, top + row * cellPitch + dy);
                }
            }
        }
    }
}

void drawWord(BMP& picture) {
    constexpr std::array<const Glyph*, 7> word{&glyphQ, &glyphU, &glyphO, &glyphR, &glyphV, &glyphE, &glyphL};
    constexpr int advance = 6 * cellPitch;  // five cells and a gap
    constexpr int wordWidth = static_cast<int>(word.size()) * advance - cellPitch;
    int left = (side - wordWidth) / 2;
    for (const Glyph* glyph : word) {
        drawGlyph(picture, *glyph, left, 204);
        left += advance;
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::cerr << "usage: quorvel_make_sample output.bmp" << std::endl;
        return 2;
    }
    BMP picture;
    if (!picture.resize(side, side) || !picture.changeBitDepth(1)) return 1;
    drawRing(picture, 128, 96, 84);
    drawPulse(picture);
    drawWord(picture);
    return picture.save(argv[1]) ? 0 : 1;
}
