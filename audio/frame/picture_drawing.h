// A picture's drawing in two steps: its dots found and put in order, which
// takes the time and can be done for many pictures at once; then entered
// where the beam comes from, which is quick and follows the pictures' order.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include <vellumar/bmp.h>
#include "dot.h"
#include "dot_order.h"
#include "frame/drawing.h"

namespace quorvel::audio {

struct OrderedPicture {
    int width = 0;
    int height = 0;
    std::size_t dots = 0;          // 0: nothing to draw
    bool tooManyDots = false;      // more than the most asked for: not ordered
    std::vector<Dot> dotsInOrder;  // a closed path through the dots, without --thin
    Drawing strokes;               // a closed round of the centre lines' strokes, with --thin
    std::size_t centrePixels = 0;  // with --thin
    bool stopped = false;          // asked to stop while the dots were ordered
};

// The picture's dots (as findDots chooses them), ordered: a closed path
// through them, or with thin the strokes of their centre lines in a round.
// stopRequested is asked while the dots are ordered (see orderDots).
OrderedPicture orderPicture(const vellumar::BMP& picture, DotChoice choice, bool thin, std::size_t mostDots,
                            const std::function<bool()>& stopRequested = {});

// The drawing of an ordered picture with dots, entered as the entry asks.
Drawing enterPicture(const OrderedPicture& picture, const Entry& entry);

// The place that shows at the same deflection in a picture of another
// size: both centred, scaled by their longer sides.
Place samePlaceIn(Place place, int fromWidth, int fromHeight, int toWidth, int toHeight);

}  // namespace quorvel::audio
