// Centre lines one pixel wide cut into strokes: the lines between their ends
// and junctions, each once, so that every pixel of a line is drawn once.
#pragma once

#include <span>
#include <vector>

#include "dot.h"
#include "frame/drawing.h"

namespace quorvel::audio {

// The strokes of the centre lines: each line from an end or junction to the
// next, a loop without either as a stroke that ends where it starts, and a
// lone pixel as a dot. Pixels touching diagonally are linked only where no
// pixel beside both links them already, so that a staircase is one line and
// not a row of triangles. Each stroke's pixel steps are straightened to
// within 3/4 pixel (a staircase's corners stand 0.71 off its diagonal), so
// that a slanted line is as long as it is and not as its pixels' staircase.
std::vector<Stroke> strokesOfCentreLines(std::span<const Dot> centre);

}  // namespace quorvel::audio
