// What the name alone tells of an input that cannot be opened as a file.
// The standard library only.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace quorvel {

// "it is a folder", "its name is too long for the system", or empty when the
// name says nothing (a missing file, one that may not be read).
inline std::string unreadableByName(const std::filesystem::path& input) {
    std::error_code error;
    if (std::filesystem::is_directory(input, error)) return "it is a folder";
    if (error == std::errc::filename_too_long) return "its name is too long for the system";
    return "";
}

}  // namespace quorvel
