// Frames on their way from the thread that makes them to the one that plays
// them: a few at most, so that the maker waits when it is ahead, while the
// player never waits: it takes a frame when one is there.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace quorvel::audio {

template <class Frame>
class FrameQueue {
public:
    explicit FrameQueue(std::size_t capacity) : most(capacity) {}

    // Waits for room; false once the queue is closed.
    bool push(Frame frame) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return closed || frames.size() < most; });
        if (closed) return false;
        frames.push_back(std::move(frame));
        changed.notify_all();
        return true;
    }

    // A frame when one is there, without waiting.
    std::optional<Frame> tryPop() {
        const std::lock_guard lock(mutex);
        if (frames.empty()) return std::nullopt;
        std::optional<Frame> frame(std::move(frames.front()));
        frames.pop_front();
        changed.notify_all();
        return frame;
    }

    // Waits for a frame; none once the queue is finished and empty, or closed.
    std::optional<Frame> waitPop() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return closed || finished || !frames.empty(); });
        if (closed || frames.empty()) return std::nullopt;
        std::optional<Frame> frame(std::move(frames.front()));
        frames.pop_front();
        changed.notify_all();
        return frame;
    }

    // Waits until the queue is full, finished or closed: the frames to start with.
    void waitFull() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return closed || finished || frames.size() >= most; });
    }

    // No more frames will come; those there are still taken.
    void finish() {
        const std::lock_guard lock(mutex);
        finished = true;
        changed.notify_all();
    }
    bool finishedAndEmpty() {
        const std::lock_guard lock(mutex);
        return finished && frames.empty();
    }

    // The taker stops: pushes fail from now on.
    void close() {
        const std::lock_guard lock(mutex);
        closed = true;
        changed.notify_all();
    }

private:
    std::size_t most;
    std::deque<Frame> frames;
    std::mutex mutex;
    std::condition_variable changed;
    bool finished = false;
    bool closed = false;
};

}  // namespace quorvel::audio
