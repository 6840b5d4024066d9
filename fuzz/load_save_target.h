// The fuzz target's entry point, and the one setting its replay driver changes.
#pragma once

#include "replay.h"

namespace quorvel::fuzzing {

// Off, as libFuzzer runs the target: about one input in 16, chosen by its
// bytes, is also read through a real file and compared with the memory form.
// On: every input is.
extern bool crossCheckEveryInput;

}  // namespace quorvel::fuzzing
