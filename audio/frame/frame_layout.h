// One frame of a drawing in a budget of samples: the jumps crossed as
// jump.h says, and the other samples spread along the strokes at one even
// speed, so that every part of the drawing is equally bright. A dot is held
// for the samples a pixel of stroke gets, and at least one. A move between
// strokes no longer than the beam's step while drawing is drawn as part of
// the line: at that speed the filter could not show the gap anyway.
#pragma once

#include <cstddef>
#include <vector>

#include "frame/drawing.h"

namespace quorvel::audio {

// The fastest the beam draws, in pixels a sample, with the filter at 0.45
// times the rate: faster, the filtered beam cuts the corners of a picture's
// finer parts by more than a pixel.
inline constexpr double highestDrawingSpeed = 2.75;

struct FramePlan {
    std::size_t samples = 0;     // in the frame
    double drawingSpeed = 0;     // pixels a sample along the drawn lines, on average
    double drawnLength = 0;      // pixels: the strokes and the short moves drawn with them
    double longestDrawnMove = 0; // pixels: moves between strokes up to this are drawn
    std::size_t jumps = 0;
    double jumpLength = 0;       // pixels
    std::size_t jumpPeriods = 0; // sample periods spent crossing the jumps
    double highestSpeed = 0;     // pixels a sample: the drawing goes no faster, give or take the rounding
    bool overBudget = false;     // more samples than the budget, to draw no faster than the highest speed
};

// The plan for a drawing of at least one place: `budget` samples when the
// strokes can be drawn within it at highestSpeed or slower; otherwise as many
// as drawing every stroke at highestSpeed takes, overBudget set.
FramePlan planFrame(const Drawing& drawing, std::size_t budget, double highestSpeed = highestDrawingSpeed);

// The frame's places, plan.samples of them, starting at the first stroke's
// first place; after the last the frame starts again.
std::vector<Place> layOutFrame(const Drawing& drawing, const FramePlan& plan);

}  // namespace quorvel::audio
