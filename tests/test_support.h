// Helpers shared by the library tests: files as bytes, little-endian fields,
// scratch file names and captured standard output.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "bmp.h"

namespace vellumar::testing_support {

using Bytes = std::vector<std::uint8_t>;

// The whole file; empty when it cannot be read.
inline Bytes readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFileBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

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

inline Bytes slice(const Bytes& bytes, std::size_t offset, std::size_t length) {
    if (offset + length > bytes.size()) return {};
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                 bytes.begin() + static_cast<std::ptrdiff_t>(offset + length));
}

// A file name of its own for the running test (tests run in parallel
// processes), removed again when the guard ends.
class ScratchFile {
public:
    explicit ScratchFile(const std::string& tag = "out") {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(test->test_suite_name()) + "." + test->name() + "." + tag + "." +
                           std::to_string(::getpid()) + ".bmp";
        std::replace(name.begin(), name.end(), '/', '_');
        path = (std::filesystem::path(::testing::TempDir()) / name).string();
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    ~ScratchFile() {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const char* name() const { return path.c_str(); }
    bool exists() const { return std::filesystem::exists(path); }

private:
    std::string path;
};

// What `action` printed on standard output.
template <typename Action>
std::string captureStdout(Action&& action) {
    ::testing::internal::CaptureStdout();
    std::forward<Action>(action)();
    return ::testing::internal::GetCapturedStdout();
}

// Sets warningsEnabled for one scope and restores the old value after.
class WarningsSetting {
public:
    explicit WarningsSetting(bool enabled) : saved(warningsEnabled) { warningsEnabled = enabled; }
    ~WarningsSetting() { warningsEnabled = saved; }
    WarningsSetting(const WarningsSetting&) = delete;
    WarningsSetting& operator=(const WarningsSetting&) = delete;

private:
    bool saved;
};

// Colours are given red, green, blue, as people write them.
constexpr Pixel rgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha = 0) {
    return Pixel{blue, green, red, alpha};
}

constexpr Pixel white = rgb(255, 255, 255);

}  // namespace vellumar::testing_support

namespace vellumar {
// Found by argument lookup, so failing checks show colours readably.
inline void PrintTo(const Pixel& pixel, std::ostream* out) {
    *out << "rgb(" << int{pixel.red} << ", " << int{pixel.green} << ", " << int{pixel.blue} << ", alpha "
         << int{pixel.alpha} << ")";
}
}  // namespace vellumar
