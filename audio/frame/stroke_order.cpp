#include "frame/stroke_order.h"

#include <algorithm>
#include <cmath>

#include "dot_order/cell_grid.h"

namespace quorvel::audio {

namespace {

using ordering::CellGrid;
using ordering::Index;

// Above this many strokes the turning passes, quadratic, are left out.
constexpr std::size_t mostStrokesTurned = 3000;

Dot dotNear(Place place) {
    return {static_cast<std::int32_t>(std::lround(place.x)), static_cast<std::int32_t>(std::lround(place.y))};
}

void reverse(Stroke& stroke) { std::reverse(stroke.places.begin(), stroke.places.end()); }

// Nearest end first: ends 2i and 2i + 1 are the first and last places of stroke i.
Drawing greedyOrder(std::vector<Stroke> strokes, const Entry& entry) {
    std::vector<Dot> ends;
    std::vector<Index> listed;
    for (const Stroke& stroke : strokes) {
        ends.push_back(dotNear(stroke.first()));
        ends.push_back(dotNear(stroke.last()));
    }
    for (Index i = 0; i < ends.size(); ++i) listed.push_back(i);
    CellGrid grid(ends, listed);
    Drawing drawing;
    drawing.reserve(strokes.size());
    Place at = entry.place;
    std::vector<Index> found;
    for (std::size_t taken = 0; taken < strokes.size(); ++taken) {
        grid.nearest(dotNear(at), ordering::none, 2, found);
        Index end = found.front();
        // The first stroke: of two ends as near, the one whose stroke sets off along the heading.
        if (taken == 0 && found.size() == 2) {
            const auto alongHeading = [&](Index candidate) {
                Stroke stroke = strokes[candidate / 2];
                if (candidate % 2 == 1) reverse(stroke);
                const Place next = stroke.places.size() > 1 ? stroke.places[1] : stroke.first();
                return (next.x - stroke.first().x) * entry.heading.x + (next.y - stroke.first().y) * entry.heading.y;
            };
            const auto squaredTo = [&](Index candidate) {
                const double dx = ends[candidate].x - at.x, dy = ends[candidate].y - at.y;
                return dx * dx + dy * dy;
            };
            if (squaredTo(found[1]) == squaredTo(found[0]) && alongHeading(found[1]) > alongHeading(found[0])) {
                end = found[1];
            }
        }
        const Index stroke = end / 2;
        grid.remove(2 * stroke);
        grid.remove(2 * stroke + 1);
        if (end % 2 == 1) reverse(strokes[stroke]);
        at = strokes[stroke].last();
        drawing.push_back(std::move(strokes[stroke]));
    }
    return drawing;
}

// 2-opt on the closed round of strokes: the strokes from i + 1 to j, turned
// round as a run (each stroke turned too), where that shortens the two jumps
// at its ends. Until no such run is left, or a few passes.
void turnRuns(Drawing& drawing) {
    const std::size_t count = drawing.size();
    if (count < 3 || count > mostStrokesTurned) return;
    const auto startOf = [&](std::size_t i) { return drawing[i % count].first(); };
    const auto endOf = [&](std::size_t i) { return drawing[i].last(); };
    constexpr int mostPasses = 50;
    for (int pass = 0; pass < mostPasses; ++pass) {
        bool improved = false;
        for (std::size_t i = 0; i + 2 < count + 1; ++i) {
            for (std::size_t j = i + 1; j < count; ++j) {
                const double before = distance(endOf(i), startOf(i + 1)) + distance(endOf(j), startOf(j + 1));
                const double after = distance(endOf(i), endOf(j)) + distance(startOf(i + 1), startOf(j + 1));
                if (after < before - 1e-9) {
                    std::reverse(drawing.begin() + static_cast<std::ptrdiff_t>(i + 1),
                                 drawing.begin() + static_cast<std::ptrdiff_t>(j + 1));
                    for (std::size_t k = i + 1; k <= j; ++k) reverse(drawing[k]);
                    improved = true;
                }
            }
        }
        if (!improved) break;
    }
}

}  // namespace

Drawing orderStrokes(std::vector<Stroke> strokes, const Entry& entry) {
    if (strokes.empty()) return {};
    Drawing drawing = greedyOrder(std::move(strokes), entry);
    turnRuns(drawing);
    return drawing;
}

}  // namespace quorvel::audio
