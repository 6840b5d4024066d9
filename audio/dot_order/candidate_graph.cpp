/*
 * Builds each dot's list of stride nearest other dots through a CellGrid of all dots, stored flat
 * with stride entries per dot; a stop leaves the later dots' lists as resize left them.
 */
#include "dot_order/candidate_graph.h"

#include "dot_order/cell_grid.h"

namespace quorvel::audio::ordering {

CandidateGraph::CandidateGraph(std::span<const Dot> dots, StopPoll* stop)
    : count(static_cast<Index>(dots.size())), stride(std::min<std::size_t>(candidateCount, dots.size() - 1)) {
    const CellGrid grid(dots);
    candidates.resize(static_cast<std::size_t>(count) * stride);
    std::vector<Index> found;
    for (Index dot = 0; dot < count; ++dot) {
        if (stop != nullptr && (*stop)()) return;
        grid.nearest(dots[dot], dot, stride, found);
        std::copy(found.begin(), found.end(), candidates.begin() + static_cast<std::ptrdiff_t>(dot * stride));
    }
}

}  // namespace quorvel::audio::ordering
