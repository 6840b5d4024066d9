/*
 * Opens the input once and tells a sound file from a BMP by its first bytes. A regular file keeps
 * its descriptor and is peeked at offset 0 with pread, leaving the read position for a sound
 * stream; it is loaded into memory only when a raster is wanted. A pipe or device is read into
 * memory at once, up to mostInputBytes, because it cannot be read twice. Callers check failure()
 * first; fd stays -1 after a failed open.
 */
#include "input.h"

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "input_name.h"

namespace quorvel::scope {

namespace {

// Up to count bytes at offset, or from the stream's position when offset is
// negative; fewer only at the end or on an error.
std::size_t readFully(int fd, std::uint8_t* into, std::size_t count, off_t offset) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = offset < 0 ? read(fd, into + done, count - done)
                                       : pread(fd, into + done, count - done, offset + static_cast<off_t>(done));
        // A read broken by a signal is retried; an end of file (0) or any other error stops the
        // loop with what was already read.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

}  // namespace

bool looksLikeSound(std::span<const std::uint8_t> start) {
    if (start.size() < 4) return false;
    for (const char* container : {"RIFF", "RF64", "RIFX", "FORM", "fLaC", "OggS"}) {
        if (std::memcmp(start.data(), container, 4) == 0) return true;
    }
    return false;
}

Input::Input(const char* inputName) : name(inputName) {
    if (const std::string cause = unreadableByName(name); !cause.empty()) {
        problem = cause;
        return;
    }
    fd = open(inputName, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        problem = std::error_code(errno, std::generic_category()).message();
        return;
    }
    struct stat status {};
    // Only a regular file counts as plain; if fstat fails, the input is treated as a stream.
    plain = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    if (plain) return;
    // A pipe or a device is read once, into memory, as far as a view needs.
    bytes.resize(mostInputBytes);
    bytes.resize(readFully(fd, bytes.data(), mostInputBytes, -1));
    std::uint8_t more = 0;
    // Only a full buffer can have been cut short; reading one more byte tells, and that byte is
    // dropped.
    overflowed = bytes.size() == mostInputBytes && readFully(fd, &more, 1, -1) == 1;
}

Input::~Input() {
    if (fd >= 0) close(fd);
}

bool Input::isSound() const {
    if (!plain) return looksLikeSound(bytes);
    std::uint8_t start[4] = {};
    return readFully(fd, start, sizeof start, 0) == sizeof start && looksLikeSound(start);
}

bool Input::isBmp() const {
    std::uint8_t start[2] = {};
    if (plain) {
        if (readFully(fd, start, sizeof start, 0) != sizeof start) return false;
    } else {
        if (bytes.size() < sizeof start) return false;
        std::copy_n(bytes.begin(), sizeof start, start);
    }
    return start[0] == 'B' && start[1] == 'M';
}

void Input::readWhole() {
    // This runs only for a plain file, and only once. The size comes from fstat and is capped at
    // mostInputBytes. The buffer shrinks to what was read, and a failed fstat reads nothing.
    if (!plain || !bytes.empty()) return;
    struct stat status {};
    const auto size = fstat(fd, &status) == 0 ? static_cast<std::size_t>(status.st_size) : 0;
    bytes.resize(std::min(size, mostInputBytes));
    bytes.resize(readFully(fd, bytes.data(), bytes.size(), 0));
}

bool Input::loadRaster(vellumar::BMP& raster, const vellumar::LoadLimits& limits) {
    readWhole();
    return raster.load(bytes, limits, name.c_str());
}

#ifdef QUORVEL_HAVE_SNDFILE
std::string Input::readSound(sound::StereoSound& sound) {
    const std::string failure = plain ? sound::readStereoSound(fd, sound) : sound::readStereoSound(bytes, sound);
    // A stream cut at mostInputBytes is reported as a cut sound, not as a failure.
    if (failure.empty() && overflowed) sound.cut = true;
    return failure;
}

std::unique_ptr<sound::SoundStream> Input::soundStream() {
    return plain ? std::make_unique<sound::SoundStream>(fd) : std::make_unique<sound::SoundStream>(bytes);
}
#endif

}  // namespace quorvel::scope
