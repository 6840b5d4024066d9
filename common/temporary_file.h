// A new file beside an output, written under a name of its own and given the
// output's name only when complete, so that the output's name never holds a
// part of a file.
#pragma once

#include <filesystem>
#include <string>

namespace quorvel {

// Made in the output's folder as ".NAME.partial-XXXXXX", with the permissions
// a newly created file gets; removed again unless it is kept.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::filesystem::path& output);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // The open file, or -1 when it could not be made (failure() says why).
    int descriptor() const { return fd; }
    const std::string& failure() const { return reason; }

    // Gives the file the output's name; false, with the reason, when that fails.
    bool keepAs(const std::filesystem::path& output);

private:
    int fd = -1;
    std::string reason;
    std::string name;
};

}  // namespace quorvel
