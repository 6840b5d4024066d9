// quorvel-scope's input, opened once and told apart by its first bytes: a
// raster or a sound file, from a plain file or, a pipe or a device having no
// second reading, through memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <vellumar/bmp.h>
#ifdef QUORVEL_HAVE_SNDFILE
#include "sound_reader.h"
#endif

namespace quorvel::scope {

// A sound file starts with the name of its container; a raster with "BM".
bool looksLikeSound(std::span<const std::uint8_t> start);

// The most bytes read from the input: a raster of mostRasterPixels at 32
// bits, or mostPairsRead pairs of 64-bit samples, and their headers.
inline constexpr std::size_t mostInputBytes = (std::size_t{1} << 26) + (std::size_t{1} << 20);

class Input {
public:
    explicit Input(const char* name);
    ~Input();
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    // Why it cannot be read as a file ("it is a folder", the system's
    // reason), or empty.
    const std::string& failure() const { return problem; }
    bool isSound() const;
    // Whether it starts as a BMP file does.
    bool isBmp() const;
    // A plain file, which can be read again by its name.
    bool isPlainFile() const { return plain; }

    // The raster under the limits: false after the library's message.
    bool loadRaster(vellumar::BMP& raster, const vellumar::LoadLimits& limits);
#ifdef QUORVEL_HAVE_SNDFILE
    // Empty when read; otherwise why not. A stream longer than
    // mostInputBytes counts as cut.
    std::string readSound(sound::StereoSound& sound);
    // The sound from its start, to be read a block at a time to its end.
    std::unique_ptr<sound::SoundStream> soundStream();
#endif

private:
    // The bytes of a plain file, read once, up to mostInputBytes.
    void readWhole();

    std::string name;
    int fd = -1;
    bool plain = false;
    bool overflowed = false;  // a stream with more than mostInputBytes
    std::vector<std::uint8_t> bytes;  // the stream's bytes, or a plain file's once read
    std::string problem;
};

}  // namespace quorvel::scope
