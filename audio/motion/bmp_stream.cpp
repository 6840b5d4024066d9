#include "motion/bmp_stream.h"

namespace quorvel::audio {

namespace {

// A BMP file starts with "BM" and its size in bytes, 32 bits little-endian;
// the two headers after it take 14 + 12 bytes at the least.
constexpr std::size_t sizeFieldEnd = 6;
constexpr std::uint64_t smallestFile = 26;

}  // namespace

void BmpStreamSplitter::add(std::span<const std::uint8_t> bytes) {
    // What was handed over goes, so that the buffer holds about one file.
    if (start > 0 && start >= pending.size() / 2) {
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(start));
        start = 0;
    }
    pending.insert(pending.end(), bytes.begin(), bytes.end());
}

std::optional<std::uint64_t> BmpStreamSplitter::declaredSize() const {
    if (leftOver() < sizeFieldEnd) return std::nullopt;
    const std::uint8_t* field = pending.data() + start + 2;
    return std::uint64_t{field[0]} | std::uint64_t{field[1]} << 8 | std::uint64_t{field[2]} << 16 |
           std::uint64_t{field[3]} << 24;
}

std::optional<std::vector<std::uint8_t>> BmpStreamSplitter::next() {
    if (!fault.empty() || leftOver() < 2) return std::nullopt;
    if (pending[start] != 'B' || pending[start + 1] != 'M') {
        fault = "no BMP file starts there";
        return std::nullopt;
    }
    const std::optional<std::uint64_t> size = declaredSize();
    if (!size) return std::nullopt;
    if (*size < smallestFile || *size > largest) {
        fault = "its header declares " + std::to_string(*size) + " bytes, which no picture of the stream can have";
        return std::nullopt;
    }
    if (leftOver() < *size) return std::nullopt;
    const auto first = pending.begin() + static_cast<std::ptrdiff_t>(start);
    std::vector<std::uint8_t> file(first, first + static_cast<std::ptrdiff_t>(*size));
    start += static_cast<std::size_t>(*size);
    return file;
}

}  // namespace quorvel::audio
