// A request to stop the ordering, asked from its loops at a bounded interval,
// so that a Ctrl-C is seen within milliseconds however many dots there are.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

namespace quorvel::audio::ordering {

class StopPoll {
public:
    StopPoll() = default;
    explicit StopPoll(std::function<bool()> stopRequested) : request(std::move(stopRequested)) {}

    // True once the request has said yes. It is asked once every `interval`
    // calls: a call stands for a few microseconds of work at most, and asking
    // costs more than that.
    bool operator()() {
        if (!stopped && request && ++calls % interval == 0) stopped = request();
        return stopped;
    }
    bool said() const { return stopped; }

private:
    static constexpr std::uint32_t interval = 256;
    std::function<bool()> request;
    std::uint32_t calls = 0;
    bool stopped = false;
};

}  // namespace quorvel::audio::ordering
