// Stereo sound files through libsndfile: quorvel-audio writes WAV, AIFF and
// FLAC files, the lossless containers libsndfile writes; sound_reader.h
// reads them back, and any other sound file libsndfile reads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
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

// Writes a stereo file of `frames` repeats of the frame (left and right
// interleaved, fractions of full scale) at rate samples a second in the
// format, each sample as integerSample makes it (the float format stores the
// value). It is written through an OutputFile: under a temporary name in the
// output's folder, renamed when complete, so that the output name never holds
// a part of a file (a device is written in place). stopRequested is asked
// between frames; when it says yes the write stops. Unless it was written,
// neither the output nor the temporary file is there (an earlier file of the
// output's name is left as it was).
SoundWrite writeSound(const std::filesystem::path& output, Container container, std::span<const double> frame,
                      std::int64_t frames, int rate, SampleFormat format, const std::function<bool()>& stopRequested);

}  // namespace quorvel::sound
