// quorvel-audio's moving pictures: pictures one after another at --fps, the
// frames of an animated GIF or WebP, or a stream of BMP files from standard
// input, each picture ordered on every core, the frames written in order or
// played live.
#pragma once

#include "options.h"

namespace quorvel::audio {

// Whether the options ask for an animation: --fps, --frames, or one picture
// that is an animated GIF or WebP. Throws PictureFailure when the picture
// cannot be read.
bool asksForAnimation(const Options& options);

// Writes the animation's file, or plays it until it ends (a stream) or Ctrl-C
// (files, played over and over); returns the exit status, after its lines.
int runAnimation(const Options& options);

}  // namespace quorvel::audio
