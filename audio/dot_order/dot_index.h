// Dots by their index in the list being ordered.
#pragma once

#include <cstdint>
#include <limits>

namespace quorvel::audio::ordering {

using Index = std::uint32_t;
inline constexpr Index none = std::numeric_limits<Index>::max();

}  // namespace quorvel::audio::ordering
