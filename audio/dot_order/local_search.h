// Improves a tour with 2-opt, Or-opt and sequential 3-opt moves around the
// dots whose links changed, until none of them offers one.
#pragma once

#include <cstddef>
#include <vector>

#include "dot_order/candidate_graph.h"
#include "dot_order/dot_index.h"
#include "dot_order/stop_poll.h"
#include "dot_order/tour.h"

namespace quorvel::audio::ordering {

// Shorter changes than this are rounding, not gains.
inline constexpr double minimumGain = 1e-7;

// The dots still to look at, first in first out, each at most once.
class DotQueue {
public:
    explicit DotQueue(Index count) : queued(count, false) { pending.reserve(count); }

    void push(Index dot) {
        if (queued[dot]) return;
        queued[dot] = true;
        pending.push_back(dot);
    }
    bool empty() const { return head == pending.size(); }
    Index pop() {
        // The dots already taken are dropped now and then, so that a long
        // search does not keep them all.
        if (head > 4096 && 2 * head > pending.size()) {
            pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(head));
            head = 0;
        }
        const Index dot = pending[head++];
        queued[dot] = false;
        if (empty()) {
            pending.clear();
            head = 0;
        }
        return dot;
    }

private:
    std::vector<bool> queued;
    std::vector<Index> pending;
    std::size_t head = 0;  // pending's first dot still queued
};

class LocalSearch {
public:
    // A stop ends improve() early, leaving a tour that is still whole.
    LocalSearch(Tour& tour, const CandidateGraph& graph, StopPoll* stop = nullptr);

    // Queues a dot for the next improve().
    void enqueue(Index dot) { queue.push(dot); }

    // Tries the moves at each queued dot until none offers one; returns the
    // length saved. A dot is queued again whenever one of its links changes.
    double improve();

private:
    double improveAt(Index dot);
    double twoOpt(Index a, bool forward);
    double orOpt(Index first, Index size, bool forward);
    void moveRun(Index first, Index last, Index before, Index after, Index u, Index w, bool turned);
    double threeOpt(Index t1, bool forward);

    Tour& tour;
    const CandidateGraph& graph;
    DotQueue queue;
    StopPoll* stop;
};

}  // namespace quorvel::audio::ordering
