// A pixel of the input picture that the programs draw.
#pragma once

#include <cstdint>

namespace quorvel {

// Column x and row y, counted from the picture's top-left corner. No default
// values: a list of dots is made without them, so that only the pages of the
// entries in use are ever touched.
struct Dot {
    std::int32_t x;
    std::int32_t y;
};

}  // namespace quorvel
