// Work on a sequence, done on several threads and handed on in the order of
// the sequence, with a bounded number of items between the two ends: memory
// stays the same however long the sequence.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace quorvel::audio {

// One run of a pipeline:
// - `produce` runs on a thread of its own and hands each item to `push`,
//   which waits while `window` items are on their way; push returns false
//   once the run is stopping, and produce should then return;
// - `work` turns an item into a result, on `workers` threads at once;
// - `consume` takes the results in the order the items were pushed, on the
//   calling thread, and returns false to stop the run.
// An exception from any of them stops the run and is thrown from run() once
// every thread has ended. run() returns false when consume stopped it.
template <class Item, class Result>
class OrderedPipeline {
public:
    using Push = std::function<bool(Item&&)>;

    OrderedPipeline(std::size_t workers, std::size_t window)
        : workerCount(std::max<std::size_t>(1, workers)), slots(std::max(window, workerCount)) {}

    bool run(const std::function<void(const Push&)>& produce, const std::function<Result(Item&&)>& work,
             const std::function<bool(Result&&)>& consume) {
        std::thread producer([&] {
            guarded([&] { produce([this](Item&& item) { return push(std::move(item)); }); });
            finishProducing();
        });
        std::vector<std::thread> workerThreads;
        for (std::size_t i = 0; i < workerCount; ++i) {
            workerThreads.emplace_back([&] { guarded([&] { workLoop(work); }); });
        }
        bool completed = true;
        guarded([&] { completed = consumeLoop(consume); });
        stopAll();
        producer.join();
        for (std::thread& thread : workerThreads) thread.join();
        if (failure) std::rethrow_exception(failure);
        return completed;
    }

    // How many items were pushed but not yet consumed, at most; for the tests.
    std::size_t window() const { return slots.size(); }

private:
    struct Taken {
        std::size_t index;
        Item item;
    };

    bool push(Item&& item) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return stopping || pushed - consumed < slots.size(); });
        if (stopping) return false;
        waiting.push_back({pushed++, std::move(item)});
        changed.notify_all();
        return true;
    }

    void finishProducing() {
        const std::lock_guard lock(mutex);
        produced = true;
        changed.notify_all();
    }

    void workLoop(const std::function<Result(Item&&)>& work) {
        for (;;) {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return stopping || !waiting.empty() || produced; });
            if (stopping || waiting.empty()) return;
            Taken taken = std::move(waiting.front());
            waiting.pop_front();
            lock.unlock();
            Result result = work(std::move(taken.item));
            lock.lock();
            slots[taken.index % slots.size()] = std::move(result);
            changed.notify_all();
        }
    }

    bool consumeLoop(const std::function<bool(Result&&)>& consume) {
        for (;;) {
            std::unique_lock lock(mutex);
            std::optional<Result>& next = slots[consumed % slots.size()];
            changed.wait(lock, [&] { return stopping || next.has_value() || (produced && consumed == pushed); });
            if (stopping || !next) return !stopping;
            Result result = std::move(*next);
            next.reset();
            lock.unlock();
            const bool goOn = consume(std::move(result));
            lock.lock();
            ++consumed;
            changed.notify_all();
            if (!goOn) return false;
        }
    }

    void stopAll() {
        const std::lock_guard lock(mutex);
        stopping = true;
        changed.notify_all();
    }

    void guarded(const std::function<void()>& step) {
        try {
            step();
        } catch (...) {
            const std::lock_guard lock(mutex);
            if (!failure) failure = std::current_exception();
            stopping = true;
            changed.notify_all();
        }
    }

    std::size_t workerCount;
    std::vector<std::optional<Result>> slots;  // results by index, modulo the window
    std::deque<Taken> waiting;                 // pushed, not yet taken by a worker
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t pushed = 0;
    std::size_t consumed = 0;
    bool produced = false;
    bool stopping = false;
    std::exception_ptr failure;
};

}  // namespace quorvel::audio
