// Ctrl-C, caught rather than left to end the program, so that playing stops
// cleanly and a half-written file is removed.
#pragma once

namespace quorvel::audio {

// From now on Ctrl-C only sets the flag interrupted() reads. The handler is
// installed without SA_RESTART, so that a write blocked on the sound device
// returns at once.
void catchInterrupt();

bool interrupted();

}  // namespace quorvel::audio
