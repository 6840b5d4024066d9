#include "signals.h"

#include <atomic>
#include <unistd.h>

#include <csignal>
#include <cstring>

namespace quorvel::audio {

namespace {

volatile std::sig_atomic_t caughtSignal = 0;
std::atomic<StopAction> stopAction{nullptr};
static_assert(std::atomic<StopAction>::is_always_lock_free, "the handler reads the stop action without a lock");

// The deadline's line and status; no line, no deadline.
std::atomic<const char*> deadlineLine{nullptr};
volatile std::sig_atomic_t deadlineStatus = 0;
constexpr unsigned deadlineSeconds = 1;

extern "C" void onInterrupt(int signal) {
    if (caughtSignal == 0) caughtSignal = signal;
    if (const StopAction action = stopAction.load()) action();
    if (deadlineLine.load() != nullptr) alarm(deadlineSeconds);
}

// Only what a handler may call: write and _exit.
extern "C" void onDeadline(int) {
    if (const char* line = deadlineLine.load()) {
        const ssize_t ignored = write(STDOUT_FILENO, line, std::strlen(line));
        static_cast<void>(ignored);
        _exit(deadlineStatus);
    }
}

}  // namespace

void catchInterrupt() {
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    // One signal at a time: the second of two waits until the first is handled.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, signal);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

bool interrupted() { return caughtSignal != 0; }

int interruptingSignal() { return caughtSignal; }

void setStopAction(StopAction action) { stopAction.store(action); }

void setStopDeadline(const char* line, int status) {
    struct sigaction action {};
    action.sa_handler = onDeadline;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
    deadlineStatus = status;
    deadlineLine.store(line);
}

void clearStopDeadline() {
    deadlineLine.store(nullptr);
    alarm(0);
}

}  // namespace quorvel::audio
