// The frames of an animation's pictures, one picture after another: each
// held for its share of whole refresh frames, each path started where the
// last one left the beam and going on its way, so that a still part of the
// pictures draws the same frames; a picture without dots parks the beam at
// the centre.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio_signal.h"
#include "frame/picture_drawing.h"
#include "motion/showing.h"

namespace quorvel::audio {

struct SequenceFigures {
    std::int64_t pictures = 0;
    std::int64_t frames = 0;   // refresh frames' worth of samples
    std::uint64_t samples = 0;
    std::uint64_t dots = 0;    // of every picture together
    std::size_t mostDots = 0;  // of one picture
    std::int64_t empty = 0;    // parked at the centre
    std::int64_t fewerFrames = 0;  // over the budget: refreshed less often
    std::int64_t cut = 0;          // not drawn whole in their time
    std::int64_t skipped = 0;      // shown for less than half a frame: not at all
    std::int64_t fewestFramesHeld = 0;
    std::int64_t mostFramesHeld = 0;
};

// Frames of the same samples one after another.
struct RepeatedFrame {
    std::vector<StereoSample> samples;
    std::int64_t count = 0;
};

class PictureSequence {
public:
    PictureSequence(std::size_t samplesPerFrame, int rate, const Mapping& mapping, double highestSpeed);

    // The frames that show the picture after the pictures before it, until
    // `until` seconds from the start of the first; none for a picture shown
    // less than half a frame.
    std::vector<RepeatedFrame> show(const OrderedPicture& picture, double until);

    const SequenceFigures& figures() const { return counted; }

private:
    std::size_t budget;
    Mapping mapping;
    double highestSpeed;
    PictureClock clock;
    double elapsed = 0;
    Entry entry;  // where the last picture left the beam, in its own pixels
    int lastWidth = 0;
    int lastHeight = 0;
    SequenceFigures counted;
};

}  // namespace quorvel::audio
