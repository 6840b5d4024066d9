/*
 * Turns each animation picture into repeated stereo frames. show() counts the whole refresh frames
 * the picture earns up to its end time and draws it from where the previously shown picture left
 * the beam. planShowing then shares those frames among one or two frame lengths. Calls go in
 * picture order, because elapsed, entry and the last picture's size carry from one call to the
 * next.
 */
#include "motion/picture_sequence.h"

#include <algorithm>

namespace quorvel::audio {

PictureSequence::PictureSequence(std::size_t samplesPerFrame, int rate, const Mapping& mapping_, double highestSpeed_)
    : budget(samplesPerFrame),
      mapping(mapping_),
      highestSpeed(highestSpeed_),
      clock(rate / static_cast<double>(samplesPerFrame)) {}

std::vector<RepeatedFrame> PictureSequence::show(const OrderedPicture& picture, double until) {
    const std::int64_t frames = clock.framesBetween(elapsed, until);
    // Time moves on even for a skipped picture, whose entry and size are left unchanged, so the
    // next picture is drawn from the last one actually shown.
    elapsed = until;
    if (frames <= 0) {
        ++counted.skipped;
        return {};
    }
    Drawing drawing;
    if (picture.dots == 0) {
        // This is a single place at the middle: a picture 640 pixels wide gives 319.5, between the
        // two centre columns.
        drawing.push_back({{Place{(picture.width - 1) / 2.0, (picture.height - 1) / 2.0}}});
        ++counted.empty;
    } else {
        Entry carried = entry;
        if (lastWidth > 0) {
            carried.place = samePlaceIn(entry.place, lastWidth, lastHeight, picture.width, picture.height);
        } else {
            // The first picture starts as a still picture does.
            carried = Entry{};
        }
        drawing = enterPicture(picture, carried);
    }
    entry = entryAfter(drawing);
    lastWidth = picture.width;
    lastHeight = picture.height;

    std::vector<RepeatedFrame> shown;
    const std::vector<PlannedFrames> plans = planShowing(drawing, budget, frames, highestSpeed);
    for (const PlannedFrames& planned : plans) {
        std::vector<Place> places = layOutFrame(drawing, planned.plan);
        if (planned.cut) places.resize(planned.samples);
        shown.push_back({signalOf(places, picture.width, picture.height, mapping), planned.count});
        counted.samples += static_cast<std::uint64_t>(places.size()) * static_cast<std::uint64_t>(planned.count);
    }
    ++counted.pictures;
    counted.frames += frames;
    counted.dots += picture.dots;
    counted.mostDots = std::max(counted.mostDots, picture.dots);
    if (plans.front().plan.samples > budget) ++counted.fewerFrames;
    if (std::any_of(plans.begin(), plans.end(), [](const PlannedFrames& p) { return p.cut; })) ++counted.cut;
    // The first shown picture sets the minimum outright, because taking min with the starting 0
    // would keep it at 0.
    counted.fewestFramesHeld = counted.pictures == 1 ? frames : std::min(counted.fewestFramesHeld, frames);
    counted.mostFramesHeld = std::max(counted.mostFramesHeld, frames);
    return shown;
}

}  // namespace quorvel::audio
