#include "frame/centre_strokes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>

#include "frame/dot_grid.h"

namespace quorvel::audio {

namespace {

// The links of each pixel, a bit per direction (as DotGrid's neighbours),
// and which of them a stroke has taken.
class CentreGraph {
public:
    explicit CentreGraph(std::span<const Dot> centre) : grid(centre) {
        for (const Dot dot : centre) {
            const std::size_t cell = grid.at(dot);
            const auto around = grid.neighbours(cell);
            std::uint8_t bits = 0;
            for (int d = 0; d < 8; ++d) {
                if (!grid.has(around[static_cast<std::size_t>(d)])) continue;
                // A diagonal (odd d) is left to the pixels beside both ends.
                const bool diagonal = d % 2 == 1;
                if (diagonal && (grid.has(around[static_cast<std::size_t>(d - 1)]) ||
                                 grid.has(around[static_cast<std::size_t>((d + 1) % 8)]))) {
                    continue;
                }
                bits = static_cast<std::uint8_t>(bits | (1u << d));
            }
            links.push_back({cell, bits});
        }
        std::sort(links.begin(), links.end());
        taken.assign(links.size(), 0);
    }

    std::size_t size() const { return links.size(); }
    Dot dotOf(std::size_t i) const { return grid.dotAt(links[i].first); }
    int degree(std::size_t i) const { return std::popcount(links[i].second); }
    bool hasFreeLink(std::size_t i) const { return (links[i].second & ~taken[i]) != 0; }

    // Takes the first free link of pixel i and returns the pixel it leads to.
    std::size_t takeFreeLink(std::size_t i) {
        const std::uint8_t free = static_cast<std::uint8_t>(links[i].second & ~taken[i]);
        const int d = std::countr_zero(free);
        const std::size_t next = indexOf(grid.neighbours(links[i].first)[static_cast<std::size_t>(d)]);
        taken[i] = static_cast<std::uint8_t>(taken[i] | (1u << d));
        taken[next] = static_cast<std::uint8_t>(taken[next] | (1u << ((d + 4) % 8)));
        return next;
    }

private:
    std::size_t indexOf(std::size_t cell) const {
        return static_cast<std::size_t>(
            std::lower_bound(links.begin(), links.end(), std::pair<std::size_t, std::uint8_t>{cell, 0}) - links.begin());
    }

    DotGrid grid;
    std::vector<std::pair<std::size_t, std::uint8_t>> links;  // cell and its link bits, by cell
    std::vector<std::uint8_t> taken;
};

// From pixel i along a free link, on through pixels of two links, until an
// end, a junction or pixel i again.
Stroke follow(CentreGraph& graph, std::size_t start) {
    Stroke stroke{{placeOf(graph.dotOf(start))}};
    std::size_t here = start;
    do {
        here = graph.takeFreeLink(here);
        stroke.places.push_back(placeOf(graph.dotOf(here)));
    } while (here != start && graph.degree(here) == 2 && graph.hasFreeLink(here));
    return stroke;
}

// The stroke's places with those left out that lie within 3/4 pixel of
// the line through the ones kept (Douglas and Peucker's simplification): a
// staircase of pixels becomes the straight or curved line it stands for, as
// long as the line, and drawn along at an even speed.
void straighten(Stroke& stroke) {
    constexpr double tolerance = 0.75;
    std::vector<Place>& places = stroke.places;
    if (places.size() < 3) return;
    std::vector<bool> keep(places.size(), false);
    keep.front() = keep.back() = true;
    std::vector<std::pair<std::size_t, std::size_t>> spans{{0, places.size() - 1}};
    while (!spans.empty()) {
        const auto [first, last] = spans.back();
        spans.pop_back();
        double farthest = 0;
        std::size_t at = first;
        for (std::size_t i = first + 1; i < last; ++i) {
            const double away = distanceToSegment(places[i], places[first], places[last]);
            if (away > farthest) {
                farthest = away;
                at = i;
            }
        }
        // A loop's two ends are one place: its farthest place is kept too.
        if (farthest > tolerance || (places[first] == places[last] && at != first)) {
            keep[at] = true;
            spans.push_back({first, at});
            spans.push_back({at, last});
        }
    }
    std::vector<Place> kept;
    for (std::size_t i = 0; i < places.size(); ++i) {
        if (keep[i]) kept.push_back(places[i]);
    }
    places = std::move(kept);
}

}  // namespace

std::vector<Stroke> strokesOfCentreLines(std::span<const Dot> centre) {
    CentreGraph graph(centre);
    std::vector<Stroke> strokes;
    for (std::size_t i = 0; i < graph.size(); ++i) {
        if (graph.degree(i) == 2) continue;
        if (graph.degree(i) == 0) strokes.push_back(Stroke{{placeOf(graph.dotOf(i))}});
        while (graph.hasFreeLink(i)) strokes.push_back(follow(graph, i));
    }
    // What is left are loops of pixels with two links each.
    for (std::size_t i = 0; i < graph.size(); ++i) {
        while (graph.hasFreeLink(i)) strokes.push_back(follow(graph, i));
    }
    for (Stroke& stroke : strokes) straighten(stroke);
    return strokes;
}

}  // namespace quorvel::audio
