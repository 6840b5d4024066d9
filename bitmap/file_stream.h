// Byte files for the reader and the writer: an owned C stream, read and
// written strictly in sequence.
#pragma once

#include <cstdio>
#include <memory>

namespace vellumar::detail {

struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

using FileStream = std::unique_ptr<std::FILE, CloseFile>;

inline FileStream openFile(const char* fileName, const char* mode) {
    return FileStream(std::fopen(fileName, mode));
}

}  // namespace vellumar::detail
