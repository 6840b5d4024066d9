// The one place that knows the host's byte order. BMP files are little-endian.
#pragma once

#include <cstdint>
#include <cstring>

namespace vellumar::detail {

// Decided at run time: a 16-bit 1 whose first byte in memory is not 1.
inline bool hostIsBigEndian() {
    const std::uint16_t one = 1;
    unsigned char firstByte = 0;
    std::memcpy(&firstByte, &one, 1);
    return firstByte != 1;
}

inline std::uint16_t swapBytes(std::uint16_t value) {
    return static_cast<std::uint16_t>((value >> 8) | (value << 8));
}

inline std::uint32_t swapBytes(std::uint32_t value) {
    return (value >> 24) | ((value >> 8) & 0x0000FF00u) | ((value << 8) & 0x00FF0000u) | (value << 24);
}

inline std::int32_t swapBytes(std::int32_t value) {
    return static_cast<std::int32_t>(swapBytes(static_cast<std::uint32_t>(value)));
}

// Between host order and the file's little-endian order (the same swap both
// ways): unchanged on a little-endian host.
template <typename T>
T swapIfBigEndian(T value) {
    return hostIsBigEndian() ? swapBytes(value) : value;
}

}  // namespace vellumar::detail
