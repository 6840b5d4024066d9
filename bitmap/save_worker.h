// The worker thread that save takes when its caller asks for one: when a
// picture is big enough for it, and the hand-off of chunks of rows between
// it and the thread that writes them.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace vellumar::detail {

// A picture of at least this many pixels is saved with a worker thread
// encoding beside the writing one, when the caller allows two threads.
// Tests lower it to take small pictures down that path; nothing else
// changes it.
extern std::int64_t pixelsForAWorker;

// Points in the hand-off where tests hold one thread to let the other run
// ahead; each is empty outside tests.
struct HandOffHooks {
    void (*beforeWorkerClaims)() = nullptr;  // each time the worker looks for a chunk
    void (*beforeStop)() = nullptr;          // on the writing thread, before it tells the worker to stop
    void (*afterStop)() = nullptr;           // on the writing thread, after it told the worker to stop
};
extern HandOffHooks handOffHooks;

// Chunks 0 to chunkCount - 1 of a file's rows, encoded into `buffers`
// buffers used in turn (chunk c into buffer c % buffers) and written in
// order by one thread. Both threads claim chunks in order, each chunk only
// once its buffer's previous chunk is written. One mutex guards all of it,
// and every change the other thread may wait for is announced on one
// condition variable, which each waiter tests under the mutex: so no wake-up
// is lost, however the two threads interleave.
class ChunkHandOff {
public:
    ChunkHandOff(int chunkCount, int buffers);

    // The worker's next chunk, once one may be claimed; empty when every
    // chunk is claimed or the writing has stopped.
    std::optional<int> claimForWorker();

    // For the writing thread, before it writes chunk `next`: empty once that
    // chunk is encoded; otherwise the next unclaimed chunk, claimed for this
    // thread to encode while the worker is busy with `next`.
    std::optional<int> claimUntilEncoded(int next);

    void markEncoded(int chunk);
    void markWritten(int chunk);
    // No chunk is handed out after this; a waiting worker is woken.
    void stop();

private:
    bool claimableBelow(int limit) const { return nextToClaim < limit && nextToClaim < chunkCount; }

    std::mutex mutex;
    std::condition_variable changed;
    const int chunkCount;
    const int buffers;
    int nextToClaim = 0;
    int written = 0;  // chunks below it are written
    bool stopped = false;
    std::vector<int> lastEncoded;  // in each buffer, -1 before its first
};

}  // namespace vellumar::detail
