// Storage for pixel grids.
#pragma once

#include <cstddef>

namespace vellumar::detail {

// Asks the operating system to back the untouched block [start, start + bytes)
// with huge pages where it offers them; a hint with no effect on contents.
void adviseHugePages(void* start, std::size_t bytes);

}  // namespace vellumar::detail
