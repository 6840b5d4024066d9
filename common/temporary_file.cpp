/*
 * Writes an output through a new file that mkstemp makes beside it. The constructor makes and
 * opens the file, replaceFile writes every byte to its descriptor and closes it, and keepAs
 * renames it onto the output, after which the destructor has no name left to remove. A failure
 * before the rename leaves the name set, so the destructor removes the file and the output keeps
 * its old contents.
 */
#include "temporary_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace quorvel {

TemporaryFile::TemporaryFile(const std::filesystem::path& output) {
    // A bare file name has an empty parent path, so the folder becomes "." and the pattern stays
    // relative to the working directory.
    const std::filesystem::path folder = output.parent_path().empty() ? "." : output.parent_path();
    std::string pattern = (folder / ("." + output.filename().string() + ".partial-XXXXXX")).string();
    fd = mkstemp(pattern.data());
    if (fd < 0) {
        reason = std::strerror(errno);
        return;
    }
    name = pattern;
    // mkstemp makes the file private; the output gets the permissions a
    // newly created file gets.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
}

TemporaryFile::~TemporaryFile() {
    if (!name.empty()) std::remove(name.c_str());
}

bool TemporaryFile::keepAs(const std::filesystem::path& output) {
    if (std::rename(name.c_str(), output.c_str()) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    name.clear();
    return true;
}

bool replaceFile(const std::filesystem::path& output, std::span<const std::uint8_t> bytes, std::string& reason) {
    TemporaryFile temporary(output);
    if (temporary.descriptor() < 0) {
        reason = temporary.failure();
        return false;
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = write(temporary.descriptor(), bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            reason = count < 0 ? std::strerror(errno) : "nothing could be written";
            close(temporary.descriptor());
            return false;
        }
        written += static_cast<std::size_t>(count);
    }
    if (close(temporary.descriptor()) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    if (!temporary.keepAs(output)) {
        reason = temporary.failure();
        return false;
    }
    return true;
}

}  // namespace quorvel
