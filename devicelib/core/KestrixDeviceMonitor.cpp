// The monitor-thread part of KestrixDevice: starting, running, stopping and ending the
// monitor threads.

#include <exception>
#include <thread>

#include "devicelib/core/KestrixDevice.h"
#include "devicelib/core/MonitorAbortTarget.h"
#include "devicelib/core/MonitorModeListener.h"
#include "devicelib/core/error/Exceptions.h"
#include "devicelib/platform/Clock.h"
#include "devicelib/platform/DebugOutput.h"

namespace ZoDor {

namespace {

constexpr std::wstring_view kMonitorThreadPrefix =
    L"KestrixDevice::startMonitorModeThreadFunction--";
// How often a stop looks whether a monitor mode that was just starting has started.
constexpr std::uint32_t kStartRoundMs = 10;

}  // namespace

void KestrixDevice::startMonitorMode(MonitorModeListener* listener) {
    // An abort leaves out the display's switch messages of the monitor mode it ends; a new
    // monitor mode switches the display on and off again.
    monitorStopRequested_.store(false);
    monitorListener_.store(listener);
    std::lock_guard<KxWinMutex> lock(portMutex_);
    {
        std::lock_guard<std::mutex> threads(monitorThreadsMutex_);
        // Counted before the thread exists, so that isMonitorModeIdle is never true between.
        ++monitorThreads_;
    }
    try {
        std::thread(&KestrixDevice::startMonitorModeThreadFunction, this).detach();
    } catch (...) {
        monitorThreadEnded();
        monitorListener_.store(nullptr);
        throw;
    }
}

bool KestrixDevice::startMonitorThreadLocked() {
    {
        std::lock_guard<std::mutex> threads(monitorThreadsMutex_);
        ++monitorThreads_;
    }
    try {
        std::thread(&KestrixDevice::startMonitorModeThreadFunction, this).detach();
        return true;
    } catch (...) {
        monitorThreadEnded();
        return false;
    }
}

void KestrixDevice::startMonitorModeThreadFunction(KestrixDevice* device) {
    if (device == nullptr) {
        return;
    }
    device->runMonitorThread();
    device->monitorThreadEnded();
}

void KestrixDevice::runMonitorThread() {
    bool acquired = false;
    try {
        acquired = acquirePort(kMonitorThreadPrefix, true);
    } catch (...) {
        // The port could not be opened: nothing was acquired, so nothing is released (a
        // transfer may hold the port by now).
        return;
    }
    if (!acquired) {
        // A transfer holds the port; it restarts the monitor thread when it releases it.
        return;
    }
    SerialPort* port = nullptr;
    MonitorModeListener* listener = nullptr;
    bool run = false;
    {
        std::lock_guard<KxWinMutex> lock(portMutex_);
        // A transfer that is already waiting, or a stop that came before this thread got the
        // port, means the monitor mode is not to run now.
        listener = monitorListener_.load();
        port = port_.get();
        run = portState_ != PortState::MonitorStopping && listener != nullptr && port != nullptr;
        monitorStarting_.store(run);
        if (run) {
            monitorRunner_ = std::this_thread::get_id();
        }
    }
    if (run) {
        try {
            monitorStrategy().startMonitorMode(*port, listener, *this);
        } catch (...) {
            // Nothing leaves the monitor thread; the port is released below.
        }
        {
            std::lock_guard<KxWinMutex> lock(portMutex_);
            monitorRunner_ = {};
        }
        std::lock_guard<std::mutex> threads(monitorThreadsMutex_);
        monitorStarting_.store(false);
        monitorThreadsChanged_.notify_all();
    }
    releasePort(true);
}

void KestrixDevice::monitorThreadEnded() {
    // Under the lock to the end: its release is the thread's last access to the device.
    std::lock_guard<std::mutex> threads(monitorThreadsMutex_);
    --monitorThreads_;
    monitorThreadsChanged_.notify_all();
}

void KestrixDevice::endMonitorThreads() {
    monitorListener_.store(nullptr);
    {
        std::lock_guard<KxWinMutex> lock(portMutex_);
        monitorResumePending_ = false;
    }
    Clock& clock = currentClock();
    const std::uint32_t start = clock.tickCount();
    std::unique_lock<std::mutex> threads(monitorThreadsMutex_);
    while (monitorThreads_ != 0) {
        threads.unlock();
        try {
            monitorStrategy().stopMonitorMode();
        } catch (const KxException&) {
            // Only a request; the wait below decides.
        }
        threads.lock();
        if (clock.waitFor(monitorThreadsChanged_, threads, kHandOverRoundMs,
                          [this] { return monitorThreads_ == 0; })) {
            return;
        }
        if (clock.tickCount() - start >= kHandOverBoundMs) {
            debugOutput(
                L"KestrixDevice::~KestrixDevice -- the monitor thread did not end; "
                L"ending the process before its device is freed.");
            std::terminate();
        }
    }
}

void KestrixDevice::stopMonitorMode() {
    bool starting = false;
    {
        // Cleared first, so that a transfer ending meanwhile does not restart the monitor
        // thread; under the lock with which a monitor thread takes the listener.
        std::lock_guard<KxWinMutex> lock(portMutex_);
        monitorListener_.store(nullptr);
        // From the listener the start is long past; the strategy ends its loop when the
        // listener returns.
        starting = monitorStarting_.load() && monitorRunner_ != std::this_thread::get_id();
    }
    monitorStrategy().stopMonitorMode();
    if (starting) {
        settleMonitorStart(&MonitorModeStrategy::stopMonitorMode);
    }
}

void KestrixDevice::abortMonitorMode() {
    monitorStopRequested_.store(true);
    monitorStrategy().abortMonitorMode();
    MonitorModeListener* listener = nullptr;
    bool starting = false;
    {
        std::lock_guard<KxWinMutex> lock(portMutex_);
        listener = monitorListener_.exchange(nullptr);
        starting = monitorStarting_.load() && monitorRunner_ != std::this_thread::get_id();
    }
    if (starting) {
        settleMonitorStart(&MonitorModeStrategy::abortMonitorMode);
    }
    if (listener != nullptr) {
        if (MonitorAbortTarget* target = listener->getAbortTarget()) {
            target->onAbort();
        }
    }
}

void KestrixDevice::settleMonitorStart(void (MonitorModeStrategy::*request)()) {
    Clock& clock = currentClock();
    const std::uint32_t start = clock.tickCount();
    std::unique_lock<std::mutex> threads(monitorThreadsMutex_);
    while (monitorStarting_.load() && !monitorStrategy().isMonitorModeActive()) {
        if (clock.tickCount() - start >= kHandOverBoundMs) {
            return;
        }
        clock.waitFor(monitorThreadsChanged_, threads, kStartRoundMs, [this] {
            return !monitorStarting_.load() || monitorStrategy().isMonitorModeActive();
        });
    }
    if (!monitorStarting_.load()) {
        return;  // it ended, or never got so far
    }
    threads.unlock();
    try {
        (monitorStrategy().*request)();
    } catch (const KxException&) {
        // The request was made; what the strategy says about it changes nothing here.
    }
}

}  // namespace ZoDor
