/*
 * Reads two-channel sound through libsndfile's virtual I/O, from bytes in memory or from a plain
 * file's descriptor by positioned reads. A SoundStream opens the sound in start(), which checks
 * the channel count and the rate and keeps the header's comment and declared frame count. Its
 * read() appends float pairs and refuses any sample that is not finite. readStereoSound builds a
 * stream and hands it to readPairs, which reads blocks of blockPairs up to the limit and then asks
 * for one pair more to tell a cut read from a whole one. Once problem is set it stays set, and
 * every later read gives nothing.
 */
#include "sound_reader.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace quorvel::sound {

namespace {

// The deleter of SoundHandle, so that a file sf_open_virtual gave is closed when its Open goes.
struct CloseSound {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SoundHandle = std::unique_ptr<SNDFILE, CloseSound>;

// The bytes libsndfile reads, through its virtual I/O: a position of the
// reader's own over bytes in memory or a plain file's descriptor.
class ByteInput {
public:
    // Over memory the descriptor stays -1, which read uses to copy from bytes; the size is the
    // span's.
    explicit ByteInput(std::span<const std::uint8_t> memory) : bytes(memory), size(static_cast<sf_count_t>(memory.size())) {}
    // Over a descriptor the size is what fstat gave when the stream was made, and bytes stays
    // empty.
    ByteInput(int descriptor, sf_count_t fileSize) : fd(descriptor), size(fileSize) {}

    // Each call casts the user pointer back to a ByteInput, so the pointer handed to
    // sf_open_virtual must be this object and must live as long as the SNDFILE. The write call
    // takes no bytes, as the sound is only opened with SFM_READ.
    static SF_VIRTUAL_IO calls() {
        SF_VIRTUAL_IO io{};
        io.get_filelen = [](void* self) { return static_cast<ByteInput*>(self)->size; };
        io.seek = [](sf_count_t offset, int whence, void* self) { return static_cast<ByteInput*>(self)->seek(offset, whence); };
        io.read = [](void* destination, sf_count_t count, void* self) {
            return static_cast<ByteInput*>(self)->read(destination, count);
        };
        io.write = [](const void*, sf_count_t, void*) -> sf_count_t { return 0; };
        io.tell = [](void* self) { return static_cast<ByteInput*>(self)->position; };
        return io;
    }

private:
    // Gives the new position, or -1 when it would lie before the start or overflow sf_count_t; any
    // whence but SEEK_CUR and SEEK_END counts from 0. Example: size 100, SEEK_END with offset -10
    // gives 90; SEEK_SET with -1 gives -1, as -base is 0.
    sf_count_t seek(sf_count_t offset, int whence) {
        const sf_count_t base = whence == SEEK_CUR ? position : whence == SEEK_END ? size : 0;
        // A position before the start is refused; one past the end reads nothing.
        if (offset < -base || (offset > 0 && base > SF_COUNT_MAX - offset)) return -1;
        position = base + offset;
        return position;
    }

    // Reads at most what lies between the position and the size, so a read at or past the end
    // gives 0: size 100, position 96 and count 10 read 4 bytes.
    sf_count_t read(void* destination, sf_count_t count) {
        if (count <= 0 || position >= size) return 0;
        const sf_count_t wanted = std::min(count, size - position);
        sf_count_t got = 0;
        if (fd < 0) {
            std::copy_n(bytes.data() + position, wanted, static_cast<std::uint8_t*>(destination));
            got = wanted;
        } else {
            // pread reads at the stream's own position and leaves the descriptor's offset alone;
            // an error counts as no bytes, and the position moves only by what arrived.
            const ssize_t read = pread(fd, destination, static_cast<std::size_t>(wanted), static_cast<off_t>(position));
            got = read > 0 ? read : 0;
        }
        position += got;
        return got;
    }

    std::span<const std::uint8_t> bytes;
    int fd = -1;
    sf_count_t size = 0;
    sf_count_t position = 0;
};

// Pairs are read in blocks of this many, so that memory follows what the
// file holds, never what it declares.
constexpr std::size_t blockPairs = std::size_t{1} << 16;

// Returns the stream's failure, "it holds no samples" when nothing was read, or empty; when the
// stream can be read, the fields of sound are set afresh before the reading.
std::string readPairs(SoundStream& stream, StereoSound& sound, std::size_t mostPairs) {
    if (!stream.failure().empty()) return stream.failure();
    sound.rate = stream.rate();
    sound.samples.clear();
    sound.cut = false;
    sound.declaredPairs = 0;
    std::size_t pairs = 0;
    // A short block means the stream reached its end or failed, and ends the loop: with mostPairs
    // 100000 it reads 65536 pairs, then 34464.
    while (pairs < mostPairs) {
        const std::size_t wanted = std::min(blockPairs, mostPairs - pairs);
        const std::size_t got = stream.read(wanted, sound.samples);
        pairs += got;
        if (got < wanted) break;
    }
    if (!stream.failure().empty()) return stream.failure();
    // Having read exactly the limit, one pair more tells whether the file holds more, and cut is
    // set only when it does; otherwise a header that declares more pairs than were read is kept as
    // declaredPairs.
    if (pairs == mostPairs) {
        std::vector<float> beyond;
        sound.cut = stream.read(1, beyond) == 1;
    } else if (stream.declaredPairs() > static_cast<std::int64_t>(pairs)) {
        sound.declaredPairs = stream.declaredPairs();
    }
    if (sound.samples.empty()) return "it holds no samples";
    return {};
}

}  // namespace

// The ByteInput sits beside the handle in one heap object, so the pointer libsndfile keeps stays
// at one address; the handle, declared after it, is closed first.
struct SoundStream::Open {
    ByteInput input;
    SoundHandle file;

    explicit Open(ByteInput bytes) : input(bytes) {}
};

SoundStream::SoundStream(std::span<const std::uint8_t> bytes) : open(std::make_unique<Open>(ByteInput(bytes))) {
    start();
}

// Anything but a regular file is refused before libsndfile sees it, and open stays null; read
// never reaches it, as problem is set.
SoundStream::SoundStream(int descriptor) {
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        problem = "it is not a plain file";
        return;
    }
    open = std::make_unique<Open>(ByteInput(descriptor, static_cast<sf_count_t>(status.st_size)));
    start();
}

SoundStream::~SoundStream() = default;

void SoundStream::start() {
    SF_VIRTUAL_IO io = ByteInput::calls();
    SF_INFO info{};
    // libsndfile is given the address of open->input, which stays put because Open lives on the
    // heap.
    open->file.reset(sf_open_virtual(&io, SFM_READ, &info, &open->input));
    if (!open->file) {
        // sf_strerror with no handle gives libsndfile's reason for the last failed open.
        problem = sf_strerror(nullptr);
        return;
    }
    if (info.channels != 2) {
        problem = "it has " + std::to_string(info.channels) + " channel" + (info.channels == 1 ? "" : "s") +
                  ", and a scope needs two: left for X, right for Y";
        return;
    }
    if (info.samplerate <= 0) {
        problem = "its sample rate, " + std::to_string(info.samplerate) + ", is no rate";
        return;
    }
    sampleRate = info.samplerate;
    // A frame count of SF_COUNT_MAX is kept as 0, the value declaredPairs uses for a header that
    // does not say.
    declared = info.frames != SF_COUNT_MAX ? info.frames : 0;
    if (const char* comment = sf_get_string(open->file.get(), SF_STR_COMMENT)) note = comment;
}

// Grows samples by room for the pairs, reads floats into the new room and shrinks it back to what
// arrived, so the caller's earlier samples are kept; a negative count from libsndfile counts as
// none.
std::size_t SoundStream::read(std::size_t pairs, std::vector<float>& samples) {
    if (!problem.empty() || pairs == 0) return 0;
    const std::size_t before = samples.size();
    samples.resize(before + 2 * pairs);
    const sf_count_t got =
        sf_readf_float(open->file.get(), samples.data() + before, static_cast<sf_count_t>(pairs));
    const auto read = static_cast<std::size_t>(std::max<sf_count_t>(got, 0));
    samples.resize(before + 2 * read);
    // Only the new samples are checked. On the first that is not finite the whole block is taken
    // back and problem is set. The pair is counted from the stream's start: after 65536 pairs, a
    // NaN at index 7 of the new block names pair 65536 + 7 / 2 = 65539.
    const auto notFinite =
        std::find_if(samples.begin() + static_cast<std::ptrdiff_t>(before), samples.end(),
                     [](float value) { return !std::isfinite(value); });
    if (notFinite != samples.end()) {
        const auto pair = pairsRead + static_cast<std::size_t>(notFinite - samples.begin() - static_cast<std::ptrdiff_t>(before)) / 2;
        problem = "sample pair " + std::to_string(pair) + " holds " + (std::isnan(*notFinite) ? "NaN" : "an infinity") +
                  ", which no beam can follow";
        samples.resize(before);
        return 0;
    }
    pairsRead += read;
    return read;
}

// The stream lives only for this call; the bytes must stay valid while it reads.
std::string readStereoSound(std::span<const std::uint8_t> bytes, StereoSound& sound, std::size_t mostPairs) {
    SoundStream stream(bytes);
    return readPairs(stream, sound, mostPairs);
}

std::string readStereoSound(int descriptor, StereoSound& sound, std::size_t mostPairs) {
    SoundStream stream(descriptor);
    return readPairs(stream, sound, mostPairs);
}

}  // namespace quorvel::sound
