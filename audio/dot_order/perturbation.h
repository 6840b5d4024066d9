// Shakes a tour out of the local search's dead ends.
#pragma once

#include "dot_order/candidate_graph.h"
#include "dot_order/local_search.h"
#include "dot_order/tour.h"

namespace quorvel::audio::ordering {

// Iterated local search: cuts the loop after a dot and after two dots near
// it, lets the middle stretches trade places (a double bridge), improves
// around the change, and keeps the result only when the loop got shorter.
// The number of tries grows with the dots up to a bound, which keeps large
// pictures fast; a loop of pixel steps only, as long as the count of its
// dots, cannot get shorter and is left alone. The same tour gives the same
// result on every machine.
// A stop ends it after the try at hand, which is undone unless it was kept.
void perturb(Tour& tour, const CandidateGraph& graph, LocalSearch& search, StopPoll* stop = nullptr);

}  // namespace quorvel::audio::ordering
