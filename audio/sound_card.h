// Live play on a sound card through ALSA: one frame over and over until asked
// to stop.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "sample_format.h"

namespace quorvel::audio {

// Plays frameBytes (one frame as encodeFrame made it, stereo at rate samples a
// second in the format) in a loop on the ALSA device of the given name
// ("default", "hw:1", ...) until stopRequested says yes, then drops what is
// still buffered, so that the sound stops at once, and closes the device.
// onPlaying is called once the device is open and set up. Empty when it
// played until asked to stop; otherwise why it could not.
// Makes a write blocked on the device that playLoop plays on return at once
// (alsa-lib retries a wait that a signal interrupts); nothing when none plays.
// Safe in a signal handler.
void abortPlaying() noexcept;

std::string playLoop(const std::string& device, std::span<const std::uint8_t> frameBytes, int rate,
                     SampleFormat format, const std::function<void()>& onPlaying,
                     const std::function<bool()>& stopRequested);

// What plays after a frame: the next one (its bytes), none yet (the frame
// that played plays again, so that the card never runs dry), or the end.
struct NextFrame {
    enum class Kind { frame, notYet, end };
    Kind kind = Kind::notYet;
    std::vector<std::uint8_t> bytes;
};

// Plays `first`, then at the end of each frame asks `next` what follows,
// without waiting: a double buffer, the frame playing and the one to come,
// swapped at each refresh. Until the end, or until stopRequested says yes;
// then as playLoop. `repeated` counts the frames that played again because
// the next was not ready.
std::string playFrames(const std::string& device, std::vector<std::uint8_t> first, int rate, SampleFormat format,
                       const std::function<void()>& onPlaying, const std::function<NextFrame()>& next,
                       const std::function<bool()>& stopRequested, std::int64_t& repeated);

}  // namespace quorvel::audio
