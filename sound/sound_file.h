// Stereo WAV files through libsndfile: quorvel-audio writes them, and
// quorvel-scope reads them (and any other sound file libsndfile reads).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "sample_format.h"

namespace quorvel::sound {

// The largest data a WAV file can hold: its sizes are 32-bit.
inline constexpr std::uint64_t wavDataLimit = 0xFFFFFFFFu - 1024;

// Writes a stereo WAV file of `frames` repeats of frameBytes (one frame as
// encodeFrame made it) at rate samples a second in the format. It is written
// under a temporary name in the output's folder and renamed when complete, so
// that the output name never holds a part of a file. stopRequested is asked
// between frames; when it says yes the write stops. Empty when the file was
// written; otherwise why not, and neither the output nor the temporary file
// is there (an earlier file of the output's name is left as it was).
std::string writeWav(const std::filesystem::path& output, std::span<const std::uint8_t> frameBytes,
                     std::int64_t frames, int rate, SampleFormat format,
                     const std::function<bool()>& stopRequested);

struct StereoSound {
    int rate = 0;
    std::vector<float> samples;  // left and right interleaved, fractions of full scale
};

// Reads a two-channel sound file. Empty when it was read; otherwise why not.
std::string readStereoSound(const std::filesystem::path& input, StereoSound& sound);

}  // namespace quorvel::sound
