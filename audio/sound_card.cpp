#include "sound_card.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>

namespace quorvel::audio {

namespace {

snd_pcm_format_t alsaFormat(SampleFormat format) {
    switch (format) {
        case SampleFormat::pcm16:
            return SND_PCM_FORMAT_S16_LE;
        case SampleFormat::pcm24:
            return SND_PCM_FORMAT_S24_3LE;
        case SampleFormat::float32:
            return SND_PCM_FORMAT_FLOAT_LE;
    }
    return SND_PCM_FORMAT_UNKNOWN;
}

// ALSA prints its own complaints on standard error; the program says what
// went wrong in one line of its own instead.
void quiet(const char*, int, const char*, int, const char*, ...) {}

struct ClosePcm {
    void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};

// ALSA keeps the configuration it read for the whole program; it is let go
// when playing ends, after the device is closed.
struct ConfigurationRelease {
    ~ConfigurationRelease() { snd_config_update_free_global(); }
};

// The device while it plays, for abortPlaying; cleared before it is closed.
std::atomic<snd_pcm_t*> playing{nullptr};
static_assert(std::atomic<snd_pcm_t*>::is_always_lock_free, "a signal handler reads it");

// Set while the device plays.
class Playing {
public:
    explicit Playing(snd_pcm_t* pcm) { playing.store(pcm); }
    ~Playing() { playing.store(nullptr); }
    Playing(const Playing&) = delete;
    Playing& operator=(const Playing&) = delete;
};

// About a tenth of a second buffered: little enough that a stop is heard at
// once, enough to ride over a busy moment of the machine.
constexpr unsigned latencyMicroseconds = 100000;

}  // namespace

void abortPlaying() noexcept {
    // snd_pcm_abort only marks the device, which is what a handler may do.
    if (snd_pcm_t* pcm = playing.load()) snd_pcm_abort(pcm);
}

std::string playLoop(const std::string& device, std::span<const std::uint8_t> frameBytes, int rate,
                     SampleFormat format, const std::function<void()>& onPlaying,
                     const std::function<bool()>& stopRequested) {
    std::int64_t repeated = 0;
    return playFrames(device, std::vector<std::uint8_t>(frameBytes.begin(), frameBytes.end()), rate, format,
                      onPlaying, [] { return NextFrame{}; }, stopRequested, repeated);
}

std::string playFrames(const std::string& device, std::vector<std::uint8_t> first, int rate, SampleFormat format,
                       const std::function<void()>& onPlaying, const std::function<NextFrame()>& next,
                       const std::function<bool()>& stopRequested, std::int64_t& repeated) {
    snd_lib_error_set_handler(quiet);
    const ConfigurationRelease release;
    snd_pcm_t* opened = nullptr;
    if (const int error = snd_pcm_open(&opened, device.c_str(), SND_PCM_STREAM_PLAYBACK, 0); error < 0) {
        return std::string("cannot open the sound device \"") + device + "\": " + snd_strerror(error);
    }
    const std::unique_ptr<snd_pcm_t, ClosePcm> pcm(opened);
    // No resampling: a converted rate would blur the picture, so a device
    // that cannot play the rate is reported instead.
    if (const int error = snd_pcm_set_params(pcm.get(), alsaFormat(format), SND_PCM_ACCESS_RW_INTERLEAVED, 2,
                                             static_cast<unsigned>(rate), 0, latencyMicroseconds);
        error < 0) {
        return std::string("the sound device \"") + device + "\" cannot play stereo " +
               std::string(formatName(format)) + " at " + std::to_string(rate) + " samples a second: " +
               snd_strerror(error);
    }
    snd_pcm_uframes_t bufferSize = 0;
    snd_pcm_uframes_t periodSize = 0;
    snd_pcm_get_params(pcm.get(), &bufferSize, &periodSize);

    const Playing marked(pcm.get());
    onPlaying();
    const std::size_t frameSize = 2 * bytesPerSample(format);
    const std::size_t chunk = std::max<std::size_t>(periodSize, 64);
    std::vector<std::uint8_t> current = std::move(first);
    std::size_t at = 0;
    while (!stopRequested()) {
        const std::size_t sampleCount = current.size() / frameSize;
        if (at == sampleCount) {
            NextFrame coming = next();
            if (coming.kind == NextFrame::Kind::end) {
                snd_pcm_drain(pcm.get());
                return {};
            }
            if (coming.kind == NextFrame::Kind::frame) {
                current = std::move(coming.bytes);
            } else {
                ++repeated;
            }
            at = 0;
            continue;
        }
        const std::size_t count = std::min(chunk, sampleCount - at);
        const snd_pcm_sframes_t written =
            snd_pcm_writei(pcm.get(), current.data() + at * frameSize, static_cast<snd_pcm_uframes_t>(count));
        if (written == -EINTR) continue;
        if (written < 0 && stopRequested()) break;
        if (written < 0) {
            // An underrun or a suspended device: set it going again.
            if (const int error = snd_pcm_recover(pcm.get(), static_cast<int>(written), 1); error < 0) {
                return std::string("the sound device \"") + device + "\" stopped: " + snd_strerror(error);
            }
            continue;
        }
        at += static_cast<std::size_t>(written);
    }
    snd_pcm_drop(pcm.get());
    return {};
}

}  // namespace quorvel::audio
