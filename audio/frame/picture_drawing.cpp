/*
 * Splits a picture's drawing into a slow ordering step and a quick entry step. orderPicture finds
 * the dots. With thin, it orders the strokes of their centre lines from a default entry;
 * otherwise, it orders the dots into a closed path. enterPicture then starts whichever of the two
 * was filled at the beam's entry. samePlaceIn carries places between pictures of different sizes.
 */
#include "frame/picture_drawing.h"

#include <algorithm>
#include <utility>

#include "frame/centre_strokes.h"
#include "frame/stroke_order.h"
#include "frame/thinning.h"

namespace quorvel::audio {

OrderedPicture orderPicture(const vellumar::BMP& picture, DotChoice choice, bool thin, std::size_t mostDots,
                            const std::function<bool()>& stopRequested) {
    OrderedPicture ordered;
    ordered.width = picture.getWidth();
    ordered.height = picture.getHeight();
    const std::vector<Dot> dots = findDots(picture, choice, mostDots);
    ordered.dots = dots.size();
    ordered.tooManyDots = dots.size() > mostDots;
    // In these cases only the sizes and counts are filled, so both dotsInOrder and strokes stay
    // empty.
    if (dots.empty() || ordered.tooManyDots) return ordered;
    if (thin) {
        const std::vector<Dot> centre = thinToCentreLines(dots);
        ordered.centrePixels = centre.size();
        ordered.strokes = orderStrokes(strokesOfCentreLines(centre), Entry{});
    } else {
        const std::vector<std::uint32_t> order = orderDots(dots, stopRequested);
        // The dots are not empty here, so an empty order is recorded as stopped.
        ordered.stopped = order.empty();
        ordered.dotsInOrder.reserve(order.size());
        for (const std::uint32_t index : order) ordered.dotsInOrder.push_back(dots[index]);
    }
    return ordered;
}

Drawing enterPicture(const OrderedPicture& picture, const Entry& entry) {
    // With neither strokes nor dots, loopDrawing returns an empty drawing.
    if (!picture.strokes.empty()) return enterLoop(picture.strokes, entry);
    return loopDrawing(picture.dotsInOrder, entry);
}

Place samePlaceIn(Place place, int fromWidth, int fromHeight, int toWidth, int toHeight) {
    // The deflection mapping's centre is at (width - 1) / 2, (height - 1) / 2.
    const double scale = static_cast<double>(std::max(toWidth, toHeight)) / std::max(fromWidth, fromHeight);
    // Example: from 100 by 50 to 200 by 100, the scale is 2, so place (0, 0) maps to (0.5, 0.5).
    return {(place.x - (fromWidth - 1) / 2.0) * scale + (toWidth - 1) / 2.0,
            (place.y - (fromHeight - 1) / 2.0) * scale + (toHeight - 1) / 2.0};
}

}  // namespace quorvel::audio
