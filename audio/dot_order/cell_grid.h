// Dots bucketed in square cells, for the searches of nearest dots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "dot.h"
#include "dot_order/dot_index.h"

namespace quorvel::audio::ordering {

inline std::int64_t squaredDistance(Dot from, Dot to) {
    const std::int64_t dx = from.x - to.x;
    const std::int64_t dy = from.y - to.y;
    return dx * dx + dy * dy;
}

// Cells of about two members each. The members are all dots, or those listed
// (in increasing order); listed members can be taken out.
class CellGrid {
public:
    explicit CellGrid(std::span<const Dot> allDots, std::span<const Index> listed = {});

    // The k members nearest to at, nearest first, ties by index; skip is
    // never among them.
    void nearest(Dot at, Index skip, std::size_t k, std::vector<Index>& found) const;

    // Takes out a listed member.
    void remove(Index member);

private:
    template <class Visit>
    void forEachMember(Visit visit) const;
    Index ordinal(Index member) const;
    std::size_t cellOf(Dot dot) const;
    void visitCell(int cell, Dot at, Index skip, std::size_t k) const;

    std::span<const Dot> dots;
    std::span<const Index> members;
    int originX = 0;
    int originY = 0;
    int cellSize = 1;
    int columns = 1;
    int rows = 1;
    std::vector<Index> cellStart;  // a cell's members start here in slots...
    std::vector<Index> liveEnd;    // ...and end here
    std::vector<Index> slots;
    std::vector<Index> slotOf;  // where each listed member stands in slots
    mutable std::vector<std::pair<std::int64_t, Index>> best;
};

}  // namespace quorvel::audio::ordering
