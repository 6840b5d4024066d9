// Ctrl-C (SIGINT), SIGTERM and SIGHUP, caught rather than left to end the
// program, so that playing stops at once and a half-written file is removed.
#pragma once

namespace quorvel::audio {

// From now on the three signals only set the flag interrupted() reads, and
// run the stop action, if one is set. The handler is installed without
// SA_RESTART, so that a write blocked on the sound device returns at once.
void catchInterrupt();

bool interrupted();

// The signal that interrupted, or 0.
int interruptingSignal();

// What the handler also does once the flag is set, such as making a blocked
// sound device let go; it must be safe in a signal handler. Null for nothing.
using StopAction = void (*)() noexcept;
void setStopAction(StopAction action);

// While set, a stop that the work has not come back from within a second (a
// sound device that never lets go: alsa-lib retries a write that a signal
// interrupts) ends the program there, with `line` on standard output and
// the exit status. The line must outlive the setting.
void setStopDeadline(const char* line, int status);
void clearStopDeadline();

}  // namespace quorvel::audio
