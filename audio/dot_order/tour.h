// The closed path being improved: the dots in order, where each one stands,
// and the moves that change it, which a trial notes so that it can undo them.
#pragma once

#include <span>
#include <utility>
#include <vector>

#include "dot.h"
#include "dot_order.h"
#include "dot_order/dot_index.h"

namespace quorvel::audio::ordering {

class Tour {
public:
    // order: every dot once.
    Tour(std::span<const Dot> dots, std::vector<Index> order);

    Index size() const { return count; }
    Index at(Index position) const { return order[position]; }
    Index positionOf(Index dot) const { return pos[dot]; }
    Index successor(Index dot) const { return order[pos[dot] + 1 == count ? 0 : pos[dot] + 1]; }
    Index predecessor(Index dot) const { return order[pos[dot] == 0 ? count - 1 : pos[dot] - 1]; }
    Index next(Index dot, bool forward) const { return forward ? successor(dot) : predecessor(dot); }

    // Whether b lies on the way from a to c, going in the direction given.
    bool between(Index a, Index b, Index c, bool forward) const {
        const Index ab = forward ? pos[b] + count - pos[a] : pos[a] + count - pos[b];
        const Index ac = forward ? pos[c] + count - pos[a] : pos[a] + count - pos[c];
        return ab % count <= ac % count;
    }

    double length(Index a, Index b) const { return distance(dots[a], dots[b]); }
    // Around the whole loop.
    double loopLength() const;

    // Reverses the order from position start on for size places, around the
    // end of the order if need be.
    void reverseRun(Index start, Index size);
    // Reverses the path from dot from forward to dot to; the shorter of it and
    // the rest of the loop is turned, which makes the same loop.
    void reversePath(Index from, Index to) {
        const Index i = pos[from];
        const Index j = pos[to];
        const Index size = (j >= i ? j - i : j + count - i) + 1;
        if (2 * size <= count) {
            reverseRun(i, size);
        } else if (size < count) {
            reverseRun(j + 1 == count ? 0 : j + 1, count - size);
        }
    }
    // Replaces the links a-b and c-d by a-c and b-d, where b follows a and d
    // follows c in one direction around the loop.
    void exchange(Index a, Index b, Index c, Index d) {
        if (successor(a) == b) {
            reversePath(b, c);
        } else {
            reversePath(a, d);
        }
    }

    std::vector<Index> takeOrder() && { return std::move(order); }

    // While a trial lasts, the tour's reversals are noted; undo() turns them
    // back, newest first, and the tour is as it was when the trial began.
    class Trial {
    public:
        explicit Trial(Tour& tour);
        ~Trial();
        Trial(const Trial&) = delete;
        Trial& operator=(const Trial&) = delete;
        void undo();

    private:
        Tour& tour;
        std::vector<std::pair<Index, Index>> reversals;  // start and size of each reverseRun
    };

private:
    std::span<const Dot> dots;
    Index count;
    std::vector<Index> order;
    std::vector<Index> pos;  // where each dot stands in order
    std::vector<std::pair<Index, Index>>* journal = nullptr;  // the open trial's notes
};

}  // namespace quorvel::audio::ordering
