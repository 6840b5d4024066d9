#include "dot_order.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <utility>

namespace quorvel::audio {

std::vector<Dot> findDots(const vellumar::BMP& picture, DotChoice choice, std::size_t most) {
    const int width = picture.getWidth();
    const int height = picture.getHeight();
    const auto isDot = [&](int x, int y) { return (picture.row(y)[x].red == 0) != choice.invert; };
    const auto isInner = [&](int x, int y) {
        return x > 0 && y > 0 && x < width - 1 && y < height - 1 && isDot(x - 1, y) && isDot(x + 1, y) &&
               isDot(x, y - 1) && isDot(x, y + 1);
    };
    std::vector<Dot> dots;
    for (int y = 0; y < height && dots.size() <= most; ++y) {
        for (int x = 0; x < width && dots.size() <= most; ++x) {
            if (isDot(x, y) && !(choice.outline && isInner(x, y))) dots.push_back(Dot{x, y});
        }
    }
    return dots;
}

bool isPixelStep(Dot from, Dot to) { return std::abs(from.x - to.x) <= 1 && std::abs(from.y - to.y) <= 1; }

double distance(Dot from, Dot to) {
    const auto dx = static_cast<double>(from.x - to.x);
    const auto dy = static_cast<double>(from.y - to.y);
    return std::sqrt(dx * dx + dy * dy);
}

PathSummary summarizePath(std::span<const Dot> inOrder) {
    PathSummary summary;
    for (std::size_t i = 0; i < inOrder.size(); ++i) {
        const Dot from = inOrder[i];
        const Dot to = inOrder[i + 1 < inOrder.size() ? i + 1 : 0];
        summary.length += distance(from, to);
        if (!isPixelStep(from, to)) ++summary.jumps;
    }
    return summary;
}

namespace {

using Index = std::uint32_t;
constexpr Index none = std::numeric_limits<Index>::max();

std::int64_t squaredDistance(Dot from, Dot to) {
    const std::int64_t dx = from.x - to.x;
    const std::int64_t dy = from.y - to.y;
    return dx * dx + dy * dy;
}

// Dots bucketed in square cells of about two members each, for the searches
// of nearest dots. The members are all dots, or those listed (in increasing
// order); listed members can be taken out.
class CellGrid {
public:
    explicit CellGrid(std::span<const Dot> allDots, std::span<const Index> listed = {})
        : dots(allDots), members(listed) {
        const std::size_t memberCount = members.empty() ? dots.size() : members.size();
        int minX = std::numeric_limits<int>::max(), minY = minX, maxX = std::numeric_limits<int>::min(), maxY = maxX;
        forEachMember([&](Index member) {
            minX = std::min(minX, dots[member].x);
            maxX = std::max(maxX, dots[member].x);
            minY = std::min(minY, dots[member].y);
            maxY = std::max(maxY, dots[member].y);
        });
        if (memberCount == 0) minX = maxX = minY = maxY = 0;
        originX = minX;
        originY = minY;
        const double area = (static_cast<double>(maxX - minX) + 1) * (static_cast<double>(maxY - minY) + 1);
        const double perMember = area / static_cast<double>(std::max<std::size_t>(memberCount, 1));
        cellSize = std::max(1, static_cast<int>(std::lround(std::sqrt(2 * perMember))));
        columns = (maxX - minX) / cellSize + 1;
        rows = (maxY - minY) / cellSize + 1;

        const std::size_t cellCount = static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows);
        cellStart.assign(cellCount + 1, 0);
        forEachMember([&](Index member) { ++cellStart[cellOf(dots[member]) + 1]; });
        std::partial_sum(cellStart.begin(), cellStart.end(), cellStart.begin());
        liveEnd.assign(cellStart.begin(), cellStart.end() - 1);
        slots.resize(memberCount);
        if (!members.empty()) slotOf.resize(memberCount);
        forEachMember([&](Index member) {
            const Index slot = liveEnd[cellOf(dots[member])]++;
            slots[slot] = member;
            if (!members.empty()) slotOf[ordinal(member)] = slot;
        });
    }

    // The k members nearest to at, nearest first, ties by index; skip is
    // never among them.
    void nearest(Dot at, Index skip, std::size_t k, std::vector<Index>& found) const {
        best.clear();
        const int atColumn = std::clamp((at.x - originX) / cellSize, 0, columns - 1);
        const int atRow = std::clamp((at.y - originY) / cellSize, 0, rows - 1);
        const int lastRing = std::max(columns, rows);
        for (int ring = 0; ring <= lastRing; ++ring) {
            for (int row = atRow - ring; row <= atRow + ring; ++row) {
                if (row < 0 || row >= rows) continue;
                const bool edgeRow = row == atRow - ring || row == atRow + ring;
                for (int column = atColumn - ring; column <= atColumn + ring; column += edgeRow ? 1 : 2 * ring) {
                    if (column >= 0 && column < columns) visitCell(row * columns + column, at, skip, k);
                    if (ring == 0) break;
                }
            }
            // Every member of the next ring is at least ring * cellSize + 1
            // away along one axis.
            const std::int64_t reach = static_cast<std::int64_t>(ring) * cellSize + 1;
            if (best.size() == k && best.back().first < reach * reach) break;
        }
        found.clear();
        for (const auto& [squared, member] : best) found.push_back(member);
    }

    // Takes out a listed member.
    void remove(Index member) {
        const std::size_t cell = cellOf(dots[member]);
        const Index slot = slotOf[ordinal(member)];
        const Index last = slots[--liveEnd[cell]];
        slots[slot] = last;
        slotOf[ordinal(last)] = slot;
    }

private:
    template <class Visit>
    void forEachMember(Visit visit) const {
        if (members.empty()) {
            for (Index dot = 0; dot < dots.size(); ++dot) visit(dot);
        } else {
            for (const Index member : members) visit(member);
        }
    }

    Index ordinal(Index member) const {
        return static_cast<Index>(std::lower_bound(members.begin(), members.end(), member) - members.begin());
    }

    std::size_t cellOf(Dot dot) const {
        return static_cast<std::size_t>((dot.y - originY) / cellSize) * static_cast<std::size_t>(columns) +
               static_cast<std::size_t>((dot.x - originX) / cellSize);
    }

    void visitCell(int cell, Dot at, Index skip, std::size_t k) const {
        const auto cellIndex = static_cast<std::size_t>(cell);
        for (std::size_t slot = cellStart[cellIndex]; slot < liveEnd[cellIndex]; ++slot) {
            const Index member = slots[slot];
            if (member == skip) continue;
            const std::pair candidate{squaredDistance(at, dots[member]), member};
            if (best.size() == k && !(candidate < best.back())) continue;
            if (best.size() == k) best.pop_back();
            best.insert(std::upper_bound(best.begin(), best.end(), candidate), candidate);
        }
    }

    std::span<const Dot> dots;
    std::span<const Index> members;
    int originX = 0;
    int originY = 0;
    int cellSize = 1;
    int columns = 1;
    int rows = 1;
    std::vector<Index> cellStart;  // a cell's members start here in slots...
    std::vector<Index> liveEnd;    // ...and end here
    std::vector<Index> slots;
    std::vector<Index> slotOf;  // where each listed member stands in slots
    mutable std::vector<std::pair<std::int64_t, Index>> best;
};

// How many nearest dots each dot keeps as candidates for its neighbours on
// the path: enough for a whole 8-neighbourhood and a little more.
constexpr std::size_t candidateCount = 10;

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
    Index below(Index bound) { return static_cast<Index>(next() % bound); }

private:
    std::uint64_t state = 0x51A7E5EEDu;
};

class PathBuilder {
public:
    explicit PathBuilder(std::span<const Dot> allDots) : dots(allDots), count(static_cast<Index>(allDots.size())) {}

    std::vector<Index> build() {
        if (count <= 3) {
            std::vector<Index> few(count);
            std::iota(few.begin(), few.end(), Index{0});
            return few;
        }
        findCandidates();
        order = greedyPath();
        pos.resize(count);
        for (Index i = 0; i < count; ++i) pos[order[i]] = i;
        queued.assign(count, false);
        pending.reserve(count);
        for (const Index dot : order) enqueue(dot);
        improve();
        perturb();
        return order;
    }

private:
    double length(Index a, Index b) const { return distance(dots[a], dots[b]); }
    Index successor(Index dot) const { return order[pos[dot] + 1 == count ? 0 : pos[dot] + 1]; }
    Index predecessor(Index dot) const { return order[pos[dot] == 0 ? count - 1 : pos[dot] - 1]; }
    Index next(Index dot, bool forward) const { return forward ? successor(dot) : predecessor(dot); }
    std::span<const Index> candidatesOf(Index dot) const {
        return std::span<const Index>(candidates).subspan(static_cast<std::size_t>(dot) * stride, stride);
    }

    void findCandidates() {
        stride = std::min<std::size_t>(candidateCount, count - 1);
        const CellGrid grid(dots);
        candidates.resize(static_cast<std::size_t>(count) * stride);
        std::vector<Index> found;
        for (Index dot = 0; dot < count; ++dot) {
            grid.nearest(dots[dot], dot, stride, found);
            std::copy(found.begin(), found.end(), candidates.begin() + static_cast<std::ptrdiff_t>(dot * stride));
        }
    }

    struct Link {
        Index from;
        Index to;
    };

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

    bool listsAsCandidate(Index dot, Index other) const {
        const auto list = candidatesOf(dot);
        return std::find(list.begin(), list.end(), other) != list.end();
    }

    // The links, shortest first; links of one length keep the order of
    // forEachLink. Most links are a pixel or two long, so a counting sort over
    // the squared lengths serves, without a list of lengths beside the links.
    std::vector<Link> linksByLength() const {
        const auto squared = [this](Link link) { return squaredDistance(dots[link.from], dots[link.to]); };
        std::int64_t longest = 0;
        std::size_t total = 0;
        forEachLink([&](Link link) {
            longest = std::max(longest, squared(link));
            ++total;
        });
        std::vector<Link> sorted(total);
        if (longest > static_cast<std::int64_t>(4 * total + 1024)) {
            std::size_t at = 0;
            forEachLink([&](Link link) { sorted[at++] = link; });
            std::stable_sort(sorted.begin(), sorted.end(),
                             [&](Link a, Link b) { return squared(a) < squared(b); });
            return sorted;
        }
        std::vector<std::size_t> start(static_cast<std::size_t>(longest) + 2, 0);
        forEachLink([&](Link link) { ++start[static_cast<std::size_t>(squared(link)) + 1]; });
        std::partial_sum(start.begin(), start.end(), start.begin());
        forEachLink([&](Link link) { sorted[start[static_cast<std::size_t>(squared(link))]++] = link; });
        return sorted;
    }

    // The greedy matching: the shortest candidate links first, each dot
    // taking at most two and no link closing a loop. That leaves paths, which
    // are then joined end to nearest end.
    std::vector<Index> greedyPath() const {
        const std::vector<Link> links = linksByLength();

        std::vector<Index> parent(count);
        std::iota(parent.begin(), parent.end(), Index{0});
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
            if (joined + 1 == count) break;
            if (degree(link.from) == 2 || degree(link.to) == 2) continue;
            const Index a = root(link.from);
            const Index b = root(link.to);
            if (a == b) continue;
            parent[a] = b;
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
            if (otherEnd[end] == none) {
                Index last = end;
                walk(end, [&last](Index dot) { last = dot; });
                otherEnd[end] = last;
                otherEnd[last] = end;
            }
        }

        CellGrid open(dots, ends);
        std::vector<Index> path;
        path.reserve(count);
        std::vector<Index> nearestEnd;
        for (Index start = ends.front();;) {
            open.remove(start);
            if (otherEnd[start] != start) open.remove(otherEnd[start]);
            walk(start, [&path](Index dot) { path.push_back(dot); });
            if (path.size() == count) break;
            open.nearest(dots[path.back()], none, 1, nearestEnd);
            start = nearestEnd.front();
        }
        return path;
    }

    // Reverses the order from position start on for size places, around the
    // end of the order if need be; what is done is noted for an undo.
    void reverseRun(Index start, Index size) {
        if (noting) undoNotes.emplace_back(start, size);
        Index i = start;
        Index j = start + size - 1 >= count ? start + size - 1 - count : start + size - 1;
        for (Index step = 0; step < size / 2; ++step) {
            std::swap(order[i], order[j]);
            pos[order[i]] = i;
            pos[order[j]] = j;
            i = i + 1 == count ? 0 : i + 1;
            j = j == 0 ? count - 1 : j - 1;
        }
    }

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

    void enqueue(Index dot) {
        if (queued[dot]) return;
        queued[dot] = true;
        pending.push_back(dot);
    }

    // Improves the path with 2-opt and Or-opt moves until none of the queued
    // dots offers one; returns the length saved. A dot is queued again
    // whenever one of its links changes.
    double improve() {
        double saved = 0;
        while (head < pending.size()) {
            const Index dot = pending[head++];
            queued[dot] = false;
            for (double gain; (gain = improveAt(dot)) > 0;) saved += gain;
            if (head > 4096 && 2 * head > pending.size()) {
                pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(head));
                head = 0;
            }
        }
        pending.clear();
        head = 0;
        return saved;
    }

    double improveAt(Index dot) {
        for (const bool forward : {true, false}) {
            if (const double gain = twoOpt(dot, forward); gain > 0) return gain;
        }
        for (const bool forward : {true, false}) {
            for (Index size = 1; size <= 3; ++size) {
                if (const double gain = orOpt(dot, size, forward); gain > 0) return gain;
            }
        }
        for (const bool forward : {true, false}) {
            if (const double gain = threeOpt(dot, forward); gain > 0) return gain;
        }
        return 0;
    }

    // Whether b lies on the way from a to c, going in the direction given.
    bool between(Index a, Index b, Index c, bool forward) const {
        const Index ab = forward ? pos[b] + count - pos[a] : pos[a] + count - pos[b];
        const Index ac = forward ? pos[c] + count - pos[a] : pos[a] + count - pos[c];
        return ab % count <= ac % count;
    }

    // A sequential 3-opt move: the links t1-t2, t3-t4 and t5-t6 give way to
    // t2-t3, t4-t5 and t6-t1, each new link found among the candidates. It
    // finds what 2-opt and Or-opt cannot, such as a loop entered at the wrong
    // place: both ways in and out of it change at once.
    double threeOpt(Index t1, bool forward) {
        const Index t2 = next(t1, forward);
        const double removed12 = length(t1, t2);
        for (const Index t3 : candidatesOf(t2)) {
            const double gain1 = removed12 - length(t2, t3);
            if (gain1 <= minimumGain) break;
            if (t3 == t1) continue;
            for (const bool t4Follows : {true, false}) {
                const Index t4 = next(t3, t4Follows == forward);
                if (t4 == t2 || t4 == t1) continue;
                const double gain2 = gain1 + length(t3, t4);
                for (const Index t5 : candidatesOf(t4)) {
                    const double gain3 = gain2 - length(t4, t5);
                    if (gain3 <= minimumGain) break;
                    if (t5 == t1 || t5 == t2 || t5 == t3) continue;
                    // Where t5 lies decides which of its neighbours can be t6.
                    const bool inFirstPart = t4Follows ? between(t2, t5, t3, forward) : between(t2, t5, t4, forward);
                    for (const bool t6Follows : {true, false}) {
                        if (t4Follows && !inFirstPart) break;
                        if (!t4Follows && t6Follows != inFirstPart) continue;
                        const Index t6 = next(t5, t6Follows == forward);
                        if (t6 == t1 || t6 == t4) continue;
                        if (t4Follows && !between(t2, t6, t3, forward)) continue;
                        const double gain = gain3 + length(t5, t6) - length(t6, t1);
                        if (gain <= minimumGain) continue;
                        if (t4Follows && t6Follows) {
                            // t1 [t2..t5][t6..t3] t4 becomes t1 [t6..t3][t2..t5] t4.
                            exchange(t1, t2, t5, t6);
                            exchange(t1, t5, t3, t4);
                            exchange(t1, t3, t6, t2);
                        } else if (t4Follows) {
                            // t1 [t2..t6][t5..t3] t4: both stretches turned.
                            exchange(t1, t2, t6, t5);
                            exchange(t2, t5, t3, t4);
                        } else {
                            exchange(t1, t2, t4, t3);
                            exchange(t1, t4, t6, t5);
                        }
                        for (const Index touched : {t1, t2, t3, t4, t5, t6}) enqueue(touched);
                        return gain;
                    }
                }
            }
        }
        return 0;
    }

    static constexpr double minimumGain = 1e-7;

    double twoOpt(Index a, bool forward) {
        const Index b = next(a, forward);
        const double ab = length(a, b);
        for (const Index c : candidatesOf(a)) {
            const double ac = length(a, c);
            if (ac >= ab) break;
            const Index d = next(c, forward);
            if (c == b || d == a) continue;
            const double gain = ab + length(c, d) - ac - length(b, d);
            if (gain > minimumGain) {
                exchange(a, b, c, d);
                for (const Index touched : {a, b, c, d}) enqueue(touched);
                return gain;
            }
        }
        return 0;
    }

    // Moves the size dots from first on (in the direction given) between two
    // neighbours elsewhere on the loop, turned round or not.
    double orOpt(Index first, Index size, bool forward) {
        if (count < size + 5) return 0;
        Index last = first;
        for (Index step = 1; step < size; ++step) last = next(last, forward);
        const Index before = next(first, !forward);
        const Index after = next(last, forward);
        const double removed = length(before, first) + length(last, after) - length(before, after);
        if (removed <= minimumGain) return 0;
        const auto inRun = [&](Index dot) {
            for (Index at = first, step = 0; step < size; ++step, at = next(at, forward)) {
                if (at == dot) return true;
            }
            return false;
        };
        for (const Index end : {first, last}) {
            for (const Index c : candidatesOf(end)) {
                const double joinC = length(c, end);
                if (joinC >= removed) break;
                if (inRun(c)) continue;
                for (const bool cForward : {true, false}) {
                    const Index e = next(c, cForward);
                    if (inRun(e)) continue;
                    const Index otherEnd = end == first ? last : first;
                    const double gain = removed - (joinC + length(otherEnd, e) - length(c, e));
                    if (gain <= minimumGain) continue;
                    // Written as the link u-w, w following u in the run's
                    // direction: u takes runStart, w takes runEnd.
                    const bool wFollows = cForward == forward;
                    const Index u = wFollows ? c : e;
                    const Index w = wFollows ? e : c;
                    const Index toU = wFollows ? end : otherEnd;
                    if (w == before) continue;  // the run would only trade places with before
                    moveRun(first, last, before, after, u, w, toU == last);
                    for (const Index touched : {first, last, before, after, u, w}) enqueue(touched);
                    return gain;
                }
            }
        }
        return 0;
    }

    // The loop, read in the run's direction, is before first..last after ... u w
    // ...; it becomes before after ... u last..first w (turned) or
    // u first..last w (not turned).
    void moveRun(Index first, Index last, Index before, Index after, Index u, Index w, bool turned) {
        exchange(before, first, u, w);  // before u ... after last..first w
        if (u != after) exchange(before, u, after, last);
        if (!turned) exchange(u, last, first, w);
    }

    // Iterated local search: cuts the loop after a dot and after three dots
    // near it, lets the middle stretches trade places (a double bridge),
    // improves around the change, and keeps the result only when the loop got
    // shorter. The number of tries grows with the dots up to a bound, which
    // keeps large pictures fast; a loop of pixel steps only, as long as the
    // count of its dots, cannot get shorter and is left alone.
    void perturb() {
        constexpr std::uint64_t triesPerDot = 2;
        constexpr std::uint64_t mostTries = 5000;
        if (count < 8 || loopLength() <= count + minimumGain) return;
        const std::uint64_t tries = std::min(triesPerDot * count, mostTries);
        SplitMix random;
        noting = true;
        for (std::uint64_t attempt = 0; attempt < tries; ++attempt) {
            const Index centre = random.below(count);
            std::array<Index, 3> cuts{pos[centre], 0, 0};
            const auto near = candidatesOf(centre);
            for (std::size_t k = 1; k < cuts.size(); ++k) cuts[k] = pos[near[random.below(static_cast<Index>(near.size()))]];
            std::sort(cuts.begin(), cuts.end());
            if (cuts[0] == cuts[1] || cuts[1] == cuts[2]) continue;
            undoNotes.clear();
            const auto at = [&](Index position) { return order[position == count ? 0 : position]; };
            const Index a = at(cuts[0]), b1 = at(cuts[0] + 1), bEnd = at(cuts[1]), c1 = at(cuts[1] + 1),
                        cEnd = at(cuts[2]), d = at(cuts[2] + 1);
            double change = length(a, c1) + length(cEnd, b1) + length(bEnd, d) - length(a, b1) -
                            length(bEnd, c1) - length(cEnd, d);
            // b1..bEnd and c1..cEnd trade places: each is turned, then both together.
            const Index firstSize = cuts[1] - cuts[0];
            const Index secondSize = cuts[2] - cuts[1];
            const Index runStart = cuts[0] + 1 == count ? 0 : cuts[0] + 1;
            reverseRun(runStart, firstSize);
            reverseRun((runStart + firstSize) % count, secondSize);
            reverseRun(runStart, firstSize + secondSize);
            for (const Index touched : {a, b1, bEnd, c1, cEnd, d}) enqueue(touched);
            change -= improve();
            if (change < -minimumGain) continue;
            noting = false;
            for (auto note = undoNotes.rbegin(); note != undoNotes.rend(); ++note) reverseRun(note->first, note->second);
            noting = true;
        }
        noting = false;
    }

    double loopLength() const {
        double total = 0;
        for (Index i = 0; i < count; ++i) total += length(order[i], order[i + 1 == count ? 0 : i + 1]);
        return total;
    }

    std::span<const Dot> dots;
    Index count;
    std::size_t stride = 0;
    std::vector<Index> candidates;  // stride nearest dots of each dot, nearest first
    std::vector<Index> order;
    std::vector<Index> pos;  // where each dot stands in order
    std::vector<bool> queued;
    std::vector<Index> pending;
    std::size_t head = 0;
    bool noting = false;
    std::vector<std::pair<Index, Index>> undoNotes;
};

}  // namespace

std::vector<std::uint32_t> orderDots(std::span<const Dot> dots) { return PathBuilder(dots).build(); }

}  // namespace quorvel::audio
