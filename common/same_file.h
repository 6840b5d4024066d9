// Whether two names lead to one file, so that a program never writes its
// output over its own input.
#pragma once

#include <filesystem>
#include <system_error>

namespace quorvel {

// True when both names exist and are the same file: the same name, another
// spelling of its path ("./x.bmp"), a hard link or a symbolic link to it.
// A name that does not exist yet is never the same file as another.
inline bool sameFile(const std::filesystem::path& first, const std::filesystem::path& second) {
    std::error_code error;
    return std::filesystem::equivalent(first, second, error) && !error;
}

}  // namespace quorvel
