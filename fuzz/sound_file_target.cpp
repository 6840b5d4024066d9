// The sound-file fuzz target: arbitrary bytes go to quorvel-scope's sound
// reader from memory, and what it reads is drawn as the scope draws it,
// with and without the beam. What the reader promises is checked: no more
// pairs than asked, every sample a finite number, a rate above 0, and a
// declared length only where the file holds less. Shared by the libFuzzer
// binary and the replay driver.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include <vellumar/bmp.h>
#include "beam.h"
#include "replay.h"
#include "sound_reader.h"

namespace quorvel::fuzzing {
void prepareForReplay() {}
}  // namespace quorvel::fuzzing

namespace {

void check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

// Fewer pairs than the scope reads, so that one execution stays short: a
// small file can decode to many (a FLAC of silence).
constexpr std::size_t mostPairs = std::size_t{1} << 16;
// The beam traces oversampled moves; a window of this many pairs is enough
// to meet every kind of sample.
constexpr std::size_t beamPairs = 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quorvel::sound::StereoSound sound;
    const std::string failure = quorvel::sound::readStereoSound(std::span<const std::uint8_t>(data, size), sound, mostPairs);
    if (!failure.empty()) return 0;

    const std::size_t pairs = sound.samples.size() / 2;
    check(sound.samples.size() % 2 == 0, "an odd number of samples");
    check(pairs > 0 && pairs <= mostPairs, "no pairs, or more than asked");
    check(sound.rate > 0, "a rate of 0 or less");
    check(!sound.cut || pairs == mostPairs, "cut before the limit");
    check(sound.declaredPairs == 0 || sound.declaredPairs > static_cast<std::int64_t>(pairs),
          "a declared length that the pairs read reach");
    for (const float sample : sound.samples) check(std::isfinite(sample), "a sample that is not a finite number");

    quorvel::scope::Exposure samples(quorvel::scope::soundScreenSize);
    quorvel::scope::exposeSamples(sound.samples, samples);
    quorvel::scope::Exposure beam(quorvel::scope::soundScreenSize);
    quorvel::scope::exposeSound(sound.samples, quorvel::scope::SampleWindow{0, std::min(pairs, beamPairs)}, beam);
    check(quorvel::scope::repeatPeriod(sound.samples) <= pairs, "a repeat longer than the sound");
    vellumar::BMP view;
    quorvel::scope::drawExposure(beam, view);
    check(view.getWidth() == quorvel::scope::soundScreenSize, "a view of another size");
    return 0;
}
