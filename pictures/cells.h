// A picture reduced into a square box of cells, one cell for each pixel it
// will have there. A cell holds the darkest and the mean grey of the source
// pixels it covers: the mean is the picture scaled down as usual, and the
// darkest keeps a line thinner than a cell.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace quorvel::pictures {

struct Cells {
    int width = 0;
    int height = 0;
    // width x height greys, row after row from the top; 0 is black, 255 white.
    // The two are the same where a cell covers one source pixel.
    std::vector<std::uint8_t> darkest;
    std::vector<std::uint8_t> mean;
    // Whether cells cover more than one source pixel.
    bool reduced = false;
    // The whole factor by which each cell is to be shown enlarged, without
    // smoothing, so that a small picture fills the box; 1 for a reduced one.
    int enlargement = 1;
    // The page's own size, upright, before any scaling (an SVG's or PDF's
    // as info() gives it).
    int sourceWidth = 0;
    int sourceHeight = 0;
};

// The grey of one 8-bit sRGB colour: 0.2126 R + 0.7152 G + 0.0722 B of the
// stored values, rounded.
constexpr std::uint8_t luminance(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return static_cast<std::uint8_t>((54u * red + 183u * green + 19u * blue + 128u) >> 8);
}

// The size a w x h picture takes in a box x box square: itself when it fits,
// otherwise its long side made box and its short side scaled alike (at least 1).
struct CellSize {
    int width;
    int height;
};
CellSize fitInBox(int width, int height, int box);

// Gathers source rows, top row first, into cells of the given size (at most
// the source's): column x goes to cell x * cellsWidth / sourceWidth, and so
// for rows, so that every cell covers a block of whole pixels.
class BlockReducer {
public:
    BlockReducer(int sourceWidth, int sourceHeight, int cellsWidth, int cellsHeight);

    // The next row, of sourceWidth greys.
    void addRow(std::span<const std::uint8_t> greys);
    bool complete() const { return rowsAdded == sourceHeight; }
    // The cells, once every row has been added; the reducer is then spent.
    Cells take();

private:
    void finishCellRow();

    int sourceWidth;
    int sourceHeight;
    Cells cells;
    std::vector<int> cellOfColumn;
    std::vector<int> columnsInCell;
    std::vector<std::uint64_t> sums;  // of the cell row being gathered
    std::vector<std::uint8_t> darkest;
    int rowsAdded = 0;
    int rowsInCellRow = 0;
    int cellRow = 0;
};

// The EXIF orientations, 1 to 8: how the stored picture is turned and
// mirrored to stand upright. Any other value leaves it as it is.
Cells turnUpright(Cells cells, int orientation);

// A page's cells as they are handed over: upright, the enlargement that fills
// the box with whole factors set, and the page's own upright size noted.
Cells finishPage(Cells cells, int orientation, int box, int uprightWidth, int uprightHeight);

}  // namespace quorvel::pictures
