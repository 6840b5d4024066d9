// What one frame draws: strokes, each a line the beam follows once from its
// first place to its last, in the order given. A stroke of one place is a
// dot. Places are in picture pixels, pixel (i, j) at (i, j), as the mapping
// to deflections takes them.
#pragma once

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "dot.h"

namespace quorvel::audio {

struct Place {
    double x = 0;
    double y = 0;

    friend bool operator==(const Place&, const Place&) = default;
};

inline Place placeOf(Dot dot) { return {static_cast<double>(dot.x), static_cast<double>(dot.y)}; }

inline double distance(Place from, Place to) { return std::hypot(to.x - from.x, to.y - from.y); }

// From p to the nearest place of the straight line from a to b.
inline double distanceToSegment(Place p, Place a, Place b) {
    const double dx = b.x - a.x, dy = b.y - a.y, squared = dx * dx + dy * dy;
    const double t = squared > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / squared, 0.0, 1.0) : 0;
    return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

struct Stroke {
    std::vector<Place> places;

    Place first() const { return places.front(); }
    Place last() const { return places.back(); }
    double length() const;
};

// The strokes in drawing order; after the last the beam returns to the first.
using Drawing = std::vector<Stroke>;

// Where the beam comes from and which way it was going, so that a frame can
// start near the place and keep the heading (a zero heading leaves the
// direction free).
struct Entry {
    Place place;
    Place heading;
};

// The closed path through dots in the order given, started at the dot nearest
// the entry's place and run the way that agrees best with its heading, cut
// into strokes at its jumps (the moves longer than a pixel step). Without a
// jump it is one stroke whose last place leads back to its first.
Drawing loopDrawing(std::span<const Dot> inOrder, const Entry& entry);

// A closed round of strokes, the last leading back to the first, entered
// from the stroke end nearest the entry's place and run on from there: the
// round turned to start at that stroke, or, from a stroke's last place,
// reversed as a whole. Of ends as near, the one that sets off most along the
// heading.
Drawing enterLoop(Drawing round, const Entry& entry);

// Where a frame of the drawing leaves the beam as it starts again, and which
// way it goes on: the first place, and the first stroke's first move.
Entry entryAfter(const Drawing& drawing);

}  // namespace quorvel::audio
