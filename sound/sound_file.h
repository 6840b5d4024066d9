// Stereo sound files through libsndfile: quorvel-audio writes WAV, AIFF and
// FLAC files, the lossless containers libsndfile writes; sound_reader.h
// reads them back, and any other sound file libsndfile reads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "sample_format.h"

namespace quorvel::sound {

enum class Container { wav, aiff, flac };

// The container an output's name asks for by its extension: .wav, .aif or
// .aiff, .flac, in any case; none for any other name.
std::optional<Container> containerFor(const std::filesystem::path& output);
std::string_view containerName(Container container);  // "WAV", "AIFF", "FLAC"

// FLAC holds integer samples only.
bool holdsFormat(Container container, SampleFormat format);

// The most sample data written to one file: the sizes of WAV and AIFF are 32-bit.
inline constexpr std::uint64_t soundDataLimit = 0xFFFFFFFFu - 1024;

// What a write of a sound file came to.
struct SoundWrite {
    bool written = false;
    bool stopped = false;   // stopRequested said yes before the file was complete
    std::string failure;    // why it was not written, in the system's words where it gave them
    std::error_code error;  // the system's reason, when it gave one
};

// A stereo sound file written a piece at a time at rate samples a second in
// the format, each sample as integerSample makes it (the float format stores
// the value). It is written through an OutputFile: under a temporary name in
// the output's folder, renamed by finish(), so that the output name never
// holds a part of a file (a device is written in place). Unless finish()
// succeeded, neither the output nor the temporary file is left (an earlier
// file of the output's name stays as it was).
class SoundWriter {
public:
    // comment: a line kept in the file's header, or none.
    SoundWriter(const std::filesystem::path& output, Container container, int rate, SampleFormat format,
                const std::string& comment = {});
    ~SoundWriter();
    SoundWriter(const SoundWriter&) = delete;
    SoundWriter& operator=(const SoundWriter&) = delete;

    // False when the file could not be made; failure() then says why.
    bool ready() const;
    // Appends samples, left and right interleaved, fractions of full scale.
    bool write(std::span<const double> interleaved);
    // Completes the file and gives it the output's name.
    bool finish();
    // Sample data written so far, in bytes.
    std::uint64_t dataBytes() const { return written; }
    // Why the last step failed (written stays false).
    const SoundWrite& failure() const { return outcome; }

private:
    bool fail(std::error_code error, const std::string& words);

    struct Open;
    std::unique_ptr<Open> open;
    SampleFormat sampleFormat;
    std::uint64_t written = 0;
    SoundWrite outcome;
    std::vector<int> integers;
    std::vector<float> floats;
};

// Writes a stereo file of `frames` repeats of the frame (left and right
// interleaved, fractions of full scale) through a SoundWriter. stopRequested
// is asked between frames; when it says yes the write stops and nothing is
// left.
SoundWrite writeSound(const std::filesystem::path& output, Container container, std::span<const double> frame,
                      std::int64_t frames, int rate, SampleFormat format, const std::function<bool()>& stopRequested);

// The longest comment written: libsndfile reads a WAV file's comment back
// only when it is shorter than 2046 bytes (AIFF's and FLAC's hold more).
inline constexpr std::size_t longestComment = 2000;

// The timing of an animation's pictures, which its file carries as a
// comment, so that quorvel-scope can show the pictures one by one.
struct AnimationTiming {
    // When every picture is shown as long; 0 when they are listed.
    double picturesPerSecond = 0;
    // Otherwise each picture's time in milliseconds, in order.
    std::vector<int> shownMilliseconds;
    std::size_t samplesPerFrame = 0;  // of the refresh
};
// Empty when the pictures are too many to list within longestComment: a
// file without the timing is better than one with a part of it.
std::string timingComment(const AnimationTiming& timing);
// The timing a comment gives; none for any other comment.
std::optional<AnimationTiming> parseTimingComment(std::string_view comment);

}  // namespace quorvel::sound
