// quorvel-audio's moving pictures: pictures one after another at --fps, the
// frames of an animated GIF or WebP, or a stream of BMP files from standard
// input, each picture ordered on every core, the frames written in order or
// played live.
#pragma once

#include <optional>

#include "options.h"

namespace quorvel::audio {

// Whether the options ask for an animation: --fps, --frames, or one picture
// that is an animated GIF or WebP; then its pictures a second when they are
// steady (--fps, or a GIF whose frames are all shown as long), 0 when they
// are not. None for a still picture. Throws PictureFailure when the picture
// cannot be read.
std::optional<double> asksForAnimation(const Options& options);

// Writes the animation's file, or plays it until it ends (a stream) or Ctrl-C
// (files, played over and over); returns the exit status, after its lines.
// steadyRate: the pictures a second asksForAnimation found, or 0.
int runAnimation(const Options& options, double steadyRate);

}  // namespace quorvel::audio
