/*
 * Thins dot shapes to one-pixel centre lines. shapesOf numbers each dot's 8-connected shape before
 * anything goes. thinToCentreLines then peels, half-iteration by half-iteration, the edge dots
 * that peels() allows, testing only cells that border an empty pixel. The grid is the shared
 * state: peels reads it, and each half clears its chosen cells afterwards. A shape that lost every
 * dot gets one back, and the survivors come out sorted by cell.
 */
#include "frame/thinning.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "frame/dot_grid.h"

namespace quorvel::audio {

namespace {

// Whether Zhang and Suen's rule takes a pixel off in the given half of an
// iteration: it has 2 to 6 neighbours, they form one run round it, and it
// lies on the south-east edge (first half) or the north-west edge (second).
bool peels(const DotGrid& grid, std::size_t cell, bool firstHalf) {
    const auto around = grid.neighbours(cell);
    // P2 to P9 of the rule: N, NE, E, SE, S, SW, W, NW.
    const bool p[8] = {grid.has(around[6]), grid.has(around[7]), grid.has(around[0]), grid.has(around[1]),
                       grid.has(around[2]), grid.has(around[3]), grid.has(around[4]), grid.has(around[5])};
    int count = 0;
    int runs = 0;
    for (int i = 0; i < 8; ++i) {
        count += p[i] ? 1 : 0;
        // This counts empty-to-filled steps going round, with the modulo closing P9 back to P2. A
        // dot with only N and S has count 2 but runs 2, so it stays, since taking it would cut the
        // line.
        if (!p[i] && p[(i + 1) % 8]) ++runs;
    }
    if (count < 2 || count > 6 || runs != 1) return false;
    // Each dot of a 2 x 2 block lacks one of N and S and one of E and W, so both first-half tests
    // pass and all four go in the same half.
    const bool north = p[0], east = p[2], south = p[4], west = p[6];
    return firstHalf ? !(north && east && south) && !(east && south && west)
                     : !(north && east && west) && !(north && south && west);
}

// Each dot's shape (8-connected), numbered from 0.
std::vector<std::uint32_t> shapesOf(std::span<const Dot> dots, const DotGrid& grid, std::uint32_t& count) {
    // The flood fill runs over the sorted cells, and indexOf's binary search turns a neighbour
    // cell back into its slot. Shape numbers follow the order of each shape's smallest cell.
    constexpr auto unseen = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::size_t> cells;
    cells.reserve(dots.size());
    for (const Dot dot : dots) cells.push_back(grid.at(dot));
    std::vector<std::size_t> byCell(cells);
    std::sort(byCell.begin(), byCell.end());
    const auto indexOf = [&](std::size_t cell) {
        return static_cast<std::size_t>(std::lower_bound(byCell.begin(), byCell.end(), cell) - byCell.begin());
    };
    std::vector<std::uint32_t> shapeOfSorted(byCell.size(), unseen);
    count = 0;
    std::vector<std::size_t> stack;
    for (std::size_t start = 0; start < byCell.size(); ++start) {
        if (shapeOfSorted[start] != unseen) continue;
        shapeOfSorted[start] = count;
        stack.push_back(start);
        while (!stack.empty()) {
            const std::size_t here = stack.back();
            stack.pop_back();
            for (const std::size_t next : grid.neighbours(byCell[here])) {
                if (!grid.has(next)) continue;
                const std::size_t i = indexOf(next);
                if (shapeOfSorted[i] != unseen) continue;
                shapeOfSorted[i] = count;
                stack.push_back(i);
            }
        }
        ++count;
    }
    std::vector<std::uint32_t> shapes;
    shapes.reserve(dots.size());
    for (const std::size_t cell : cells) shapes.push_back(shapeOfSorted[indexOf(cell)]);
    return shapes;
}

}  // namespace

std::vector<Dot> thinToCentreLines(std::span<const Dot> dots) {
    DotGrid grid(dots);
    std::uint32_t shapeCount = 0;
    // Shapes are numbered before thinning, while their dots still touch, so a shape peeled away
    // whole can still be found afterwards.
    const std::vector<std::uint32_t> shapes = shapesOf(dots, grid, shapeCount);

    // Only a dot beside an empty pixel can go, so each half looks at those:
    // the ones that stayed, and the neighbours of the ones that went.
    std::vector<std::size_t> edge;
    for (const Dot dot : dots) {
        const std::size_t cell = grid.at(dot);
        const auto around = grid.neighbours(cell);
        if (std::any_of(around.begin(), around.end(), [&](std::size_t next) { return !grid.has(next); })) {
            edge.push_back(cell);
        }
    }
    std::vector<std::size_t> peeled;
    // `changed` gathers both halves, so the loop ends only after a full iteration in which neither
    // half peeled a dot.
    for (bool changed = true; changed;) {
        changed = false;
        for (const bool firstHalf : {true, false}) {
            peeled.clear();
            for (const std::size_t cell : edge) {
                if (peels(grid, cell, firstHalf)) peeled.push_back(cell);
            }
            // Every choice of a half is made before any cell is cleared, so each test sees the
            // grid as the half began. Clearing one cell at a time would let a removal change the
            // next test and could cut a two-pixel-thick line.
            for (const std::size_t cell : peeled) grid.clear(cell);
            changed = changed || !peeled.empty();
            // Neighbours of a cleared cell now border an empty pixel and join the edge. Cleared
            // cells leave it, and sort and unique drop the repeats.
            for (const std::size_t cell : peeled) {
                for (const std::size_t next : grid.neighbours(cell)) {
                    if (grid.has(next)) edge.push_back(next);
                }
            }
            std::erase_if(edge, [&](std::size_t cell) { return !grid.has(cell); });
            std::sort(edge.begin(), edge.end());
            edge.erase(std::unique(edge.begin(), edge.end()), edge.end());
        }
    }
    std::vector<std::size_t> live;
    for (const Dot dot : dots) {
        if (grid.has(grid.at(dot))) live.push_back(grid.at(dot));
    }

    // A shape left without a dot gets back the one nearest its middle.
    std::vector<bool> kept(shapeCount, false);
    for (std::size_t i = 0; i < dots.size(); ++i) kept[shapes[i]] = kept[shapes[i]] || grid.has(grid.at(dots[i]));
    std::vector<double> sumX(shapeCount, 0), sumY(shapeCount, 0), size(shapeCount, 0);
    for (std::size_t i = 0; i < dots.size(); ++i) {
        sumX[shapes[i]] += dots[i].x;
        sumY[shapes[i]] += dots[i].y;
        size[shapes[i]] += 1;
    }
    std::vector<std::size_t> nearestMiddle(shapeCount, dots.size());
    std::vector<double> nearestAway(shapeCount, std::numeric_limits<double>::infinity());
    for (std::size_t i = 0; i < dots.size(); ++i) {
        const std::uint32_t shape = shapes[i];
        if (kept[shape]) continue;
        const double dx = dots[i].x - sumX[shape] / size[shape];
        const double dy = dots[i].y - sumY[shape] / size[shape];
        // Strict < keeps the first dot in input order on a tie. In a 2 x 2 block all four dots lie
        // at squared distance 0.5 from the mean (0.5, 0.5).
        if (dx * dx + dy * dy < nearestAway[shape]) {
            nearestAway[shape] = dx * dx + dy * dy;
            nearestMiddle[shape] = i;
        }
    }
    for (std::uint32_t shape = 0; shape < shapeCount; ++shape) {
        if (!kept[shape]) live.push_back(grid.at(dots[nearestMiddle[shape]]));
    }
    std::sort(live.begin(), live.end());

    std::vector<Dot> centre;
    centre.reserve(live.size());
    for (const std::size_t cell : live) centre.push_back(grid.dotAt(cell));
    return centre;
}

}  // namespace quorvel::audio
