/*
 * Writes stereo sound through libsndfile and carries an animation's timing in the file's comment.
 * SoundWriter opens an OutputFile, then a libsndfile handle on the destination's own name. write
 * converts each block of interleaved doubles and appends it; finish completes the header, closes
 * the handle and keeps the file, in that order. The first failure goes through fail, which records
 * the reason and drops the handle, so later writes and finish return false. timingComment and
 * parseTimingComment turn an AnimationTiming into that comment text and back.
 */
#include "sound_file.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <iomanip>
#include <locale>
#include <sstream>
#include <memory>

#include "output_file.h"

namespace quorvel::sound {

namespace {

// FLAC and AIFF are picked out and anything else is WAV. The sample format is or-ed in, and a
// value outside the three enumerators gives 0.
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

// Lets SoundHandle close the libsndfile handle when it is reset or destroyed, so early returns in
// the constructor and fail leave nothing open.
struct CloseSound {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SoundHandle = std::unique_ptr<SNDFILE, CloseSound>;

std::error_code lastError() { return {errno, std::generic_category()}; }

}  // namespace

std::optional<Container> containerFor(const std::filesystem::path& output) {
    std::string extension = output.extension().string();
    // Lower-cased first, so take.AIFF maps to AIFF. An unknown extension, or none, gives nullopt.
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
    // Only FLAC with float samples is refused, since FLAC stores integer samples.
    return container != Container::flac || format != SampleFormat::float32;
}

struct SoundWriter::Open {
    OutputFile destination;
    SoundHandle file;

    explicit Open(const std::filesystem::path& output) : destination(output) {}
};

SoundWriter::SoundWriter(const std::filesystem::path& output, Container container, int rate, SampleFormat format,
                         const std::string& comment)
    : sampleFormat(format) {
    // The header's sizes are written last, once known, which a pipe cannot
    // take; refused before the pipe is opened, which waits for a reader.
    std::error_code unknown;
    // The error_code overload does not throw: a path that does not exist yet is simply not a FIFO.
    if (std::filesystem::is_fifo(output, unknown)) {
        fail({}, "a pipe cannot take a sound file, whose header is completed last; name a file");
        return;
    }
    open = std::make_unique<Open>(output);
    if (!open->destination.ready()) {
        fail(open->destination.error(), "");
        return;
    }
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = sndfileFormat(container, format);
    errno = 0;
    // Opened on destination.name(), not on output, so libsndfile writes where OutputFile chose.
    open->file.reset(sf_open(open->destination.name().c_str(), SFM_WRITE, &info));
    if (!open->file) {
        fail(lastError(), sf_strerror(nullptr));
        return;
    }
    // The samples go in as integers at 32 bits, or as floats, which
    // libsndfile stores unchanged: integerSample's rounding, not its own.
    // A float file's peak record would only repeat what the samples say.
    sf_command(open->file.get(), SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    if (!comment.empty()) sf_set_string(open->file.get(), SF_STR_COMMENT, comment.c_str());
}

SoundWriter::~SoundWriter() = default;

bool SoundWriter::ready() const { return open && open->file; }

// Always returns false, so callers can return its result directly. Resetting the handle makes
// ready() false for every later call.
bool SoundWriter::fail(std::error_code error, const std::string& words) {
    outcome.error = error;
    outcome.failure = systemReason(error, words);
    if (open) open->file.reset();
    return false;
}

bool SoundWriter::write(std::span<const double> interleaved) {
    if (!ready()) return false;
    // Pairs are half the values, so a lone trailing value is not written.
    const auto pairs = static_cast<sf_count_t>(interleaved.size() / 2);
    errno = 0;
    sf_count_t done = 0;
    if (sampleFormat == SampleFormat::float32) {
        floats.assign(interleaved.begin(), interleaved.end());
        done = sf_writef_float(open->file.get(), floats.data(), pairs);
    } else {
        const int bits = sampleFormat == SampleFormat::pcm16 ? 16 : 24;
        integers.clear();
        // Each sample is rounded at the target depth and moved into the top bits of a 32-bit
        // integer, the full scale sf_writef_int takes. At 16 bits, 1000 becomes 1000 * 65536 =
        // 65536000.
        for (const double value : interleaved) integers.push_back(integerSample(value, bits) * (1 << (32 - bits)));
        done = sf_writef_int(open->file.get(), integers.data(), pairs);
    }
    if (done != pairs) return fail(lastError(), sf_strerror(open->file.get()));
    written += static_cast<std::uint64_t>(pairs) * 2 * bytesPerSample(sampleFormat);
    return true;
}

bool SoundWriter::finish() {
    if (!ready()) return false;
    errno = 0;
    sf_command(open->file.get(), SFC_UPDATE_HEADER_NOW, nullptr, 0);
    if (sf_error(open->file.get()) != SF_ERR_NO_ERROR) return fail(lastError(), sf_strerror(open->file.get()));
    // Released first, so the handle is closed exactly once, here, with its result checked, and not
    // again by a later reset.
    if (sf_close(open->file.release()) != 0) return fail(lastError(), "the file could not be completed");
    if (!open->destination.keep()) return fail(open->destination.error(), "");
    outcome.written = true;
    return true;
}

SoundWrite writeSound(const std::filesystem::path& output, Container container, std::span<const double> frame,
                      std::int64_t frames, int rate, SampleFormat format, const std::function<bool()>& stopRequested) {
    SoundWriter writer(output, container, rate, format);
    // Writes frame the given number of times; a failed write ends the loop through ready(). A stop
    // request returns at once without finish, so keep is never reached.
    for (std::int64_t repeat = 0; repeat < frames && writer.ready(); ++repeat) {
        if (stopRequested()) {
            SoundWrite stopped;
            stopped.stopped = true;
            stopped.failure = "interrupted";
            return stopped;
        }
        writer.write(frame);
    }
    // After a failure, finish only returns false, and failure() still reports the first reason.
    writer.finish();
    return writer.failure();
}

namespace {

// A timing comment reads quorvel-audio animation: 25 pictures a second, refreshed every 960
// samples. The list form has pictures shown for 100 500 milliseconds in place of the rate.
constexpr std::string_view timingStart = "quorvel-audio animation: ";
constexpr std::string_view timingMiddle = " pictures a second, refreshed every ";
constexpr std::string_view listStart = "pictures shown for ";
constexpr std::string_view listMiddle = " milliseconds, refreshed every ";
constexpr std::string_view timingEnd = " samples";

// The whole of the text as a number of the type; none when it is not one.
template <typename Number>
std::optional<Number> numberOf(std::string_view text) {
    // Empty text, or a trailing character as in 12x, gives none.
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// "100 500 120": each picture's milliseconds, every one above 0.
std::optional<std::vector<int>> parseMilliseconds(std::string_view list) {
    // Split on single spaces: 100 500 gives 100 and 500. A double or trailing space leaves an
    // empty piece that fails, and so does any value of 0 or below.
    std::vector<int> shown;
    for (;;) {
        const std::size_t space = list.find(' ');
        const std::optional<int> milliseconds = numberOf<int>(list.substr(0, space));
        if (!milliseconds || *milliseconds <= 0) return std::nullopt;
        shown.push_back(*milliseconds);
        if (space == std::string_view::npos) return shown;
        list.remove_prefix(space + 1);
    }
}

}  // namespace

std::string timingComment(const AnimationTiming& timing) {
    std::ostringstream text;
    // The classic locale keeps a '.' decimal point and no digit grouping, so from_chars can read
    // the number back.
    text.imbue(std::locale::classic());
    text << timingStart;
    if (timing.shownMilliseconds.empty()) {
        // 17 significant digits write a double so that it reads back to the same value.
        text << std::setprecision(17) << timing.picturesPerSecond << timingMiddle;
    } else {
        text << listStart;
        for (std::size_t picture = 0; picture < timing.shownMilliseconds.size(); ++picture) {
            text << (picture > 0 ? " " : "") << timing.shownMilliseconds[picture];
        }
        text << listMiddle;
    }
    text << timing.samplesPerFrame << timingEnd;
    std::string comment = text.str();
    // A comment longer than longestComment becomes empty, and SoundWriter then sets no comment at
    // all.
    if (comment.size() > longestComment) return {};
    return comment;
}

std::optional<AnimationTiming> parseTimingComment(std::string_view comment) {
    if (!comment.starts_with(timingStart) || !comment.ends_with(timingEnd)) return std::nullopt;
    comment.remove_prefix(timingStart.size());
    comment.remove_suffix(timingEnd.size());
    const bool listed = comment.starts_with(listStart);
    if (listed) comment.remove_prefix(listStart.size());
    const std::string_view middle = listed ? listMiddle : timingMiddle;
    // The first occurrence of the middle text splits the rate or list from the sample count, which
    // must be above 0.
    const std::size_t at = comment.find(middle);
    if (at == std::string_view::npos) return std::nullopt;
    const std::optional<std::size_t> samples = numberOf<std::size_t>(comment.substr(at + middle.size()));
    if (!samples || *samples == 0) return std::nullopt;
    AnimationTiming timing;
    timing.samplesPerFrame = *samples;
    if (listed) {
        std::optional<std::vector<int>> shown = parseMilliseconds(comment.substr(0, at));
        if (!shown) return std::nullopt;
        timing.shownMilliseconds = std::move(*shown);
    } else {
        const std::optional<double> rate = numberOf<double>(comment.substr(0, at));
        if (!rate || !(*rate > 0)) return std::nullopt;
        timing.picturesPerSecond = *rate;
    }
    return timing;
}

}  // namespace quorvel::sound
