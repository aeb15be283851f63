/*
 * Turns termination signals into a stop request that the rest of the tool can poll. The
 * constructor blocks the signals and starts a thread that collects them with sigwait. The first
 * one is stored in signal_ and runs the stop actions; the next runs the exit actions and ends the
 * process. Both kinds of action sit in maps under one mutex, and a Registration takes its entry
 * out again.
 */
#include "cli/StopSignal.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <string_view>

#include "cli/ToolFailure.h"

namespace kestrix {
namespace {

struct StopSignalName {
    int number;
    std::string_view name;
};

// A row added here is blocked, waited for and named by describe(), since all three go by this
// table.
constexpr std::array kSignals = std::to_array<StopSignalName>({
    {SIGINT, "Ctrl-C"},
    {SIGTERM, "SIGTERM"},
    {SIGHUP, "SIGHUP"},
});

// Wakes the watcher when the tool ends.
constexpr int kWakeSignal = SIGUSR1;

// Serves both for blocking and for sigwait, and the two must agree: a signal waited for but not
// blocked could end the process by its default action.
sigset_t watchedSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const StopSignalName& s : kSignals) {
        sigaddset(&set, s.number);
    }
    sigaddset(&set, kWakeSignal);
    return set;
}

}  // namespace

StopSignal::Registration::Registration(Registration&& other) noexcept
    : owner_(other.owner_), id_(other.id_) {
    // Without this, the moved-from object would remove the action when it is destroyed.
    other.owner_ = nullptr;
}

StopSignal::Registration& StopSignal::Registration::operator=(Registration&& other) noexcept {
    if (this != &other) {
        if (owner_ != nullptr) {
            owner_->remove(id_);
        }
        owner_ = other.owner_;
        id_ = other.id_;
        other.owner_ = nullptr;
    }
    return *this;
}

StopSignal::Registration::~Registration() {
    if (owner_ != nullptr) {
        owner_->remove(id_);
    }
}

StopSignal::StopSignal() {
    const sigset_t set = watchedSignals();
    // Must come before the thread is started, because a new thread inherits its creator's mask.
    pthread_sigmask(SIG_BLOCK, &set, &previousMask_);
    // A closed pipe must show as a failed write (EPIPE), not end the process in silence.
    ::signal(SIGPIPE, SIG_IGN);
    watcher_ = std::thread(&StopSignal::watch, this);
}

StopSignal::~StopSignal() {
    // Set before the wake signal is sent: a watcher that woke and still read false would go back
    // to waiting, and join would not return.
    ending_ = true;
    pthread_kill(watcher_.native_handle(), kWakeSignal);
    watcher_.join();
    pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
}

void StopSignal::watch() {
    const sigset_t set = watchedSignals();
    for (;;) {
        int received = 0;
        if (sigwait(&set, &received) != 0) {
            continue;
        }
        if (received == kWakeSignal) {
            if (ending_) {
                return;
            }
            continue;
        }
        int none = 0;
        // Only the first signal finds 0 here. After SIGINT (2), a SIGTERM fails the exchange and
        // signal_ stays 2.
        if (signal_.compare_exchange_strong(none, received)) {
            std::lock_guard<std::mutex> lock(mutex_);
            for (auto& [id, action] : stopActions_) {
                action();
            }
            continue;
        }
        // A second signal: the user does not want to wait any longer. The process ends by that
        // signal, as an interrupted program does (a shell shows 128 + its number).
        const int code = exitCode();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (auto& [id, action] : exitActions_) {
                action();
            }
        }
        ::signal(received, SIG_DFL);
        // The watcher has the signal blocked like the other threads, so it must be unblocked here
        // before raise can take effect.
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, received);
        pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
        ::raise(received);
        ::_exit(code);
    }
}

int StopSignal::exitCode() const { return 128 + signal_.load(); }

std::string StopSignal::describe() const {
    const int number = signal_.load();
    for (const StopSignalName& s : kSignals) {
        if (s.number == number) {
            return "stopped by " + std::string(s.name);
        }
    }
    return "stopped by signal " + std::to_string(number);
}

void StopSignal::throwIfRequested() const {
    if (requested()) {
        throw ToolFailure(Cause::Stopped, describe());
    }
}

int StopSignal::add(std::map<int, Action>& actions, Action action) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Both maps draw from one counter, so an id is in one of them at most and remove() can try
    // both.
    const int id = nextId_++;
    actions.emplace(id, std::move(action));
    return id;
}

StopSignal::Registration StopSignal::onStop(Action action) {
    return {this, add(stopActions_, std::move(action))};
}

StopSignal::Registration StopSignal::onForcedExit(Action action) {
    return {this, add(exitActions_, std::move(action))};
}

void StopSignal::remove(int id) {
    std::lock_guard<std::mutex> lock(mutex_);
    stopActions_.erase(id);
    exitActions_.erase(id);
}

}  // namespace kestrix
