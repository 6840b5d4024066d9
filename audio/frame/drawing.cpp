/*
 * Builds a frame's drawing so that it starts where the beam arrives. loopDrawing walks a closed
 * path of dots from the dot nearest the entry's place, in whichever direction points more along
 * the heading, and cuts it into strokes wherever two neighbouring dots are not a pixel step apart.
 * enterLoop instead turns an existing round of strokes, and may reverse it. entryAfter gives the
 * entry that the next frame sees as this one starts again.
 */
#include "frame/drawing.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "dot_order.h"

namespace quorvel::audio {

// Sums the straight moves between neighbouring places, so a dot or an empty stroke has length 0.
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
        // A strict comparison keeps the earliest of equally near dots as the start.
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
    // Ties go forwards, so a zero heading always runs forwards.
    const bool backwards = agreement((start + count - 1) % count) > agreement((start + 1) % count);
    const auto at = [&](std::size_t step) {
        // Example: with count 5, start 1 and backwards, steps 0 to 4 give indices 1, 0, 4, 3, 2.
        return inOrder[backwards ? (start + count - step % count) % count : (start + step) % count];
    };

    Drawing drawing;
    Stroke stroke;
    for (std::size_t step = 0; step < count; ++step) {
        // The emptiness test comes first, so at(step - 1) is never reached with step 0.
        if (!stroke.places.empty() && !isPixelStep(at(step - 1), at(step))) {
            drawing.push_back(std::move(stroke));
            stroke = {};
        }
        stroke.places.push_back(placeOf(at(step)));
    }
    // The move from the last dot back to the first is not tested here.
    drawing.push_back(std::move(stroke));
    return drawing;
}

namespace {

// The way a stroke sets off from its first place: towards the first place
// that differs from it.
Place setOff(const Stroke& stroke, bool reversed) {
    const std::size_t count = stroke.places.size();
    const auto at = [&](std::size_t i) { return stroke.places[reversed ? count - 1 - i : i]; };
    for (std::size_t i = 1; i < count; ++i) {
        if (!(at(i) == at(0))) return {at(i).x - at(0).x, at(i).y - at(0).y};
    }
    return {};
}

}  // namespace

Drawing enterLoop(Drawing round, const Entry& entry) {
    if (round.empty()) return round;
    double nearest = std::numeric_limits<double>::infinity();
    for (const Stroke& stroke : round) {
        nearest = std::min({nearest, distance(stroke.first(), entry.place), distance(stroke.last(), entry.place)});
    }
    // Ends within a hundredth of a pixel of the nearest are as near.
    constexpr double asNear = 0.01;
    std::size_t chosen = 0;
    bool fromLast = false;
    double bestAgreement = -std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < round.size(); ++i) {
        for (const bool last : {false, true}) {
            // The nearest end always passes this test, and any agreement beats negative infinity,
            // so some end is always chosen.
            if (distance(last ? round[i].last() : round[i].first(), entry.place) > nearest + asNear) continue;
            const Place way = setOff(round[i], last);
            const double agreement = way.x * entry.heading.x + way.y * entry.heading.y;
            // On equal agreement, the earlier stroke wins, and its first place wins over its last.
            if (agreement > bestAgreement) {
                bestAgreement = agreement;
                chosen = i;
                fromLast = last;
            }
        }
    }
    // Example: with 4 strokes, chosen 2 and fromLast, the round becomes 2, 3, 0, 1 and then 2, 1,
    // 0, 3, each stroke reversed.
    std::rotate(round.begin(), round.begin() + static_cast<std::ptrdiff_t>(chosen), round.end());
    if (fromLast) {
        // Stroke `chosen` stays first, run backwards, and the others follow in reverse.
        std::reverse(round.begin() + 1, round.end());
        for (Stroke& stroke : round) std::reverse(stroke.places.begin(), stroke.places.end());
    }
    return round;
}

Entry entryAfter(const Drawing& drawing) {
    if (drawing.empty()) return {};
    // A dot, or a stroke whose places are all the same, gives a zero heading.
    return {drawing.front().first(), setOff(drawing.front(), false)};
}

}  // namespace quorvel::audio
