// The sample formats of the stereo sound the programs write, play and read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorvel {

enum class SampleFormat { pcm16, pcm24, float32 };

// "pcm16", "pcm24", "float"; false for anything else.
bool parseSampleFormat(std::string_view name, SampleFormat& format);
std::string_view formatName(SampleFormat format);
std::size_t bytesPerSample(SampleFormat format);

// A fraction of full scale as a signed integer sample of the given bits:
// round(value * 2^(bits - 1)), kept within the integer's range (32767 is the
// largest at 16 bits). The float format stores the value itself.
std::int32_t integerSample(double value, int bits);

}  // namespace quorvel
