// Each dot's nearest dots: the candidates for its neighbours on the path.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

#include "dot.h"
#include "dot_order/dot_index.h"
#include "dot_order/stop_poll.h"

namespace quorvel::audio::ordering {

// Enough for a whole 8-neighbourhood and a little more.
inline constexpr std::size_t candidateCount = 10;

struct Link {
    Index from;
    Index to;
};

// Built for two dots or more. A stop leaves it unfinished.
class CandidateGraph {
public:
    explicit CandidateGraph(std::span<const Dot> dots, StopPoll* stop = nullptr);

    // The candidates of a dot, nearest first, ties by index.
    std::span<const Index> candidatesOf(Index dot) const {
        return std::span<const Index>(candidates).subspan(static_cast<std::size_t>(dot) * stride, stride);
    }

    bool listsAsCandidate(Index dot, Index other) const {
        const auto list = candidatesOf(dot);
        return std::find(list.begin(), list.end(), other) != list.end();
    }

    // Each pair of dots of which at least one lists the other as a
    // candidate, once.
    template <class Visit>
    void forEachLink(Visit visit) const {
        for (Index dot = 0; dot < count; ++dot) {
            for (const Index other : candidatesOf(dot)) {
                if (dot < other || !listsAsCandidate(other, dot)) visit(Link{dot, other});
            }
        }
    }

private:
    Index count;
    std::size_t stride;
    std::vector<Index> candidates;  // stride nearest dots of each dot
};

}  // namespace quorvel::audio::ordering
