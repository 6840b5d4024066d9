// How the beam crosses a jump, a move between strokes that it should not be
// seen to draw: as fast as a sound card's reconstruction filter lets it go
// without ringing, along a half cosine, so that it leaves one place and
// arrives at the next at rest.
#pragma once

#include "frame/drawing.h"

namespace quorvel::audio {

// The largest acceleration of a crossing, in pixels a sample per sample: the
// half cosine's acceleration at its ends. With the filter at 0.45 times the
// rate, crossings up to this keep the beam within half a pixel of the lines
// between the samples, at any drawing speed up to the highest one.
inline constexpr double jumpAcceleration = 18;

// The sample periods a crossing of the given length takes: the fewest whose
// half cosine stays within jumpAcceleration, at least one. A move of up to
// about 3.6 pixels takes one.
int jumpPeriods(double length);

// Where the beam stands after `period` of the crossing's `periods`.
Place jumpPlace(Place from, Place to, int period, int periods);

}  // namespace quorvel::audio
