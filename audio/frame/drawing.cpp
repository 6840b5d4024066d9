#include "frame/drawing.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "dot_order.h"

namespace quorvel::audio {

double Stroke::length() const {
    double sum = 0;
    for (std::size_t i = 1; i < places.size(); ++i) sum += distance(places[i - 1], places[i]);
    return sum;
}

Drawing loopDrawing(std::span<const Dot> inOrder, const Entry& entry) {
    const std::size_t count = inOrder.size();
    if (count == 0) return {};
    std::size_t start = 0;
    double nearest = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < count; ++i) {
        const double away = distance(placeOf(inOrder[i]), entry.place);
        if (away < nearest) {
            nearest = away;
            start = i;
        }
    }
    // Forwards unless the way back from the start agrees better with the heading.
    const Place here = placeOf(inOrder[start]);
    const auto agreement = [&](std::size_t other) {
        const Place next = placeOf(inOrder[other]);
        return (next.x - here.x) * entry.heading.x + (next.y - here.y) * entry.heading.y;
    };
    const bool backwards = agreement((start + count - 1) % count) > agreement((start + 1) % count);
    const auto at = [&](std::size_t step) {
        return inOrder[backwards ? (start + count - step % count) % count : (start + step) % count];
    };

    Drawing drawing;
    Stroke stroke;
    for (std::size_t step = 0; step < count; ++step) {
        if (!stroke.places.empty() && !isPixelStep(at(step - 1), at(step))) {
            drawing.push_back(std::move(stroke));
            stroke = {};
        }
        stroke.places.push_back(placeOf(at(step)));
    }
    drawing.push_back(std::move(stroke));
    return drawing;
}

}  // namespace quorvel::audio
