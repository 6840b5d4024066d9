/*
 * Reduces a picture's rows of greys to a grid of cells, each holding the mean and the darkest grey
 * of its block. fitInBox picks a grid size that keeps the picture's proportions within the box.
 * BlockReducer takes the rows one at a time and fills in one row of cells whenever a block of rows
 * is complete. turnUpright then remaps the cells by orientation, and finishPage records the
 * enlargement and the upright source size.
 */
#include "cells.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace quorvel::pictures {

namespace {

// The product is computed in size_t, so a large grid does not overflow int.
std::size_t at(int x, int y, int width) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
}

// Which source cell lands at (x, y) of the upright picture, for a stored
// picture of the given size.
struct SourceOf {
    int orientation;
    int width;
    int height;

    // Orientations 5 to 8 swap the two sides, so x there runs across the stored height. Any value
    // outside 2 to 8 maps each cell to itself.
    std::pair<int, int> operator()(int x, int y) const {
        switch (orientation) {
            case 2: return {width - 1 - x, y};
            case 3: return {width - 1 - x, height - 1 - y};
            case 4: return {x, height - 1 - y};
            case 5: return {y, x};
            case 6: return {y, height - 1 - x};
            case 7: return {width - 1 - y, height - 1 - x};
            case 8: return {width - 1 - y, x};
            default: return {x, y};
        }
    }
};

}  // namespace

CellSize fitInBox(int width, int height, int box) {
    // With 1000×500 and a box of 200, the result is {200, (500·200+500)/1000} = {200,100}. A very
    // thin side is clamped to at least 1 cell.
    if (width <= box && height <= box) return {width, height};
    const auto scaled = [box](int side, int longSide) {
        const long long cells = (static_cast<long long>(side) * box + longSide / 2) / longSide;
        return static_cast<int>(std::clamp(cells, 1LL, static_cast<long long>(box)));
    };
    return width >= height ? CellSize{box, scaled(height, width)} : CellSize{scaled(width, height), box};
}

BlockReducer::BlockReducer(int sourceWidth_, int sourceHeight_, int cellsWidth, int cellsHeight)
    : sourceWidth(sourceWidth_), sourceHeight(sourceHeight_) {
    cells.width = cellsWidth;
    cells.height = cellsHeight;
    cells.reduced = cellsWidth < sourceWidth || cellsHeight < sourceHeight;
    const std::size_t count = at(0, cellsHeight, cellsWidth);
    cells.darkest.resize(count);
    cells.mean.resize(count);
    cellOfColumn.resize(static_cast<std::size_t>(sourceWidth));
    columnsInCell.assign(static_cast<std::size_t>(cellsWidth), 0);
    for (int x = 0; x < sourceWidth; ++x) {
        // With 5 columns into 2 cells, columns 0 to 2 go to cell 0 and columns 3 and 4 go to cell
        // 1, so columnsInCell becomes {3,2}.
        const int cell = static_cast<int>(static_cast<long long>(x) * cellsWidth / sourceWidth);
        cellOfColumn[static_cast<std::size_t>(x)] = cell;
        ++columnsInCell[static_cast<std::size_t>(cell)];
    }
    sums.assign(static_cast<std::size_t>(cellsWidth), 0);
    darkest.assign(static_cast<std::size_t>(cellsWidth), 255);
}

void BlockReducer::addRow(std::span<const std::uint8_t> greys) {
    // Each row must be no longer than sourceWidth, because cellOfColumn has only that many
    // entries.
    for (std::size_t x = 0; x < greys.size(); ++x) {
        const auto cell = static_cast<std::size_t>(cellOfColumn[x]);
        sums[cell] += greys[x];
        darkest[cell] = std::min(darkest[cell], greys[x]);
    }
    ++rowsAdded;
    ++rowsInCellRow;
    // The row after the last of this cell row belongs to the next one.
    const bool cellRowEnds = rowsAdded == sourceHeight ||
                             static_cast<long long>(rowsAdded) * cells.height / sourceHeight != cellRow;
    if (cellRowEnds) finishCellRow();
}

void BlockReducer::finishCellRow() {
    for (int x = 0; x < cells.width; ++x) {
        const auto cell = static_cast<std::size_t>(x);
        const auto count = static_cast<std::uint64_t>(columnsInCell[cell]) * static_cast<std::uint64_t>(rowsInCellRow);
        // The mean is rounded to nearest; a sum of 1000 over 9 greys gives (1000+4)/9 = 111.
        cells.mean[at(x, cellRow, cells.width)] = static_cast<std::uint8_t>((sums[cell] + count / 2) / count);
        cells.darkest[at(x, cellRow, cells.width)] = darkest[cell];
    }
    // The sums and darkest values are reset for the next row of cells.
    std::fill(sums.begin(), sums.end(), 0);
    std::fill(darkest.begin(), darkest.end(), 255);
    rowsInCellRow = 0;
    ++cellRow;
}

// This moves the cells out, so it should be called once, after the last row has been added.
Cells BlockReducer::take() { return std::move(cells); }

Cells turnUpright(Cells cells, int orientation) {
    if (orientation < 2 || orientation > 8) return cells;
    const SourceOf sourceOf{orientation, cells.width, cells.height};
    const bool sidesSwap = orientation >= 5;
    // Copying the cells sizes the vectors already, because swapping the sides keeps the cell count
    // the same.
    Cells upright = cells;
    if (sidesSwap) std::swap(upright.width, upright.height);
    for (int y = 0; y < upright.height; ++y) {
        for (int x = 0; x < upright.width; ++x) {
            const auto [sourceX, sourceY] = sourceOf(x, y);
            upright.darkest[at(x, y, upright.width)] = cells.darkest[at(sourceX, sourceY, cells.width)];
            upright.mean[at(x, y, upright.width)] = cells.mean[at(sourceX, sourceY, cells.width)];
        }
    }
    return upright;
}

Cells finishPage(Cells cells, int orientation, int box, int uprightWidth, int uprightHeight) {
    cells = turnUpright(std::move(cells), orientation);
    // Enlargement applies only to a grid that was not reduced; 30×20 cells in a box of 200 give
    // 200/30 = 6.
    cells.enlargement = cells.reduced ? 1 : std::max(1, box / std::max(cells.width, cells.height));
    cells.sourceWidth = uprightWidth;
    cells.sourceHeight = uprightHeight;
    return cells;
}

}  // namespace quorvel::pictures
