// What the programs' tables of hostile inputs and faults share: files that
// declare far more than they hold, runs under a shell that limits them or
// redirects their streams, a reader on a FIFO, and the temporary files a
// failed write must not leave behind.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "bmp_builder.h"
#include "tool_runner.h"

namespace quorvel::testing {

// The 62 bytes of a 1-bit file's headers and two-entry table, declaring
// width x height pixels and holding none of them.
inline Bytes declaringPicture(std::int32_t width, std::int32_t height) {
    Headers headers;
    headers.biBitCount = 1;
    headers.biWidth = width;
    headers.biHeight = height;
    headers.bfOffBits = 62;
    return headers.start().entry(0, 0, 0).entry(255, 255, 255).bytes;
}

// The most memory a program may take on any hostile fixture: room for its
// own limits (4,194,304 sample pairs, a 4096 x 4096 picture) under the
// sanitizers, and far below the gibibytes the fixtures declare.
inline constexpr long hostileMemoryLimitMiB = 256;

// Runs program under /bin/sh, after the shell's own setup (a ulimit, a
// redirection with exec), so that the limits hold for the program alone.
inline RunResult runUnderShell(const std::string& program, const std::string& setup,
                               const std::vector<std::string>& arguments, const std::filesystem::path& workingDir) {
    std::vector<std::string> shellArguments{"-c", setup + " exec \"$0\" \"$@\"", program};
    shellArguments.insert(shellArguments.end(), arguments.begin(), arguments.end());
    return runTool("/bin/sh", shellArguments, workingDir);
}

// Files longer than 1 MiB fail to be written, with EFBIG, as on a disk that
// is full; the signal such a write raises is ignored, as the shell can.
inline const std::string fullDisk = "ulimit -f 1024; trap '' XFSZ;";

// Files a failed or stopped write left in the folder.
inline std::vector<std::string> partialFiles(const std::filesystem::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".partial-") != std::string::npos) found.push_back(name);
    }
    return found;
}

// A FIFO in the folder, read to its end by a thread of its own from the
// moment it is made.
class FifoReader {
public:
    explicit FifoReader(const std::filesystem::path& path) : fifo(path) {
        if (mkfifo(path.c_str(), 0600) != 0) {
            ADD_FAILURE() << "cannot make the FIFO " << path;
            return;
        }
        reader = std::thread([this, path] {
            std::ifstream in(path, std::ios::binary);
            received.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        });
    }
    ~FifoReader() { finish(); }
    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;

    // Everything that came through, once the writer has closed it. A writer
    // that never came is stood in for, so that the reader ends.
    const std::string& finish() {
        if (!reader.joinable()) return received;
        if (const int standIn = open(fifo.c_str(), O_WRONLY | O_NONBLOCK); standIn >= 0) close(standIn);
        reader.join();
        return received;
    }

private:
    std::filesystem::path fifo;
    std::thread reader;
    std::string received;
};

// Root writes any file whatever its permissions, so a refusal of a file the
// user may not write cannot be seen as root.
inline bool runningAsRoot() { return geteuid() == 0; }

}  // namespace quorvel::testing
