// The sample formats of the stereo sound the programs write, play and read.
#pragma once

#include <cstddef>
#include <string_view>

namespace quorvel {

enum class SampleFormat { pcm16, pcm24, float32 };

// "pcm16", "pcm24", "float"; false for anything else.
bool parseSampleFormat(std::string_view name, SampleFormat& format);
std::string_view formatName(SampleFormat format);
std::size_t bytesPerSample(SampleFormat format);

}  // namespace quorvel
