// Dots as a grid of bytes over their bounding box, with a border of one empty
// pixel all round, so that every dot has eight neighbours to look at.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "dot.h"

namespace quorvel::audio {

class DotGrid {
public:
    explicit DotGrid(std::span<const Dot> dots) {
        if (dots.empty()) return;
        int minX = dots[0].x, maxX = minX, minY = dots[0].y, maxY = minY;
        for (const Dot dot : dots) {
            minX = std::min(minX, dot.x);
            maxX = std::max(maxX, dot.x);
            minY = std::min(minY, dot.y);
            maxY = std::max(maxY, dot.y);
        }
        originX = minX - 1;
        originY = minY - 1;
        stride = static_cast<std::size_t>(maxX - minX) + 3;
        cells.assign(stride * (static_cast<std::size_t>(maxY - minY) + 3), 0);
        for (const Dot dot : dots) cells[at(dot)] = 1;
    }

    std::size_t at(Dot dot) const {
        return static_cast<std::size_t>(dot.y - originY) * stride + static_cast<std::size_t>(dot.x - originX);
    }
    Dot dotAt(std::size_t cell) const {
        return {static_cast<std::int32_t>(cell % stride) + originX, static_cast<std::int32_t>(cell / stride) + originY};
    }
    bool has(std::size_t cell) const { return cells[cell] != 0; }
    void clear(std::size_t cell) { cells[cell] = 0; }
    void set(std::size_t cell) { cells[cell] = 1; }

    // The eight neighbours of a cell, clockwise from the east: E, SE, S, SW,
    // W, NW, N, NE (y grows downwards). Direction d + 4 (mod 8) is opposite d.
    std::array<std::size_t, 8> neighbours(std::size_t cell) const {
        return {cell + 1, cell + stride + 1, cell + stride, cell + stride - 1,
                cell - 1, cell - stride - 1, cell - stride, cell - stride + 1};
    }

private:
    int originX = 0;
    int originY = 0;
    std::size_t stride = 0;
    std::vector<std::uint8_t> cells;
};

}  // namespace quorvel::audio
