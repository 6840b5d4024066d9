// Writes the seed files of the sound-file fuzz target: a short stereo sound
// in each container and sample format libsndfile writes here, a mono one, and
// the damaged kinds the reader must survive: cut short, and a FLAC whose
// header declares far more pairs than it holds.
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

bool writeSound(const fs::path& path, int format, int channels, std::size_t pairs) {
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = channels;
    info.format = format;
    if (!sf_format_check(&info)) return true;  // not written by this libsndfile: no seed
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) return false;
    std::vector<float> samples;
    for (std::size_t n = 0; n < pairs * static_cast<std::size_t>(channels); ++n) {
        samples.push_back(static_cast<float>(0.5 * std::sin(0.05 * static_cast<double>(n))));
    }
    const auto frames = static_cast<sf_count_t>(pairs);
    const bool written = sf_writef_float(file, samples.data(), frames) == frames;
    return sf_close(file) == 0 && written;
}

std::vector<char> bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool writeBytes(const fs::path& path, const std::vector<char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s directory\n", argv[0]);
        return 2;
    }
    const fs::path directory = argv[1];
    fs::create_directories(directory);
    struct Seed {
        const char* name;
        int format;
        int channels;
    };
    const Seed seeds[] = {
        {"pcm16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2},   {"pcm24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2},
        {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2},     {"double.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 2},
        {"pcm16.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2}, {"pcm16.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2},
        {"vorbis.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2},  {"pcm16.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 2},
        {"mono.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1},
    };
    for (const Seed& seed : seeds) {
        if (!writeSound(directory / seed.name, seed.format, seed.channels, 300)) return 1;
    }
    // Cut in its data, and a FLAC declaring 2^36 - 1 pairs (STREAMINFO's
    // total, the low 36 bits of bytes 21 to 25).
    std::vector<char> wav = bytesOf(directory / "pcm16.wav");
    wav.resize(wav.size() / 2);
    if (!writeBytes(directory / "cut.wav", wav)) return 1;
    std::vector<char> flac = bytesOf(directory / "pcm16.flac");
    if (flac.size() > 26) {
        flac[21] = static_cast<char>(flac[21] | 0x0F);
        for (std::size_t at = 22; at < 26; ++at) flac[at] = static_cast<char>(0xFF);
        if (!writeBytes(directory / "declaring-the-most.flac", flac)) return 1;
    }
    return 0;
}
