// An output written so that its name never holds a part of a file: into a new
// file beside it, which takes the output's name only once it is complete. A
// full disk or a stopped run leaves an earlier file of that name as it was.
// The standard library only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>

namespace quorvel {

class OutputFile {
public:
    // Decides where the output's bytes go:
    // - an output that is a device or a pipe is written in place, as nothing
    //   can be put beside it (/dev/null, a FIFO, /dev/stdout);
    // - a symbolic link leads to the file it names, which is replaced, so the
    //   link stays;
    // - otherwise a new, empty file ".NAME.partial-XXXXXX" is made in the
    //   output's folder, with the permissions of the file it replaces, or
    //   those a new file gets.
    // A folder, and a file the user could not write, are refused.
    explicit OutputFile(const std::filesystem::path& output);
    ~OutputFile();  // removes the new file unless it was kept
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // False when the output is refused or nothing could be made for it;
    // error() then says why.
    bool ready() const { return !writeName.empty(); }
    // Where to write the output's bytes.
    const std::string& name() const { return writeName; }
    // The bytes go straight into the output (a device or a pipe).
    bool inPlace() const { return writeName == target.string(); }

    // Gives the written file the output's name; false, with error(), when
    // that fails, and the new file is removed.
    bool keep();

    const std::error_code& error() const { return failure; }

private:
    std::filesystem::path target;  // the output, or the file its link names
    std::string writeName;
    std::string partialName;  // the new file, while it is not kept
    std::error_code failure;
};

// The bytes written as the output, through an OutputFile; false, with why
// in reason, when any step fails, and then the output is as it was.
bool replaceFile(const std::filesystem::path& output, std::span<const std::uint8_t> bytes, std::string& reason);

// The system's words for a failure ("No space left on device"), or, when
// there is no error, the given fallback.
std::string systemReason(const std::error_code& error, const std::string& fallback = "the write failed");

// What to do after a write failed so, as a clause: "free some space on its
// disk" for a full one, "check that its folder exists and can be written
// to" for a missing or locked folder, and so on; empty without an error.
std::string writeAdvice(const std::error_code& error);

}  // namespace quorvel
