// Shapes thinned to their centre lines, one pixel wide, by Zhang and Suen's
// thinning: the pixels on a shape's edge are peeled off in turn from the
// south-east and from the north-west until none can go without cutting a
// line or shortening its end.
#pragma once

#include <span>
#include <vector>

#include "dot.h"

namespace quorvel::audio {

// The centre lines of the shapes the dots make (8-connected), in scan order.
// A shape that the thinning would take away whole (a 2 x 2 block does
// vanish) keeps one dot, the one nearest its middle.
std::vector<Dot> thinToCentreLines(std::span<const Dot> dots);

}  // namespace quorvel::audio
