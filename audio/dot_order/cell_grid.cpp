/*
 * Buckets dots into square cells for nearest-neighbour searches, over every dot or over a sorted
 * list of them. The constructor counts members per cell, turns the counts into start positions and
 * places the members into slots cell by cell. nearest searches rings of cells outward, keeping the
 * k best by squared distance and then by index. remove takes a listed member out by moving its
 * cell's last live member into its slot.
 */
#include "dot_order/cell_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace quorvel::audio::ordering {

template <class Visit>
void CellGrid::forEachMember(Visit visit) const {
    if (members.empty()) {
        // An empty list stands for every dot.
        for (Index dot = 0; dot < dots.size(); ++dot) visit(dot);
    } else {
        for (const Index member : members) visit(member);
    }
}

CellGrid::CellGrid(std::span<const Dot> allDots, std::span<const Index> listed) : dots(allDots), members(listed) {
    const std::size_t memberCount = members.empty() ? dots.size() : members.size();
    int minX = std::numeric_limits<int>::max(), minY = minX, maxX = std::numeric_limits<int>::min(), maxY = maxX;
    forEachMember([&](Index member) {
        minX = std::min(minX, dots[member].x);
        maxX = std::max(maxX, dots[member].x);
        minY = std::min(minY, dots[member].y);
        maxY = std::max(maxY, dots[member].y);
    });
    // With no members, the box is the origin and the grid is a single cell.
    if (memberCount == 0) minX = maxX = minY = maxY = 0;
    originX = minX;
    originY = minY;
    const double area = (static_cast<double>(maxX - minX) + 1) * (static_cast<double>(maxY - minY) + 1);
    const double perMember = area / static_cast<double>(std::max<std::size_t>(memberCount, 1));
    // This aims at about two members per cell: 100 dots spread over 0 to 99 on both axes give an
    // area of 10000, cells of size 14 and an 8 x 8 grid.
    cellSize = std::max(1, static_cast<int>(std::lround(std::sqrt(2 * perMember))));
    columns = (maxX - minX) / cellSize + 1;
    rows = (maxY - minY) / cellSize + 1;

    const std::size_t cellCount = static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows);
    cellStart.assign(cellCount + 1, 0);
    // Each count goes one cell further on, so the partial sum makes cellStart[c] the first slot of
    // cell c and cellStart[c + 1] its end.
    forEachMember([&](Index member) { ++cellStart[cellOf(dots[member]) + 1]; });
    std::partial_sum(cellStart.begin(), cellStart.end(), cellStart.begin());
    // Each cell's live end starts at the cell's start and advances as the cell fills, finishing at
    // the next cell's start.
    liveEnd.assign(cellStart.begin(), cellStart.end() - 1);
    slots.resize(memberCount);
    // slotOf exists only for a grid built from a list; it is indexed by ordinal, and remove needs
    // it.
    if (!members.empty()) slotOf.resize(memberCount);
    forEachMember([&](Index member) {
        const Index slot = liveEnd[cellOf(dots[member])]++;
        slots[slot] = member;
        if (!members.empty()) slotOf[ordinal(member)] = slot;
    });
}

void CellGrid::nearest(Dot at, Index skip, std::size_t k, std::vector<Index>& found) const {
    best.clear();
    // A point outside the box is searched from the nearest edge cell.
    const int atColumn = std::clamp((at.x - originX) / cellSize, 0, columns - 1);
    const int atRow = std::clamp((at.y - originY) / cellSize, 0, rows - 1);
    const int lastRing = std::max(columns, rows);
    for (int ring = 0; ring <= lastRing; ++ring) {
        for (int row = atRow - ring; row <= atRow + ring; ++row) {
            if (row < 0 || row >= rows) continue;
            const bool edgeRow = row == atRow - ring || row == atRow + ring;
            // Between a ring's top and bottom rows, only its first and last columns lie on the
            // ring.
            for (int column = atColumn - ring; column <= atColumn + ring; column += edgeRow ? 1 : 2 * ring) {
                if (column >= 0 && column < columns) visitCell(row * columns + column, at, skip, k);
                if (ring == 0) break;
            }
        }
        // Every member of the next ring is at least ring * cellSize + 1
        // away along one axis.
        const std::int64_t reach = static_cast<std::int64_t>(ring) * cellSize + 1;
        // The test is strict, so a member exactly reach away that would win a tie by index is
        // still looked at. With fewer than k members, the search covers every ring.
        if (best.size() == k && best.back().first < reach * reach) break;
    }
    found.clear();
    for (const auto& [squared, member] : best) found.push_back(member);
}

void CellGrid::remove(Index member) {
    const std::size_t cell = cellOf(dots[member]);
    const Index slot = slotOf[ordinal(member)];
    // The cell's last live member fills the freed slot, so the order within a cell is not kept.
    const Index last = slots[--liveEnd[cell]];
    slots[slot] = last;
    slotOf[ordinal(last)] = slot;
}

Index CellGrid::ordinal(Index member) const {
    // This is a binary search, so the list must be sorted in ascending order.
    return static_cast<Index>(std::lower_bound(members.begin(), members.end(), member) - members.begin());
}

std::size_t CellGrid::cellOf(Dot dot) const {
    return static_cast<std::size_t>((dot.y - originY) / cellSize) * static_cast<std::size_t>(columns) +
           static_cast<std::size_t>((dot.x - originX) / cellSize);
}

void CellGrid::visitCell(int cell, Dot at, Index skip, std::size_t k) const {
    const auto cellIndex = static_cast<std::size_t>(cell);
    for (std::size_t slot = cellStart[cellIndex]; slot < liveEnd[cellIndex]; ++slot) {
        const Index member = slots[slot];
        if (member == skip) continue;
        const std::pair candidate{squaredDistance(at, dots[member]), member};
        // best stays sorted by squared distance and then by index, and holds at most k entries; a
        // candidate no better than the worst entry of a full list is dropped.
        if (best.size() == k && !(candidate < best.back())) continue;
        if (best.size() == k) best.pop_back();
        best.insert(std::upper_bound(best.begin(), best.end(), candidate), candidate);
    }
}

}  // namespace quorvel::audio::ordering
