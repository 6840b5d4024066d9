/*
 * Keeps pos the inverse of order. Every change goes through reverseRun, which notes itself in an
 * open trial's journal. A reversal is its own inverse, so replaying them newest first restores the
 * tour.
 */
#include "dot_order/tour.h"

namespace quorvel::audio::ordering {

Tour::Tour(std::span<const Dot> allDots, std::vector<Index> inOrder)
    : dots(allDots), count(static_cast<Index>(inOrder.size())), order(std::move(inOrder)), pos(count) {
    for (Index i = 0; i < count; ++i) pos[order[i]] = i;
}

double Tour::loopLength() const {
    double total = 0;
    for (Index i = 0; i < count; ++i) total += length(order[i], order[i + 1 == count ? 0 : i + 1]);
    return total;
}

void Tour::reverseRun(Index start, Index size) {
    if (journal != nullptr) journal->emplace_back(start, size);
    Index i = start;
    // The run's last position, wrapping past the end. With count 10, start 8 and size 4, j is 1,
    // and positions 8↔1 and 9↔0 are swapped.
    Index j = start + size - 1 >= count ? start + size - 1 - count : start + size - 1;
    for (Index step = 0; step < size / 2; ++step) {
        std::swap(order[i], order[j]);
        pos[order[i]] = i;
        pos[order[j]] = j;
        i = i + 1 == count ? 0 : i + 1;
        j = j == 0 ? count - 1 : j - 1;
    }
}

Tour::Trial::Trial(Tour& tried) : tour(tried) { tour.journal = &reversals; }

Tour::Trial::~Trial() { tour.journal = nullptr; }

void Tour::Trial::undo() {
    // Otherwise each replayed reversal would be appended to the list being read.
    tour.journal = nullptr;  // the undoing itself is not noted
    for (auto reversal = reversals.rbegin(); reversal != reversals.rend(); ++reversal) {
        tour.reverseRun(reversal->first, reversal->second);
    }
    reversals.clear();
    tour.journal = &reversals;
}

}  // namespace quorvel::audio::ordering
