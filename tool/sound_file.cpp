#include "sound_file.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>

namespace quorvel::audio {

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

// A new file of a name of its own beside the output, removed again unless it
// is kept.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::filesystem::path& output) {
        const std::filesystem::path folder = output.parent_path().empty() ? "." : output.parent_path();
        std::string pattern = (folder / ("." + output.filename().string() + ".partial-XXXXXX")).string();
        descriptor = mkstemp(pattern.data());
        if (descriptor < 0) {
            failure = std::strerror(errno);
            return;
        }
        name = pattern;
        // mkstemp makes the file private; the output gets the permissions a
        // newly created file gets.
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(descriptor, 0666 & ~mask);
    }
    ~TemporaryFile() {
        if (!name.empty()) std::remove(name.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int descriptor = -1;
    std::string failure;

    // Gives the file the output's name; false, with the reason, when that fails.
    bool keepAs(const std::filesystem::path& output) {
        if (std::rename(name.c_str(), output.c_str()) != 0) {
            failure = std::strerror(errno);
            return false;
        }
        name.clear();
        return true;
    }

private:
    std::string name;
};

}  // namespace

std::string writeWav(const std::filesystem::path& output, std::span<const std::uint8_t> frameBytes,
                     std::int64_t frames, int rate, SampleFormat format,
                     const std::function<bool()>& stopRequested) {
    TemporaryFile temporary(output);
    if (temporary.descriptor < 0) return temporary.failure;

    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = sndfileFormat(format);
    // libsndfile closes the descriptor with the file.
    SoundHandle file(sf_open_fd(temporary.descriptor, SFM_WRITE, &info, SF_TRUE));
    if (!file) {
        close(temporary.descriptor);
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
    if (!temporary.keepAs(output)) return temporary.failure;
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

}  // namespace quorvel::audio
