#include "temporary_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace quorvel {

TemporaryFile::TemporaryFile(const std::filesystem::path& output) {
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

}  // namespace quorvel
