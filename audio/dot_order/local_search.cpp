#include "dot_order/local_search.h"

namespace quorvel::audio::ordering {

// The moves and the loop over the queue stay in one piece: declared inline,
// the compiler keeps them so, where separate calls would cost about a tenth
// of the time.

LocalSearch::LocalSearch(Tour& improved, const CandidateGraph& candidates, StopPoll* stopPoll)
    : tour(improved), graph(candidates), queue(improved.size()), stop(stopPoll) {}

double LocalSearch::improve() {
    double saved = 0;
    while (!queue.empty()) {
        if (stop != nullptr && (*stop)()) break;
        const Index dot = queue.pop();
        for (double gain; (gain = improveAt(dot)) > 0;) saved += gain;
    }
    return saved;
}

inline double LocalSearch::improveAt(Index dot) {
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

inline double LocalSearch::twoOpt(Index a, bool forward) {
    const Index b = tour.next(a, forward);
    const double ab = tour.length(a, b);
    for (const Index c : graph.candidatesOf(a)) {
        const double ac = tour.length(a, c);
        if (ac >= ab) break;
        const Index d = tour.next(c, forward);
        if (c == b || d == a) continue;
        const double gain = ab + tour.length(c, d) - ac - tour.length(b, d);
        if (gain > minimumGain) {
            tour.exchange(a, b, c, d);
            for (const Index touched : {a, b, c, d}) enqueue(touched);
            return gain;
        }
    }
    return 0;
}

// Moves the size dots from first on (in the direction given) between two
// neighbours elsewhere on the loop, turned round or not.
inline double LocalSearch::orOpt(Index first, Index size, bool forward) {
    if (tour.size() < size + 5) return 0;
    Index last = first;
    for (Index step = 1; step < size; ++step) last = tour.next(last, forward);
    const Index before = tour.next(first, !forward);
    const Index after = tour.next(last, forward);
    const double removed = tour.length(before, first) + tour.length(last, after) - tour.length(before, after);
    if (removed <= minimumGain) return 0;
    const auto inRun = [&](Index dot) {
        for (Index at = first, step = 0; step < size; ++step, at = tour.next(at, forward)) {
            if (at == dot) return true;
        }
        return false;
    };
    for (const Index end : {first, last}) {
        for (const Index c : graph.candidatesOf(end)) {
            const double joinC = tour.length(c, end);
            if (joinC >= removed) break;
            if (inRun(c)) continue;
            for (const bool cForward : {true, false}) {
                const Index e = tour.next(c, cForward);
                if (inRun(e)) continue;
                const Index otherEnd = end == first ? last : first;
                const double gain = removed - (joinC + tour.length(otherEnd, e) - tour.length(c, e));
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
inline void LocalSearch::moveRun(Index first, Index last, Index before, Index after, Index u, Index w, bool turned) {
    tour.exchange(before, first, u, w);  // before u ... after last..first w
    if (u != after) tour.exchange(before, u, after, last);
    if (!turned) tour.exchange(u, last, first, w);
}

// A sequential 3-opt move: the links t1-t2, t3-t4 and t5-t6 give way to
// t2-t3, t4-t5 and t6-t1, each new link found among the candidates. It finds
// what 2-opt and Or-opt cannot, such as a loop entered at the wrong place:
// both ways in and out of it change at once.
double LocalSearch::threeOpt(Index t1, bool forward) {
    const Index t2 = tour.next(t1, forward);
    const double removed12 = tour.length(t1, t2);
    for (const Index t3 : graph.candidatesOf(t2)) {
        const double gain1 = removed12 - tour.length(t2, t3);
        if (gain1 <= minimumGain) break;
        if (t3 == t1) continue;
        for (const bool t4Follows : {true, false}) {
            const Index t4 = tour.next(t3, t4Follows == forward);
            if (t4 == t2 || t4 == t1) continue;
            const double gain2 = gain1 + tour.length(t3, t4);
            for (const Index t5 : graph.candidatesOf(t4)) {
                const double gain3 = gain2 - tour.length(t4, t5);
                if (gain3 <= minimumGain) break;
                if (t5 == t1 || t5 == t2 || t5 == t3) continue;
                // Where t5 lies decides which of its neighbours can be t6.
                const bool inFirstPart =
                    t4Follows ? tour.between(t2, t5, t3, forward) : tour.between(t2, t5, t4, forward);
                for (const bool t6Follows : {true, false}) {
                    if (t4Follows && !inFirstPart) break;
                    if (!t4Follows && t6Follows != inFirstPart) continue;
                    const Index t6 = tour.next(t5, t6Follows == forward);
                    if (t6 == t1 || t6 == t4) continue;
                    if (t4Follows && !tour.between(t2, t6, t3, forward)) continue;
                    const double gain = gain3 + tour.length(t5, t6) - tour.length(t6, t1);
                    if (gain <= minimumGain) continue;
                    if (t4Follows && t6Follows) {
                        // t1 [t2..t5][t6..t3] t4 becomes t1 [t6..t3][t2..t5] t4.
                        tour.exchange(t1, t2, t5, t6);
                        tour.exchange(t1, t5, t3, t4);
                        tour.exchange(t1, t3, t6, t2);
                    } else if (t4Follows) {
                        // t1 [t2..t6][t5..t3] t4: both stretches turned.
                        tour.exchange(t1, t2, t6, t5);
                        tour.exchange(t2, t5, t3, t4);
                    } else {
                        tour.exchange(t1, t2, t4, t3);
                        tour.exchange(t1, t4, t6, t5);
                    }
                    for (const Index touched : {t1, t2, t3, t4, t5, t6}) enqueue(touched);
                    return gain;
                }
            }
        }
    }
    return 0;
}

}  // namespace quorvel::audio::ordering
