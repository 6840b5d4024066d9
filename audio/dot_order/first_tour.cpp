/*
 * Builds the starting order of the dots. The candidate links are sorted by length and taken
 * greedily. A link is skipped when either dot already has two links, or when union-find roots show
 * both dots on one path already. The result is a set of paths. Each path's ends are paired with
 * each other, and a CellGrid over the ends then chains the paths. It walks a path, then hops from
 * its last dot to the nearest end still open.
 */
#include "dot_order/first_tour.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>

#include "dot_order/cell_grid.h"

namespace quorvel::audio::ordering {

namespace {

// The links, shortest first; links of one length keep the order of
// forEachLink. Most links are a pixel or two long, so a counting sort over
// the squared lengths serves, without a list of lengths beside the links.
std::vector<Link> linksByLength(std::span<const Dot> dots, const CandidateGraph& graph) {
    const auto squared = [dots](Link link) { return squaredDistance(dots[link.from], dots[link.to]); };
    std::int64_t longest = 0;
    std::size_t total = 0;
    graph.forEachLink([&](Link link) {
        longest = std::max(longest, squared(link));
        ++total;
    });
    std::vector<Link> sorted(total);
    // A counting array would need longest+2 entries, so it is used only while that stays near the
    // link count. For example, 1000 links with a longest squared length of 6000 exceed 5024 and
    // take stable_sort, which keeps forEachLink's order for ties as the counting sort does.
    if (longest > static_cast<std::int64_t>(4 * total + 1024)) {
        std::size_t at = 0;
        graph.forEachLink([&](Link link) { sorted[at++] = link; });
        std::stable_sort(sorted.begin(), sorted.end(), [&](Link a, Link b) { return squared(a) < squared(b); });
        return sorted;
    }
    // Counts go one slot up, so after partial_sum start[s] is the first slot of length s. For
    // lengths 1, 1, 2 the counts [0,0,2,1] become [0,0,2,3].
    std::vector<std::size_t> start(static_cast<std::size_t>(longest) + 2, 0);
    graph.forEachLink([&](Link link) { ++start[static_cast<std::size_t>(squared(link)) + 1]; });
    std::partial_sum(start.begin(), start.end(), start.begin());
    graph.forEachLink([&](Link link) { sorted[start[static_cast<std::size_t>(squared(link))]++] = link; });
    return sorted;
}

}  // namespace

std::vector<Index> firstTour(std::span<const Dot> dots, const CandidateGraph& graph) {
    const auto count = static_cast<Index>(dots.size());
    const std::vector<Link> links = linksByLength(dots, graph);

    std::vector<Index> parent(count);
    std::iota(parent.begin(), parent.end(), Index{0});
    // Path halving: each step points a dot at its grandparent, shortening later searches.
    const auto root = [&parent](Index dot) {
        while (parent[dot] != dot) dot = parent[dot] = parent[parent[dot]];
        return dot;
    };
    std::vector<std::array<Index, 2>> linked(count, {none, none});
    const auto degree = [&linked](Index dot) {
        return static_cast<std::size_t>(linked[dot][0] != none) + static_cast<std::size_t>(linked[dot][1] != none);
    };
    Index joined = 0;
    for (const Link& link : links) {
        // count-1 joins already make one path through every dot.
        if (joined + 1 == count) break;
        if (degree(link.from) == 2 || degree(link.to) == 2) continue;
        const Index a = root(link.from);
        const Index b = root(link.to);
        // Both dots on one path: the link would close a loop.
        if (a == b) continue;
        parent[a] = b;
        // The degree before inserting is the free slot, so slot 0 is always filled before slot 1.
        linked[link.from][degree(link.from)] = link.to;
        linked[link.to][degree(link.to)] = link.from;
        ++joined;
    }

    // The ends of the paths (a lone dot is both ends of its own), each
    // knowing the other end.
    std::vector<Index> ends;
    for (Index dot = 0; dot < count; ++dot) {
        if (degree(dot) < 2) ends.push_back(dot);
    }
    // Steps to whichever neighbour is not the one just left, ending at a path's far end, or at
    // once for a lone dot.
    const auto walk = [&linked](Index from, auto&& visit) {
        Index previous = none;
        for (Index dot = from; dot != none;) {
            visit(dot);
            const Index ahead = linked[dot][0] != previous ? linked[dot][0] : linked[dot][1];
            previous = dot;
            dot = ahead;
        }
    };
    std::vector<Index> otherEnd(count, none);
    for (const Index end : ends) {
        // The far end was paired when its partner was walked, so each path is walked once.
        if (otherEnd[end] == none) {
            Index last = end;
            walk(end, [&last](Index dot) { last = dot; });
            otherEnd[end] = last;
            otherEnd[last] = end;
        }
    }

    // Ends were pushed in increasing order, which CellGrid needs for its listed members.
    CellGrid open(dots, ends);
    std::vector<Index> path;
    path.reserve(count);
    std::vector<Index> nearestEnd;
    for (Index start = ends.front();;) {
        // Both ends go before the next search so this path cannot be picked again.
        open.remove(start);
        if (otherEnd[start] != start) open.remove(otherEnd[start]);
        walk(start, [&path](Index dot) { path.push_back(dot); });
        if (path.size() == count) break;
        // Walking from the nearest end lays that path out starting there.
        open.nearest(dots[path.back()], none, 1, nearestEnd);
        start = nearestEnd.front();
    }
    return path;
}

}  // namespace quorvel::audio::ordering
