// When save takes a worker thread to encode rows beside the one that writes.
#pragma once

#include <cstdint>

namespace vellumar::detail {

// A picture of at least this many pixels is saved with a worker thread
// encoding beside the writing one (bitmap/writer.cpp says why). Tests lower
// it to take small pictures down that path; nothing else changes it.
extern std::int64_t pixelsForAWorker;

}  // namespace vellumar::detail
