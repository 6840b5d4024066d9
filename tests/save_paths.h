// The two ways save writes rows: on the calling thread alone, or, when the
// caller allows two threads, with a worker thread encoding beside it, which
// only big pictures take. Tests that check saved bytes run both, the second
// by lowering the size that takes it.
#pragma once

#include <cstdint>
#include <string>

#include <vellumar/bmp.h>
#include "save_worker.h"

namespace quorvel::testing {

enum class SavePath { OneThread, WithWorker };

inline std::string nameOf(SavePath path) { return path == SavePath::OneThread ? "OneThread" : "WithWorker"; }

// While it lives, every picture is big enough for a worker, and options()
// are those of a save that takes the given path.
class SavePathSetting {
public:
    explicit SavePathSetting(SavePath path) : threads(path == SavePath::WithWorker ? 2 : 1) {
        vellumar::detail::pixelsForAWorker = 0;
    }
    ~SavePathSetting() { vellumar::detail::pixelsForAWorker = kept; }
    SavePathSetting(const SavePathSetting&) = delete;
    SavePathSetting& operator=(const SavePathSetting&) = delete;

    vellumar::SaveOptions options() const { return {.threads = threads}; }

private:
    int threads;
    std::int64_t kept = vellumar::detail::pixelsForAWorker;
};

}  // namespace quorvel::testing
