// The two ways save writes rows: on the calling thread alone, or with a
// worker thread encoding beside it, which only big pictures take. Tests that
// check saved bytes run both, the second by lowering the size that takes it.
#pragma once

#include <cstdint>
#include <string>

#include "save_worker.h"

namespace quorvel::testing {

enum class SavePath { OneThread, WithWorker };

inline std::string nameOf(SavePath path) { return path == SavePath::OneThread ? "OneThread" : "WithWorker"; }

// While it lives, every save takes the given path.
class SavePathSetting {
public:
    explicit SavePathSetting(SavePath path) : kept(vellumar::detail::pixelsForAWorker) {
        vellumar::detail::pixelsForAWorker = path == SavePath::WithWorker ? 0 : INT64_MAX;
    }
    ~SavePathSetting() { vellumar::detail::pixelsForAWorker = kept; }
    SavePathSetting(const SavePathSetting&) = delete;
    SavePathSetting& operator=(const SavePathSetting&) = delete;

private:
    std::int64_t kept;
};

}  // namespace quorvel::testing
