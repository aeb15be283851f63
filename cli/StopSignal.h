#pragma once

#include <pthread.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace kestrix {

// Ctrl-C (SIGINT), SIGTERM and SIGHUP for the whole tool.
//
// Construct one first thing in main, before any thread starts: it blocks these signals in the
// calling thread, so that every thread started later inherits the block, and a watcher thread
// takes them with sigwait. Commands never see a signal handler.
//
// The first signal sets the stop request. Commands look at requested() (or call
// throwIfRequested) wherever they can stop: before each step, between probes, between files.
// The actions registered with onStop run on the watcher thread at once, for what has to be
// told now (a device's cancelTransfer, so that a running transfer ends at its next check; the
// status line saying what the tool waits for). A second signal ends the process at once, by
// that signal (a shell shows the same 130 or 143), after the actions registered with
// onForcedExit (which remove temporary files and erase the status line).
//
// An action registered after the stop does not run: register it before the step it is for,
// then look at requested(). Actions run with the registry lock held, so that a registration's owner
// cannot go away during its action; an action must not register or remove actions itself.
class StopSignal {
public:
    using Action = std::function<void()>;

    // Removes its action when destroyed.
    class Registration {
    public:
        Registration() = default;
        Registration(StopSignal* owner, int id) : owner_(owner), id_(id) {}
        Registration(Registration&& other) noexcept;
        Registration& operator=(Registration&& other) noexcept;
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;
        ~Registration();

    private:
        StopSignal* owner_ = nullptr;
        int id_ = 0;
    };

    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    bool requested() const { return signal_.load() != 0; }
    // The exit code after a stop: 128 + the signal's number (130 for Ctrl-C, 143 for SIGTERM).
    int exitCode() const;
    // "stopped by Ctrl-C", "stopped by SIGTERM", ...
    std::string describe() const;
    // Throws ToolFailure (Stopped) when a stop was requested.
    void throwIfRequested() const;

    [[nodiscard]] Registration onStop(Action action);
    [[nodiscard]] Registration onForcedExit(Action action);

private:
    void watch();
    void remove(int id);
    int add(std::map<int, Action>& actions, Action action);

    sigset_t previousMask_{};
    std::atomic<int> signal_{0};
    std::atomic<bool> ending_{false};
    std::mutex mutex_;
    std::map<int, Action> stopActions_;  // under mutex_
    std::map<int, Action> exitActions_;  // under mutex_
    int nextId_ = 1;                     // under mutex_
    std::thread watcher_;
};

}  // namespace kestrix
