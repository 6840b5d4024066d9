#include "sound_file.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>

#include "output_file.h"

namespace quorvel::sound {

namespace {

int sndfileFormat(Container container, SampleFormat format) {
    const int major = container == Container::flac ? SF_FORMAT_FLAC
                      : container == Container::aiff ? SF_FORMAT_AIFF
                                                     : SF_FORMAT_WAV;
    switch (format) {
        case SampleFormat::pcm16:
            return major | SF_FORMAT_PCM_16;
        case SampleFormat::pcm24:
            return major | SF_FORMAT_PCM_24;
        case SampleFormat::float32:
            return major | SF_FORMAT_FLOAT;
    }
    return 0;
}

struct CloseSound {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SoundHandle = std::unique_ptr<SNDFILE, CloseSound>;

std::error_code lastError() { return {errno, std::generic_category()}; }

}  // namespace

std::optional<Container> containerFor(const std::filesystem::path& output) {
    std::string extension = output.extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == ".wav") return Container::wav;
    if (extension == ".aif" || extension == ".aiff") return Container::aiff;
    if (extension == ".flac") return Container::flac;
    return std::nullopt;
}

std::string_view containerName(Container container) {
    switch (container) {
        case Container::wav:
            return "WAV";
        case Container::aiff:
            return "AIFF";
        case Container::flac:
            return "FLAC";
    }
    return "";
}

bool holdsFormat(Container container, SampleFormat format) {
    return container != Container::flac || format != SampleFormat::float32;
}

SoundWrite writeSound(const std::filesystem::path& output, Container container, std::span<const double> frame,
                      std::int64_t frames, int rate, SampleFormat format, const std::function<bool()>& stopRequested) {
    SoundWrite outcome;
    const auto fail = [&outcome](std::error_code error, const std::string& words) {
        outcome.error = error;
        outcome.failure = systemReason(error, words);
        return outcome;
    };
    // The header's sizes are written last, once known, which a pipe cannot
    // take; refused before the pipe is opened, which waits for a reader.
    std::error_code unknown;
    if (std::filesystem::is_fifo(output, unknown)) {
        return fail({}, "a pipe cannot take a sound file, whose header is completed last; name a file");
    }
    OutputFile destination(output);
    if (!destination.ready()) return fail(destination.error(), "");

    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = sndfileFormat(container, format);
    errno = 0;
    SoundHandle file(sf_open(destination.name().c_str(), SFM_WRITE, &info));
    if (!file) return fail(lastError(), sf_strerror(nullptr));
    // The samples go in as integers at 32 bits, or as floats, which
    // libsndfile stores unchanged: integerSample's rounding, not its own.
    // A float file's peak record would only repeat what the samples say.
    sf_command(file.get(), SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    const auto pairs = static_cast<sf_count_t>(frame.size() / 2);
    std::vector<int> integers;
    std::vector<float> floats;
    if (format == SampleFormat::float32) {
        for (const double value : frame) floats.push_back(static_cast<float>(value));
    } else {
        const int bits = format == SampleFormat::pcm16 ? 16 : 24;
        for (const double value : frame) integers.push_back(integerSample(value, bits) * (1 << (32 - bits)));
    }
    for (std::int64_t repeat = 0; repeat < frames; ++repeat) {
        if (stopRequested()) {
            outcome.stopped = true;
            return fail({}, "interrupted");
        }
        errno = 0;
        const sf_count_t written = format == SampleFormat::float32 ? sf_writef_float(file.get(), floats.data(), pairs)
                                                                   : sf_writef_int(file.get(), integers.data(), pairs);
        if (written != pairs) return fail(lastError(), sf_strerror(file.get()));
    }
    errno = 0;
    sf_command(file.get(), SFC_UPDATE_HEADER_NOW, nullptr, 0);
    if (sf_error(file.get()) != SF_ERR_NO_ERROR) return fail(lastError(), sf_strerror(file.get()));
    if (sf_close(file.release()) != 0) return fail(lastError(), "the file could not be completed");
    if (!destination.keep()) return fail(destination.error(), "");
    outcome.written = true;
    return outcome;
}

}  // namespace quorvel::sound
