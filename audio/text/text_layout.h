// Text laid out in a single-stroke font as strokes the beam draws: lines one
// below the other, each centred, the whole scaled to fit a square with its
// aspect kept.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/drawing.h"

namespace quorvel::audio {

// A character of the font in its own units: x from its left edge to the
// right, y up from the baseline.
struct Glyph {
    double advance = 0;  // to the next character's left edge
    std::vector<std::vector<Place>> strokes;
};

// The printable ASCII characters a font has, by their code.
struct StrokeFont {
    std::array<std::optional<Glyph>, 128> glyphs;
    // The font's lines stand this far apart, in its units: from the lowest to
    // the highest point of its glyphs.
    double lineHeight = 0;
    double highest = 0;  // above the baseline, of any glyph
};

struct TextDrawing {
    Drawing strokes;  // in drawing order, from the top-left
    int width = 0;    // of the picture they stand in, the longer side `side`
    int height = 0;
    std::string missing;  // characters the font has no glyph for, drawn as "?" (or left out)
};

// The text's lines, split at newlines and at the two characters "\n", laid
// out one under the other at the font's line height, each centred, scaled so
// that the longer side of the text's box is `side` pixels, in a picture of
// that box. Blanks take their width and draw nothing.
TextDrawing layOutText(std::string_view text, const StrokeFont& font, int side = 256);

}  // namespace quorvel::audio
