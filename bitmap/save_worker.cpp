#include "save_worker.h"

#include <cstddef>

namespace vellumar::detail {

// Writing a big file into the page cache costs the kernel about as much time
// as encoding its rows costs save, and encoding at 1 and 8 bits costs more
// than the writing, so a second thread pays for itself only on a big
// picture. A thread's start costs some tens of microseconds; 2^21 pixels,
// 8 MiB of grid, take milliseconds.
std::int64_t pixelsForAWorker = std::int64_t{1} << 21;

HandOffHooks handOffHooks;

ChunkHandOff::ChunkHandOff(int count, int bufferCount)
    : chunkCount(count), buffers(bufferCount), lastEncoded(static_cast<std::size_t>(bufferCount), -1) {}

std::optional<int> ChunkHandOff::claimForWorker() {
    std::unique_lock lock(mutex);
    // written + buffers stays small: written never passes chunkCount.
    changed.wait(lock, [this] { return stopped || nextToClaim >= chunkCount || claimableBelow(written + buffers); });
    if (stopped || nextToClaim >= chunkCount) return std::nullopt;
    return nextToClaim++;
}

std::optional<int> ChunkHandOff::claimUntilEncoded(int next) {
    std::unique_lock lock(mutex);
    for (;;) {
        if (lastEncoded[static_cast<std::size_t>(next % buffers)] == next) return std::nullopt;
        if (claimableBelow(next + buffers)) return nextToClaim++;
        // Chunk next is claimed but not encoded: the worker has it.
        changed.wait(lock);
    }
}

void ChunkHandOff::markEncoded(int chunk) {
    {
        const std::lock_guard lock(mutex);
        lastEncoded[static_cast<std::size_t>(chunk % buffers)] = chunk;
    }
    changed.notify_all();
}

void ChunkHandOff::markWritten(int chunk) {
    {
        const std::lock_guard lock(mutex);
        written = chunk + 1;
    }
    changed.notify_all();
}

void ChunkHandOff::stop() {
    {
        const std::lock_guard lock(mutex);
        stopped = true;
    }
    changed.notify_all();
}

}  // namespace vellumar::detail
