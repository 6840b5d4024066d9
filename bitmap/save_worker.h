// When save takes a worker thread to encode rows beside the one that writes.
#pragma once

#include <cstdint>

namespace vellumar::detail {

// A file with at least this many bytes of rows is written with a worker
// thread encoding beside the writing one (bitmap/writer.cpp says why). Tests
// lower it to take small pictures down that path; nothing else changes it.
extern std::int64_t rowBytesForAWorker;

}  // namespace vellumar::detail
