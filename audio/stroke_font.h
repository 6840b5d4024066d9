// The single-stroke fonts --text draws in: the Hershey fonts, read through
// libhersheyfont from the folder its font files are installed in.
#pragma once

#include <string>
#include <vector>

#include "text/text_layout.h"

namespace quorvel::audio {

inline constexpr const char* defaultFontName = "futural";

// Whether this build has the fonts.
bool hasStrokeFonts();

// The names of the fonts there are, in order.
std::vector<std::string> strokeFontNames();

// A font that cannot be had, as one line: why, and what to do.
struct FontFailure {
    std::string line;
};

// The font of that name; throws FontFailure, whose line lists the fonts when
// there is none of that name.
StrokeFont loadStrokeFont(const std::string& name);

}  // namespace quorvel::audio
