/*
 * Runs a fixed number of double-bridge tries, each followed by local search. Each try records the
 * tour's reversals in a Tour::Trial and is undone unless the loop got shorter. The fixed seed
 * makes every call draw the same sequence of positions.
 */
#include "dot_order/perturbation.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace quorvel::audio::ordering {

namespace {

// A small generator of its own, so that the order is the same with every
// standard library.
class SplitMix {
public:
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    // bound must be at least 1.
    Index below(Index bound) { return static_cast<Index>(next() % bound); }

private:
    std::uint64_t state = 0x51A7E5EEDu;
};

}  // namespace

void perturb(Tour& tour, const CandidateGraph& graph, LocalSearch& search, StopPoll* stop) {
    constexpr std::uint64_t triesPerDot = 2;
    constexpr std::uint64_t mostTries = 5000;
    const Index count = tour.size();
    if (count < 8 || tour.loopLength() <= count + minimumGain) return;
    // 1000 dots give 2000 tries, and 4000 dots give the cap of 5000.
    const std::uint64_t tries = std::min(triesPerDot * count, mostTries);
    SplitMix random;
    for (std::uint64_t attempt = 0; attempt < tries && !(stop != nullptr && (*stop)()); ++attempt) {
        const Index centre = random.below(count);
        std::array<Index, 3> cuts{tour.positionOf(centre), 0, 0};
        const auto near = graph.candidatesOf(centre);
        for (std::size_t k = 1; k < cuts.size(); ++k) {
            cuts[k] = tour.positionOf(near[random.below(static_cast<Index>(near.size()))]);
        }
        std::sort(cuts.begin(), cuts.end());
        // An equal pair of cuts would leave a stretch empty.
        if (cuts[0] == cuts[1] || cuts[1] == cuts[2]) continue;
        Tour::Trial trial(tour);
        // cuts[2]+1 can be count, which wraps to position 0.
        const auto at = [&](Index position) { return tour.at(position == count ? 0 : position); };
        const Index a = at(cuts[0]), b1 = at(cuts[0] + 1), bEnd = at(cuts[1]), c1 = at(cuts[1] + 1),
                    cEnd = at(cuts[2]), d = at(cuts[2] + 1);
        // New links minus old ones, so a negative change is a shorter loop.
        double change = tour.length(a, c1) + tour.length(cEnd, b1) + tour.length(bEnd, d) - tour.length(a, b1) -
                        tour.length(bEnd, c1) - tour.length(cEnd, d);
        // b1..bEnd and c1..cEnd trade places: each is turned, then both together.
        const Index firstSize = cuts[1] - cuts[0];
        const Index secondSize = cuts[2] - cuts[1];
        // For cuts 2, 5, 9 in 12 dots, positions 3-5 and 6-9 are each reversed, then 3-9 as a
        // whole, so they swap.
        const Index runStart = cuts[0] + 1 == count ? 0 : cuts[0] + 1;
        tour.reverseRun(runStart, firstSize);
        tour.reverseRun((runStart + firstSize) % count, secondSize);
        tour.reverseRun(runStart, firstSize + secondSize);
        for (const Index touched : {a, b1, bEnd, c1, cEnd, d}) search.enqueue(touched);
        change -= search.improve();
        // The local search's moves also went through reverseRun, so undo() restores them too.
        if (change < -minimumGain) continue;
        trial.undo();
    }
}

}  // namespace quorvel::audio::ordering
