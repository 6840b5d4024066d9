// quorvel-audio's moving pictures: pictures one after another at --fps, the
// frames of an animated GIF or WebP, or a stream of BMP files from standard
// input, each picture ordered on every core, the frames written in order or
// played live.
#pragma once

#include <optional>
#include <vector>

#include "options.h"

namespace quorvel::audio {

// How long an animation's pictures are shown.
struct AnimationPace {
    // Pictures a second when they are steady (--fps, or a GIF whose frames
    // are all shown as long); 0 when they are not.
    double steadyRate = 0;
    // Otherwise each picture's time in milliseconds as the file shows it.
    std::vector<int> shownMilliseconds;
};

// Whether the options ask for an animation: --fps, --frames, or one picture
// that is an animated GIF or WebP; then its pace. None for a still picture.
// Throws PictureFailure when the picture cannot be read.
std::optional<AnimationPace> asksForAnimation(const Options& options);

// Writes the animation's file, or plays it until it ends (a stream) or Ctrl-C
// (files, played over and over); returns the exit status, after its lines.
int runAnimation(const Options& options, const AnimationPace& pace);

}  // namespace quorvel::audio
