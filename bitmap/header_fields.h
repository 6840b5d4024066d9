// The fields of the two header records in file order, each with its own
// width: the one list that the reader, the writer and swapByteOrder follow.
#pragma once

#include <concepts>
#include <cstddef>
#include <type_traits>

#include <vellumar/bmp.h>

namespace vellumar::detail {

template <typename Record, typename Visit>
    requires std::same_as<std::remove_const_t<Record>, BITMAPFILEHEADER>
constexpr void forEachField(Record& header, Visit&& visit) {
    visit(header.bfType);  // the signature, which the reader tests before it reads on
    visit(header.bfSize);
    visit(header.bfReserved1);
    visit(header.bfReserved2);
    visit(header.bfOffBits);
}

template <typename Record, typename Visit>
    requires std::same_as<std::remove_const_t<Record>, BITMAPINFOHEADER>
constexpr void forEachField(Record& info, Visit&& visit) {
    visit(info.biSize);
    visit(info.biWidth);
    visit(info.biHeight);
    visit(info.biPlanes);
    visit(info.biBitCount);
    visit(info.biCompression);
    visit(info.biSizeImage);
    visit(info.biXPelsPerMeter);
    visit(info.biYPelsPerMeter);
    visit(info.biClrUsed);
    visit(info.biClrImportant);
}

// The bytes a record takes in a file.
template <typename Record>
constexpr std::size_t bytesInFile() {
    const Record record{};
    std::size_t bytes = 0;
    forEachField(record, [&bytes](const auto& field) { bytes += sizeof field; });
    return bytes;
}

static_assert(bytesInFile<BITMAPFILEHEADER>() == 14 && bytesInFile<BITMAPINFOHEADER>() == 40,
              "the field list gives the records' sizes on disk");

}  // namespace vellumar::detail
