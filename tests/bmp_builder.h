// Builds BMP files byte by byte for the tests: header fields in
// little-endian order, then whatever table, masks, extra bytes and rows a test
// needs. Nothing here checks that the result is a sensible file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "bytes.h"

namespace quorvel::testing {

class ByteWriter {
public:
    ByteWriter& u8(std::uint8_t value) {
        bytes.push_back(value);
        return *this;
    }
    ByteWriter& u16(std::uint16_t value) {
        for (int i = 0; i < 2; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        return *this;
    }
    ByteWriter& u32(std::uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        return *this;
    }
    ByteWriter& i32(std::int32_t value) { return u32(static_cast<std::uint32_t>(value)); }
    ByteWriter& append(const Bytes& more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
    ByteWriter& append(std::initializer_list<std::uint8_t> more) { return append(Bytes(more)); }
    ByteWriter& repeat(std::uint8_t value, std::size_t count) {
        bytes.insert(bytes.end(), count, value);
        return *this;
    }
    // A colour-table entry in file order: blue, green, red, then the fourth byte.
    ByteWriter& entry(std::uint8_t blue, std::uint8_t green, std::uint8_t red, std::uint8_t fourth = 0) {
        return u8(blue).u8(green).u8(red).u8(fourth);
    }
    // A colour mask as stored: the 16-bit value, then two bytes of 0.
    ByteWriter& mask(std::uint16_t value) { return u16(value).u16(0); }
    // One pixel row: its bytes, then padding to a multiple of 4 with padByte.
    ByteWriter& row(const Bytes& pixelBytes, std::uint8_t padByte = 0) {
        append(pixelBytes);
        return repeat(padByte, (4 - pixelBytes.size() % 4) % 4);
    }

    std::size_t size() const { return bytes.size(); }
    Bytes bytes;
};

// The two header records, every field settable, defaults for a 1 x 1 24-bit
// picture with its rows straight after the headers.
struct Headers {
    std::uint8_t signature0 = 'B';
    std::uint8_t signature1 = 'M';
    std::uint32_t bfSize = 0;
    std::uint16_t bfReserved1 = 0;
    std::uint16_t bfReserved2 = 0;
    std::uint32_t bfOffBits = 54;
    std::uint32_t biSize = 40;
    std::int32_t biWidth = 1;
    std::int32_t biHeight = 1;
    std::uint16_t biPlanes = 1;
    std::uint16_t biBitCount = 24;
    std::uint32_t biCompression = 0;
    std::uint32_t biSizeImage = 0;
    std::int32_t biXPelsPerMeter = 2835;
    std::int32_t biYPelsPerMeter = 2835;
    std::uint32_t biClrUsed = 0;
    std::uint32_t biClrImportant = 0;

    // The 54 header bytes, starting a new file.
    ByteWriter start() const {
        ByteWriter out;
        out.u8(signature0).u8(signature1).u32(bfSize).u16(bfReserved1).u16(bfReserved2).u32(bfOffBits);
        out.u32(biSize).i32(biWidth).i32(biHeight).u16(biPlanes).u16(biBitCount).u32(biCompression);
        out.u32(biSizeImage).i32(biXPelsPerMeter).i32(biYPelsPerMeter).u32(biClrUsed).u32(biClrImportant);
        return out;
    }
};

}  // namespace quorvel::testing
