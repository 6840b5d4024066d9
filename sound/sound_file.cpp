#include "sound_file.h"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "temporary_file.h"

namespace quorvel::sound {

namespace {

int sndfileFormat(SampleFormat format) {
    switch (format) {
        case SampleFormat::pcm16:
            return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        case SampleFormat::pcm24:
            return SF_FORMAT_WAV | SF_FORMAT_PCM_24;
        case SampleFormat::float32:
            return SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    }
    return 0;
}

struct CloseSound {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SoundHandle = std::unique_ptr<SNDFILE, CloseSound>;

}  // namespace

std::string writeWav(const std::filesystem::path& output, std::span<const std::uint8_t> frameBytes,
                     std::int64_t frames, int rate, SampleFormat format,
                     const std::function<bool()>& stopRequested) {
    TemporaryFile temporary(output);
    if (temporary.descriptor() < 0) return temporary.failure();

    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = sndfileFormat(format);
    // libsndfile closes the descriptor with the file.
    SoundHandle file(sf_open_fd(temporary.descriptor(), SFM_WRITE, &info, SF_TRUE));
    if (!file) {
        close(temporary.descriptor());
        return sf_strerror(nullptr);
    }
    // The samples go in as raw bytes, which libsndfile's peak record of a
    // float file would not see: better none than a wrong one.
    sf_command(file.get(), SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    const auto size = static_cast<sf_count_t>(frameBytes.size());
    for (std::int64_t frame = 0; frame < frames; ++frame) {
        if (stopRequested()) return "interrupted";
        // The bytes are already those of the file's data: little-endian, in
        // the file's own sample format.
        if (sf_write_raw(file.get(), frameBytes.data(), size) != size) {
            const int error = sf_error(file.get());
            return error != SF_ERR_NO_ERROR ? sf_error_number(error) : "the disk may be full";
        }
    }
    sf_command(file.get(), SFC_UPDATE_HEADER_NOW, nullptr, 0);
    if (sf_error(file.get()) != SF_ERR_NO_ERROR) return sf_strerror(file.get());
    if (sf_close(file.release()) != 0) return "the file could not be completed";
    if (!temporary.keepAs(output)) return temporary.failure();
    return {};
}

std::string readStereoSound(const std::filesystem::path& input, StereoSound& sound) {
    SF_INFO info{};
    SoundHandle file(sf_open(input.c_str(), SFM_READ, &info));
    if (!file) return sf_strerror(nullptr);
    if (info.channels != 2) {
        return "it has " + std::to_string(info.channels) + " channel" + (info.channels == 1 ? "" : "s") +
               ", and a scope needs two: left for X, right for Y";
    }
    sound.rate = info.samplerate;
    sound.samples.assign(static_cast<std::size_t>(info.frames) * 2, 0.0f);
    const sf_count_t read = sf_readf_float(file.get(), sound.samples.data(), info.frames);
    sound.samples.resize(static_cast<std::size_t>(std::max<sf_count_t>(read, 0)) * 2);
    if (sound.samples.empty()) return "it holds no samples";
    return {};
}

}  // namespace quorvel::sound
