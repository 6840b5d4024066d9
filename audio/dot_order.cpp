/*
 * Finds a picture's dots and orders them into one closed path: a candidate graph of near
 * neighbours, a first tour, local search from every dot, then perturbation, with each stage able
 * to end early on request. summarizePath measures an order once it is finished.
 */
#include "dot_order.h"

#include <cstdlib>
#include <numeric>
#include <utility>

#include "dot_order/candidate_graph.h"
#include "dot_order/first_tour.h"
#include "dot_order/local_search.h"
#include "dot_order/perturbation.h"
#include "dot_order/tour.h"

namespace quorvel::audio {

std::vector<Dot> findDots(const vellumar::BMP& picture, DotChoice choice, std::size_t most) {
    const int width = picture.getWidth();
    const int height = picture.getHeight();
    // A dot is a pixel whose red is 0, or, with invert, one whose red is anything else.
    const auto isDot = [&](int x, int y) { return (picture.row(y)[x].red == 0) != choice.invert; };
    const auto isInner = [&](int x, int y) {
        return x > 0 && y > 0 && x < width - 1 && y < height - 1 && isDot(x - 1, y) && isDot(x + 1, y) &&
               isDot(x, y - 1) && isDot(x, y + 1);
    };
    std::vector<Dot> dots;
    // The scan stops once most + 1 dots are found: with most 2, the third dot ends it.
    for (int y = 0; y < height && dots.size() <= most; ++y) {
        for (int x = 0; x < width && dots.size() <= most; ++x) {
            if (isDot(x, y) && !(choice.outline && isInner(x, y))) dots.push_back(Dot{x, y});
        }
    }
    return dots;
}

bool isPixelStep(Dot from, Dot to) { return std::abs(from.x - to.x) <= 1 && std::abs(from.y - to.y) <= 1; }

PathSummary summarizePath(std::span<const Dot> inOrder) {
    PathSummary summary;
    for (std::size_t i = 0; i < inOrder.size(); ++i) {
        const Dot from = inOrder[i];
        // The last dot links back to the first; a single dot links to itself, with length 0 and no
        // jump.
        const Dot to = inOrder[i + 1 < inOrder.size() ? i + 1 : 0];
        summary.length += distance(from, to);
        if (!isPixelStep(from, to)) ++summary.jumps;
    }
    return summary;
}

std::vector<std::uint32_t> orderDots(std::span<const Dot> dots, const std::function<bool()>& stopRequested) {
    using namespace ordering;
    const auto count = static_cast<Index>(dots.size());
    // Three dots or fewer make the same loop in any order, so they keep their own order.
    if (count <= 3) {
        std::vector<Index> few(count);
        std::iota(few.begin(), few.end(), Index{0});
        return few;
    }
    StopPoll stop(stopRequested);
    const CandidateGraph graph(dots, &stop);
    if (stop.said()) return {};
    Tour tour(dots, firstTour(dots, graph));
    // The first tour is checked by calling stopRequested directly.
    if (stopRequested && stopRequested()) return {};
    LocalSearch search(tour, graph, &stop);
    // Every dot is queued, so the search looks over the whole tour at least once.
    for (Index position = 0; position < count; ++position) search.enqueue(tour.at(position));
    search.improve();
    perturb(tour, graph, search, &stop);
    if (stop.said()) return {};
    return std::move(tour).takeOrder();
}

}  // namespace quorvel::audio
