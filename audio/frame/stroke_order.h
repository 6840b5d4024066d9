// Strokes put in an order, each run one way or the other, that leaves short
// jumps between them: what a drawing made of lines drawn once each needs.
#pragma once

#include <vector>

#include "frame/drawing.h"

namespace quorvel::audio {

// The strokes in drawing order: from the entry's place, each time the stroke
// with an end nearest to where the last one ended, run from that end (the
// first stroke, of two ends as near, the one that keeps the entry's heading);
// then, for up to a few thousand strokes, runs of strokes turned round where
// that shortens the jumps (2-opt), the first stroke staying first.
Drawing orderStrokes(std::vector<Stroke> strokes, const Entry& entry);

}  // namespace quorvel::audio
