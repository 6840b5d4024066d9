// Storage for pixel grids: one allocation, row after row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include <vellumar/bmp.h>

namespace vellumar::detail {

// A grid and the function that frees it, which knows how it was allocated.
using GridStorage = std::unique_ptr<Pixel[], void (*)(Pixel*) noexcept>;

// Storage for count pixels, left as the memory holds it: for a grid about to
// be overwritten in full. Big grids are offered huge pages first, as the
// first touch decides the page size. Throws std::bad_alloc, also for a count
// beyond what this host's addresses reach (a 32-bit size_t), which is why it
// takes 64 bits.
GridStorage allocateUnpaintedGrid(std::uint64_t count);

// The same, every pixel set to fill.
GridStorage allocateGrid(std::uint64_t count, Pixel fill);

// Asks the operating system to back the untouched block [start, start + bytes)
// with huge pages where it offers them; a hint with no effect on contents.
void adviseHugePages(void* start, std::size_t bytes);

}  // namespace vellumar::detail
