// The path the local search starts from.
#pragma once

#include <span>
#include <vector>

#include "dot.h"
#include "dot_order/candidate_graph.h"
#include "dot_order/dot_index.h"

namespace quorvel::audio::ordering {

// The greedy matching: the shortest candidate links first, each dot taking at
// most two and no link closing a loop. That leaves paths, which are then
// joined end to nearest end. Every dot once.
std::vector<Index> firstTour(std::span<const Dot> dots, const CandidateGraph& graph);

}  // namespace quorvel::audio::ordering
