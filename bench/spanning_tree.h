// The exact Euclidean minimum spanning tree of dots on the pixel grid: the
// lower bound the benchmarks set a closed path through the dots beside.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <vector>

#include "dot.h"

namespace quorvel::bench {

using quorvel::Dot;

class DisjointSets {
public:
    explicit DisjointSets(std::size_t count) : parent(count) { std::iota(parent.begin(), parent.end(), std::size_t{0}); }
    std::size_t root(std::size_t item) {
        while (parent[item] != item) item = parent[item] = parent[parent[item]];
        return item;
    }
    bool join(std::size_t a, std::size_t b) {
        a = root(a);
        b = root(b);
        if (a == b) return false;
        parent[a] = b;
        return true;
    }

private:
    std::vector<std::size_t> parent;
};

// The exact Euclidean minimum spanning tree of dots on the pixel grid, by
// Kruskal's rule over the pixel offsets in order of length. Links to the 8
// neighbours come first, among all dots; after them only dots with a
// neighbour pixel that is no dot can end a shortest link between two parts
// (from any other dot a step towards the far dot gets nearer), so only those
// are tried at the longer offsets.
inline double spanningTreeLength(const std::vector<Dot>& dots) {
    if (dots.size() < 2) return 0;
    int minX = dots[0].x, maxX = minX, minY = dots[0].y, maxY = minY;
    for (const Dot dot : dots) {
        minX = std::min(minX, dot.x);
        maxX = std::max(maxX, dot.x);
        minY = std::min(minY, dot.y);
        maxY = std::max(maxY, dot.y);
    }
    const int width = maxX - minX + 1;
    const int height = maxY - minY + 1;
    constexpr std::size_t empty = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> at(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), empty);
    const auto dotAt = [&](int x, int y) {
        x -= minX;
        y -= minY;
        if (x < 0 || y < 0 || x >= width || y >= height) return empty;
        return at[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    };
    for (std::size_t i = 0; i < dots.size(); ++i) {
        at[static_cast<std::size_t>(dots[i].y - minY) * static_cast<std::size_t>(width) +
           static_cast<std::size_t>(dots[i].x - minX)] = i;
    }

    DisjointSets parts(dots.size());
    std::size_t partCount = dots.size();
    double length = 0;
    const auto tryOffset = [&](const std::vector<std::size_t>& from, int dx, int dy, double linkLength) {
        for (const std::size_t i : from) {
            const std::size_t j = dotAt(dots[i].x + dx, dots[i].y + dy);
            if (j != empty && parts.join(i, j)) {
                length += linkLength;
                --partCount;
            }
        }
    };

    std::vector<std::size_t> all(dots.size());
    std::iota(all.begin(), all.end(), std::size_t{0});
    tryOffset(all, 1, 0, 1);
    tryOffset(all, 0, 1, 1);
    tryOffset(all, 1, 1, std::sqrt(2.0));
    tryOffset(all, 1, -1, std::sqrt(2.0));

    std::vector<std::size_t> rim;
    for (std::size_t i = 0; i < dots.size(); ++i) {
        bool inner = true;
        for (int dy = -1; dy <= 1 && inner; ++dy) {
            for (int dx = -1; dx <= 1 && inner; ++dx) inner = dotAt(dots[i].x + dx, dots[i].y + dy) != empty;
        }
        if (!inner) rim.push_back(i);
    }
    const std::int64_t longest = static_cast<std::int64_t>(width) * width + static_cast<std::int64_t>(height) * height;
    for (std::int64_t squared = 3; partCount > 1 && squared <= longest; ++squared) {
        // The offsets of this length, one of each opposite pair.
        for (std::int64_t dx = 0; dx * dx <= squared && partCount > 1; ++dx) {
            const auto dy = static_cast<std::int64_t>(std::llround(std::sqrt(static_cast<double>(squared - dx * dx))));
            if (dx * dx + dy * dy != squared) continue;
            const double linkLength = std::sqrt(static_cast<double>(squared));
            if (dy > 0) tryOffset(rim, static_cast<int>(dx), static_cast<int>(dy), linkLength);
            if (dx > 0) tryOffset(rim, static_cast<int>(dx), static_cast<int>(-dy), linkLength);
        }
    }
    return length;
}

}  // namespace quorvel::bench
