// The one line quorvel-prepare prints after writing: the source, how it was
// scaled, the threshold and how it was chosen, and the share of dots.
#pragma once

#include <string>

#include "picture_file.h"
#include "preparation.h"

namespace quorvel::prepare {

struct Prepared {
    std::string pictureName;
    std::string outputName;
    const pictures::PictureInfo& info;
    int page;  // counted from 0
    bool negated;
    const pictures::Cells& cells;
    const Preparation& preparation;
    int side;  // of the square written
};

std::string describe(const Prepared& prepared);

// A line for a picture that is probably light on dark: most of it dots, and
// most of its edge, but not all of it. Empty otherwise.
std::string negateAdvice(const Preparation& preparation, bool negated);

}  // namespace quorvel::prepare
