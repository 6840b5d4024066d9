// Bytes in memory and on disk for the tests: little-endian fields and whole
// files. Plain C++ with no test framework, so that the byte-order check can
// use it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::testing {

using Bytes = std::vector<std::uint8_t>;

inline std::uint16_t le16(const Bytes& bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes.at(offset) | bytes.at(offset + 1) << 8);
}

inline std::uint32_t le32(const Bytes& bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(bytes.at(offset)) | static_cast<std::uint32_t>(bytes.at(offset + 1)) << 8 |
           static_cast<std::uint32_t>(bytes.at(offset + 2)) << 16 |
           static_cast<std::uint32_t>(bytes.at(offset + 3)) << 24;
}

inline std::int32_t le32Signed(const Bytes& bytes, std::size_t offset) {
    return static_cast<std::int32_t>(le32(bytes, offset));
}

inline void putLe32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

// The bytes from offset on, or nothing when fewer than length remain.
inline Bytes slice(const Bytes& bytes, std::size_t offset, std::size_t length) {
    if (offset + length > bytes.size()) return {};
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                 bytes.begin() + static_cast<std::ptrdiff_t>(offset + length));
}

// The whole file; empty when it cannot be read.
inline std::string readFileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline Bytes readFileBytes(const std::filesystem::path& path) {
    const std::string text = readFileText(path);
    return Bytes(text.begin(), text.end());
}

// Replaces the file's contents; false when they could not all be written.
inline bool writeFileText(const std::filesystem::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    return static_cast<bool>(out);
}

inline bool writeFileBytes(const std::filesystem::path& path, const Bytes& bytes) {
    return writeFileText(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace quorvel::testing
