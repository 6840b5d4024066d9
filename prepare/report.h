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

// What was read and done, as describe() says it after "from ": the source,
// its size, page, scaling and threshold.
std::string describeReading(const std::string& pictureName, const pictures::PictureInfo& info, int page,
                            bool negated, const pictures::Cells& cells, const Preparation& preparation);

// The line for a picture that gave no dots: why, and what to do.
std::string noDotsLine(const std::string& pictureName, const Preparation& preparation);

// A line for a picture that is probably light on dark: most of it dots, and
// most of its edge, but not all of it. Empty otherwise.
std::string negateAdvice(const Preparation& preparation, bool negated);

}  // namespace quorvel::prepare
