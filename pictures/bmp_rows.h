// A BMP file, read through Vellumar, as rows of greys.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include <vellumar/bmp.h>

#include "picture_file.h"
#include "row_source.h"

namespace quorvel::pictures {

// Loads the file; throws PictureError with Vellumar's reason.
vellumar::BMP loadBmp(const std::string& name, const Limits& limits);
// The same from a file's bytes in memory, name standing for the file, and
// the failure's line ending in nextStep.
vellumar::BMP loadBmp(std::span<const std::uint8_t> bytes, const std::string& name, const Limits& limits,
                      const std::string& nextStep);

// The picture's rows. BMP files are taken as opaque: the fourth byte of a
// 32-bit pixel is most often unused, and zero.
std::unique_ptr<RowSource> bmpRows(const vellumar::BMP& picture, bool negate);

// The picture reduced into the box, as PictureFile::readPage gives a page.
Cells bmpCells(const vellumar::BMP& picture, const ReadOptions& options);

}  // namespace quorvel::pictures
