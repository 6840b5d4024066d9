// A new file beside an output, written under a name of its own and given the
// output's name only when complete, so that the output's name never holds a
// part of a file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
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

// The bytes written under a temporary name beside output, which then takes
// output's name; false, with the reason, when any step fails, and then
// nothing is left beside output and output is as it was.
bool replaceFile(const std::filesystem::path& output, std::span<const std::uint8_t> bytes, std::string& reason);

}  // namespace quorvel
