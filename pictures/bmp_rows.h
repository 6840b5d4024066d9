// A BMP file, read through Vellumar, as rows of greys.
#pragma once

#include <memory>
#include <string>

#include <vellumar/bmp.h>

#include "picture_file.h"
#include "row_source.h"

namespace quorvel::pictures {

// Loads the file; throws PictureError with Vellumar's reason.
vellumar::BMP loadBmp(const std::string& name, const Limits& limits);

// The picture's rows. BMP files are taken as opaque: the fourth byte of a
// 32-bit pixel is most often unused, and zero.
std::unique_ptr<RowSource> bmpRows(const vellumar::BMP& picture, bool negate);

}  // namespace quorvel::pictures
