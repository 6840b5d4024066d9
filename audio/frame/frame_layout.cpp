#include "frame/frame_layout.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <utility>

#include "frame/jump.h"

namespace quorvel::audio {

namespace {

// Strokes joined by drawn moves, between two jumps; the last one leads back
// to the first place of the frame when no jump follows it.
struct Stretch {
    std::size_t firstStroke = 0;
    std::size_t strokeCount = 0;
    double length = 0;
    bool endsWithJump = false;
    double jumpLength = 0;  // of the jump after it

    bool isDot() const { return length == 0; }
    // A dot weighs as a pixel of stroke.
    double weight() const { return isDot() ? 1 : length; }
    // A line needs a period to be drawn at all; a dot needs none, since its
    // sample stays lit while the jump leaves slowly, unless nothing follows.
    std::size_t leastPeriods() const { return isDot() && endsWithJump ? 0 : 1; }
};

std::vector<Stretch> stretchesOf(const Drawing& drawing, double longestDrawnMove) {
    std::vector<Stretch> stretches;
    const std::size_t count = drawing.size();
    Stretch current;
    for (std::size_t i = 0; i < count; ++i) {
        current.length += drawing[i].length();
        ++current.strokeCount;
        const double move = distance(drawing[i].last(), drawing[(i + 1) % count].first());
        if (move > longestDrawnMove) {
            current.endsWithJump = true;
            current.jumpLength = move;
            stretches.push_back(current);
            current = Stretch{i + 1};
        } else {
            current.length += move;
            if (i + 1 == count) stretches.push_back(current);
        }
    }
    return stretches;
}

// Samples that do not depend on the drawing speed: each stretch's last place
// before a jump and the places inside the crossing, as many as its periods.
std::size_t fixedSamples(const std::vector<Stretch>& stretches) {
    std::size_t fixed = 0;
    for (const Stretch& stretch : stretches) {
        if (stretch.endsWithJump) fixed += static_cast<std::size_t>(jumpPeriods(stretch.jumpLength));
    }
    return fixed;
}

// Whole numbers, each at least its least, adding up to total, each as near
// total * weight / (sum of weights) as that allows, by largest remainders.
// Needs total >= the sum of the leasts.
std::vector<std::size_t> apportion(const std::vector<Stretch>& stretches, std::size_t total) {
    const std::size_t count = stretches.size();
    std::vector<std::size_t> shares(count, 0);
    std::vector<bool> held(count, false);
    // Those whose fair share falls below their least get their least; the
    // lightest go first, and each one held makes the rest's shares smaller.
    std::vector<std::size_t> byWeight;
    for (std::size_t i = 0; i < count; ++i) {
        if (stretches[i].leastPeriods() > 0) byWeight.push_back(i);
    }
    std::stable_sort(byWeight.begin(), byWeight.end(),
                     [&](std::size_t a, std::size_t b) { return stretches[a].weight() < stretches[b].weight(); });
    double weight = 0;
    for (const Stretch& stretch : stretches) weight += stretch.weight();
    std::size_t left = total;
    for (const std::size_t i : byWeight) {
        if (static_cast<double>(left) * stretches[i].weight() / weight >= 1) break;
        held[i] = true;
        shares[i] = 1;
        left -= 1;
        weight -= stretches[i].weight();
    }
    std::vector<std::pair<double, std::size_t>> remainders;
    std::size_t given = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (held[i]) continue;
        const double fair = static_cast<double>(left) * stretches[i].weight() / weight;
        shares[i] = static_cast<std::size_t>(std::floor(fair));
        given += shares[i];
        remainders.emplace_back(fair - std::floor(fair), i);
    }
    std::sort(remainders.begin(), remainders.end(),
              [](const auto& a, const auto& b) { return a.first > b.first || (a.first == b.first && a.second < b.second); });
    for (std::size_t k = 0; given < left && k < remainders.size(); ++k, ++given) ++shares[remainders[k].second];
    if (given < left && count > 0) shares[count - 1] += left - given;
    return shares;
}

// The sample periods each stretch is drawn in (for a dot, the samples it is
// held beyond the first), as the plan says.
std::vector<std::size_t> drawingPeriods(const std::vector<Stretch>& stretches, const FramePlan& plan) {
    if (!plan.overBudget) {
        return apportion(stretches, plan.samples - fixedSamples(stretches));
    }
    std::vector<std::size_t> periods;
    for (const Stretch& stretch : stretches) {
        const double atHighest = stretch.isDot() ? 0 : std::ceil(stretch.length / plan.highestSpeed);
        periods.push_back(std::max(stretch.leastPeriods(), static_cast<std::size_t>(atHighest)));
    }
    return periods;
}

FramePlan planWith(const Drawing& drawing, std::size_t budget, double highestSpeed, double longestDrawnMove) {
    const std::vector<Stretch> stretches = stretchesOf(drawing, longestDrawnMove);
    FramePlan plan;
    plan.highestSpeed = highestSpeed;
    plan.longestDrawnMove = longestDrawnMove;
    std::size_t least = 0;
    double weight = 0;
    for (const Stretch& stretch : stretches) {
        least += stretch.leastPeriods();
        weight += stretch.weight();
        if (!stretch.isDot()) plan.drawnLength += stretch.length;
        if (stretch.endsWithJump) {
            ++plan.jumps;
            plan.jumpLength += stretch.jumpLength;
            plan.jumpPeriods += static_cast<std::size_t>(jumpPeriods(stretch.jumpLength));
        }
    }
    const std::size_t fixed = fixedSamples(stretches);
    plan.samples = budget;
    plan.overBudget = budget < fixed + least ||
                      weight / static_cast<double>(budget - fixed) > highestSpeed;
    const std::vector<std::size_t> periods = drawingPeriods(stretches, plan);
    if (plan.overBudget) plan.samples = fixed + std::accumulate(periods.begin(), periods.end(), std::size_t{0});
    std::size_t linePeriods = 0;
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        if (!stretches[i].isDot()) linePeriods += periods[i];
    }
    plan.drawingSpeed = linePeriods > 0 ? plan.drawnLength / static_cast<double>(linePeriods) : 0;
    return plan;
}

// The places of a stretch in order, without repeats; a stretch that closes
// onto the frame's start ends there.
std::vector<Place> stretchPlaces(const Drawing& drawing, const Stretch& stretch) {
    std::vector<Place> places;
    for (std::size_t i = stretch.firstStroke; i < stretch.firstStroke + stretch.strokeCount; ++i) {
        for (const Place place : drawing[i].places) {
            if (places.empty() || !(places.back() == place)) places.push_back(place);
        }
    }
    if (!stretch.endsWithJump && !(places.back() == drawing.front().first())) places.push_back(drawing.front().first());
    return places;
}

// A line of places, measured along its length.
class MeasuredLine {
public:
    explicit MeasuredLine(std::vector<Place> line) : places(std::move(line)), arcs(places.size(), 0) {
        for (std::size_t i = 1; i < places.size(); ++i) arcs[i] = arcs[i - 1] + distance(places[i - 1], places[i]);
    }

    double length() const { return arcs.back(); }

    Place at(double arc) const {
        const auto after = std::upper_bound(arcs.begin(), arcs.end(), arc);
        if (after == arcs.begin()) return places.front();
        if (after == arcs.end()) return places.back();
        const auto i = static_cast<std::size_t>(after - arcs.begin());
        const double along = (arc - arcs[i - 1]) / (arcs[i] - arcs[i - 1]);
        return {places[i - 1].x + along * (places[i].x - places[i - 1].x),
                places[i - 1].y + along * (places[i].y - places[i - 1].y)};
    }

    // The place strictly between two arcs that lies farthest from the
    // straight line between the places at them: its arc and how far.
    std::pair<double, double> farthestBetween(double from, double to) const {
        const Place a = at(from);
        const Place b = at(to);
        std::pair<double, double> farthest{from, 0};
        const auto first = std::upper_bound(arcs.begin(), arcs.end(), from);
        for (auto i = first; i != arcs.end() && *i < to; ++i) {
            const double away = distanceToSegment(places[static_cast<std::size_t>(i - arcs.begin())], a, b);
            if (away > farthest.second) farthest = {*i, away};
        }
        return farthest;
    }

private:
    std::vector<Place> places;
    std::vector<double> arcs;
};

// A corner that the straight line between two samples would leave farther
// away than this gets a sample of its own.
constexpr double cornerTolerance = 0.75;

// The line's samples: `periods` even steps from its start, and its end when
// endSampled. Where the straight line between two samples cuts a corner of
// the line by more than the tolerance, one of them moves onto the corner when
// that cuts no corner elsewhere deeper: the picture's fine detail stays on
// the beam, at the cost of a little evenness there.
void placeAlong(const MeasuredLine& line, std::size_t periods, bool endSampled, std::vector<Place>& out) {
    const double step = line.length() / static_cast<double>(periods);
    // arcs[periods] is the line's end, sampled or not; it never moves, nor does the start.
    std::vector<double> arcs(periods + 1);
    for (std::size_t j = 0; j <= periods; ++j) arcs[j] = static_cast<double>(j) * step;
    arcs[periods] = line.length();
    const auto cut = [&](double from, double to) { return line.farthestBetween(from, to).second; };
    for (std::size_t j = 0; j < periods; ++j) {
        const auto [corner, away] = line.farthestBetween(arcs[j], arcs[j + 1]);
        if (away <= cornerTolerance) continue;
        double bestGain = 0;
        std::size_t moved = 0;
        if (j + 1 < periods) {
            const double before = std::max(away, cut(arcs[j + 1], arcs[j + 2]));
            const double after = std::max(cut(arcs[j], corner), cut(corner, arcs[j + 2]));
            if (before - after > bestGain) {
                bestGain = before - after;
                moved = j + 1;
            }
        }
        if (j > 0) {
            const double before = std::max(away, cut(arcs[j - 1], arcs[j]));
            const double after = std::max(cut(arcs[j - 1], corner), cut(corner, arcs[j + 1]));
            if (before - after > bestGain) moved = j;
        }
        if (moved > 0) arcs[moved] = corner;
    }
    if (!endSampled) arcs.pop_back();
    for (const double arc : arcs) out.push_back(line.at(arc));
}

}  // namespace

FramePlan planFrame(const Drawing& drawing, std::size_t budget, double highestSpeed) {
    // Moves of a pixel step are always drawn; then those no longer than the
    // drawing speed that gives.
    constexpr double pixelStep = std::numbers::sqrt2 * (1 + 1e-9);
    const FramePlan first = planWith(drawing, budget, highestSpeed, pixelStep);
    return planWith(drawing, budget, highestSpeed, std::max(pixelStep, first.drawingSpeed));
}

std::vector<Place> layOutFrame(const Drawing& drawing, const FramePlan& plan) {
    const std::vector<Stretch> stretches = stretchesOf(drawing, plan.longestDrawnMove);
    const std::vector<std::size_t> periods = drawingPeriods(stretches, plan);
    std::vector<Place> frame;
    frame.reserve(plan.samples);
    for (std::size_t s = 0; s < stretches.size(); ++s) {
        const Stretch& stretch = stretches[s];
        const std::vector<Place> line = stretchPlaces(drawing, stretch);
        const std::size_t samples = periods[s] + (stretch.endsWithJump ? 1 : 0);
        if (stretch.isDot()) {
            frame.insert(frame.end(), samples, line.front());
        } else {
            placeAlong(MeasuredLine(line), periods[s], stretch.endsWithJump, frame);
        }
        if (stretch.endsWithJump) {
            const Place from = line.back();
            const Place to = drawing[(stretch.firstStroke + stretch.strokeCount) % drawing.size()].first();
            const int crossing = jumpPeriods(stretch.jumpLength);
            for (int period = 1; period < crossing; ++period) frame.push_back(jumpPlace(from, to, period, crossing));
        }
    }
    return frame;
}

}  // namespace quorvel::audio
