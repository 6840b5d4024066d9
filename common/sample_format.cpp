/*
 * Names, sizes and integer values of the sample formats: parseSampleFormat asks formatName of each
 * format in turn, so a name it accepts is always one formatName gives, and integerSample scales a
 * fraction of full scale to a clamped signed integer.
 */
#include "sample_format.h"

#include <algorithm>
#include <cmath>

namespace quorvel {

bool parseSampleFormat(std::string_view name, SampleFormat& format) {
    for (const SampleFormat candidate : {SampleFormat::pcm16, SampleFormat::pcm24, SampleFormat::float32}) {
        if (name == formatName(candidate)) {
            format = candidate;
            return true;
        }
    }
    return false;
}

std::string_view formatName(SampleFormat format) {
    switch (format) {
        case SampleFormat::pcm16:
            return "pcm16";
        case SampleFormat::pcm24:
            return "pcm24";
        case SampleFormat::float32:
            return "float";
    }
    return "";
}

std::size_t bytesPerSample(SampleFormat format) {
    switch (format) {
        case SampleFormat::pcm16:
            return 2;
        case SampleFormat::pcm24:
            return 3;
        case SampleFormat::float32:
            return 4;
    }
    return 0;
}

std::int32_t integerSample(double value, int bits) {
    // At 16 bits fullScale is 32768: 0.5 gives 16384, 1.0 rounds to 32768 and the clamp lowers it
    // to 32767, and -1.0 stays -32768.
    const double fullScale = std::ldexp(1.0, bits - 1);
    return static_cast<std::int32_t>(std::clamp(std::round(value * fullScale), -fullScale, fullScale - 1));
}

}  // namespace quorvel
