// What the replay driver needs of a fuzz target: its entry point, and the
// settings it changes for a replay.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace quorvel::fuzzing {

// Called once before the first input is replayed.
void prepareForReplay();

}  // namespace quorvel::fuzzing
