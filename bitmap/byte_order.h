// The one place that knows byte order. BMP files are little-endian: values go
// to and from their bytes through fromLittleEndian and toLittleEndian, which
// compose them byte by byte and so give the same bytes on every host.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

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

// The value whose little-endian bytes start at bytes.
template <std::integral T>
constexpr T fromLittleEndian(const std::uint8_t* bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) value |= std::uint64_t{bytes[i]} << (8 * i);
    return static_cast<T>(static_cast<std::make_unsigned_t<T>>(value));
}

// Stores value's little-endian bytes from bytes on.
template <std::integral T>
constexpr void toLittleEndian(T value, std::uint8_t* bytes) {
    const auto bits = static_cast<std::make_unsigned_t<T>>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

}  // namespace vellumar::detail
