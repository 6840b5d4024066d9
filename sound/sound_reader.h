// Stereo sound files read through libsndfile (WAV, AIFF, FLAC, Ogg and the
// rest it reads), as quorvel-scope draws them: whatever length a file
// declares, only what it holds is read, a block at a time, up to a limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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

// A stereo sound read from its start to its end a block at a time, for views
// of one part after another: memory stays what the caller keeps, however long
// the file. The checks are readStereoSound's.
class SoundStream {
public:
    explicit SoundStream(std::span<const std::uint8_t> bytes);
    // A plain file open for reading, read through its own offsets.
    explicit SoundStream(int descriptor);
    ~SoundStream();
    SoundStream(const SoundStream&) = delete;
    SoundStream& operator=(const SoundStream&) = delete;

    // Why the sound cannot be read (on), as a clause; empty while it can.
    const std::string& failure() const { return problem; }
    int rate() const { return sampleRate; }
    // The comment its header carries, or empty.
    const std::string& comment() const { return note; }
    // The pairs its header declares; 0 when it does not say.
    std::int64_t declaredPairs() const { return declared; }

    // Up to `pairs` more pairs appended to samples, left and right
    // interleaved; how many. Fewer at the end, and none after it or a failure.
    std::size_t read(std::size_t pairs, std::vector<float>& samples);

private:
    void start();

    struct Open;
    std::unique_ptr<Open> open;
    std::string problem;
    int sampleRate = 0;
    std::string note;
    std::int64_t declared = 0;
    std::size_t pairsRead = 0;
};

}  // namespace quorvel::sound
