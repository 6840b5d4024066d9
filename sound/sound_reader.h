// Stereo sound files read through libsndfile (WAV, AIFF, FLAC, Ogg and the
// rest it reads), as quorvel-scope draws them: whatever length a file
// declares, only what it holds is read, a block at a time, up to a limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quorvel::sound {

struct StereoSound {
    int rate = 0;
    std::vector<float> samples;  // left and right interleaved, fractions of full scale
    bool cut = false;            // the file holds more pairs than were read
    // The pairs the file's header declares when it holds fewer (a file cut
    // short, or a header that lies); 0 when it holds them all or does not say.
    std::int64_t declaredPairs = 0;
};

// The most sample pairs read of a file: 2^22, as many as the longest frame
// quorvel-audio makes (87 seconds at 48000 samples a second, 11 at 384000),
// held in 32 MiB. A view needs a frame or a few seconds; no more is read.
inline constexpr std::size_t mostPairsRead = std::size_t{1} << 22;

// Reads the first mostPairs sample pairs of a two-channel sound file, or all
// it holds when fewer; the count the file declares is never trusted. Every
// sample must be a finite number. Empty when it was read; otherwise why not,
// as a clause ("it has 1 channel, ...").
std::string readStereoSound(std::span<const std::uint8_t> bytes, StereoSound& sound,
                            std::size_t mostPairs = mostPairsRead);
// The same from a plain file open for reading, read through its own offsets
// from the file's start, whatever the descriptor's position.
std::string readStereoSound(int descriptor, StereoSound& sound, std::size_t mostPairs = mostPairsRead);

}  // namespace quorvel::sound
