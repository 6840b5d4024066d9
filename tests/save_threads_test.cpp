// save's threads: none but the caller's unless it asks for more, and the
// hand-off between the writing thread and the worker, held at its narrowest
// point through the library's test hooks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <semaphore>

#include <vellumar/bmp.h>
#include "pictures.h"
#include "save_paths.h"
#include "save_worker.h"
#include "test_support.h"

namespace {

using vellumar::BMP;
using vellumar::detail::handOffHooks;
using namespace quorvel::testing;

// While it lives, the hooks are set as given; the worker's rounds are counted.
class HooksSetting {
public:
    explicit HooksSetting(vellumar::detail::HandOffHooks hooks) : kept(handOffHooks) {
        workerRounds = 0;
        handOffHooks = hooks;
    }
    ~HooksSetting() { handOffHooks = kept; }
    HooksSetting(const HooksSetting&) = delete;
    HooksSetting& operator=(const HooksSetting&) = delete;

    static inline std::atomic<int> workerRounds = 0;

private:
    vellumar::detail::HandOffHooks kept;
};

void countWorkerRound() { ++HooksSetting::workerRounds; }

// A picture of a few chunks, big enough that the worker is under way before
// the writing thread has encoded them all.
BMP noisePicture() {
    BMP image;
    EXPECT_TRUE(image.changeBitDepth(8));
    EXPECT_TRUE(image.resize(1024, 1024));
    paintNoise(image);
    return image;
}

// Runs save on a thread of its own and waits for it a while: a save that
// hangs cannot be unwound, so the test program then reports it and ends.
bool saveWithin(std::chrono::seconds limit, const BMP& image, const char* name, const vellumar::SaveOptions& options) {
    auto saving = std::async(std::launch::async, [&] { return image.save(name, options); });
    if (saving.wait_for(limit) != std::future_status::ready) {
        std::fprintf(stderr, "save did not return within %lld s: it hangs\n", static_cast<long long>(limit.count()));
        std::fflush(stderr);
        std::_Exit(EXIT_FAILURE);
    }
    return saving.get();
}

TEST(SaveThreads, OnlyAnAskingCallerGetsAWorker) {
    const SavePathSetting everyPictureIsBig(SavePath::WithWorker);
    const HooksSetting hooks({.beforeWorkerClaims = countWorkerRound});
    const BMP image = noisePicture();
    ScratchFile file;

    Bytes inMemory;
    ASSERT_TRUE(image.save(file.name()));
    ASSERT_TRUE(image.save(file.name(), {.threads = 1}));
    ASSERT_TRUE(image.save(inMemory));
    EXPECT_EQ(HooksSetting::workerRounds, 0);

    ASSERT_TRUE(image.save(file.name(), {.threads = 2}));
    EXPECT_GT(HooksSetting::workerRounds, 0);
    HooksSetting::workerRounds = 0;
    Bytes withWorker;
    ASSERT_TRUE(image.save(withWorker, {.threads = 2}));
    EXPECT_GT(HooksSetting::workerRounds, 0);
    EXPECT_EQ(withWorker, inMemory);
    EXPECT_EQ(readFileBytes(file.name()), inMemory);
}

// The worker sees no stop, and is held before it looks at how far the
// writing has got; the writing thread meanwhile encodes and writes every
// chunk itself, tells the worker to stop, and lets it go on. The worker must
// see the stop and end, and save return.
std::binary_semaphore workerHeld{0};
std::binary_semaphore workerMayGoOn{0};

void holdTheWorkerOnce() {
    if (HooksSetting::workerRounds++ > 0) return;
    workerHeld.release();
    workerMayGoOn.acquire();
}

TEST(SaveThreads, AStopThatComesWhileTheWorkerLooksForAChunkEndsIt) {
    const SavePathSetting everyPictureIsBig(SavePath::WithWorker);
    const HooksSetting hooks({.beforeWorkerClaims = holdTheWorkerOnce,
                              .beforeStop = [] { workerHeld.acquire(); },
                              .afterStop = [] { workerMayGoOn.release(); }});
    const BMP image = noisePicture();
    ScratchFile file;
    ASSERT_TRUE(saveWithin(std::chrono::seconds(20), image, file.name(), {.threads = 2}));

    // Every chunk went out once, from the writing thread.
    ScratchFile alone("alone");
    ASSERT_TRUE(image.save(alone.name()));
    EXPECT_EQ(readFileBytes(file.name()), readFileBytes(alone.name()));
}

}  // namespace
