// The reader's safe read of fixed-size items.
#pragma once

#include "byte_stream.h"

namespace vellumar::detail {

// Reads count items of itemSize bytes into destination. False, reading nothing,
// once the source has met its end; false when fewer than count whole items
// arrive. Only whole items are stored: a failed read leaves the rest of
// destination as it was.
bool readExact(void* destination, int itemSize, int count, ByteSource& source);

}  // namespace vellumar::detail
