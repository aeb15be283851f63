/*
 * One thread puts the next line on every display, then waits out the period on a condition
 * variable that the destructor signals to end it early.
 */
#include "sim/cli/MonitorTicker.h"

#include "devicelib/platform/Clock.h"

namespace kxsim {

MonitorTicker::MonitorTicker(std::vector<SimulatedDisplay*> displays,
                             std::vector<std::string> lines, std::uint32_t periodMs)
    : displays_(std::move(displays)), lines_(std::move(lines)), periodMs_(periodMs) {
    // Without lines no thread starts, which keeps the modulo in run() from dividing by zero.
    if (!lines_.empty() && !displays_.empty()) {
        thread_ = std::thread([this] { run(); });
    }
}

MonitorTicker::~MonitorTicker() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    stopChanged_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void MonitorTicker::run() {
    std::size_t next = 0;
    std::unique_lock lock(mutex_);
    while (!stop_) {
        // The displays are called without the mutex, so the destructor can set stop_ meanwhile.
        lock.unlock();
        const std::string& line = lines_[next % lines_.size()];
        for (SimulatedDisplay* display : displays_) {
            display->showText(line, 1);
            display->sendReadingPosition(static_cast<std::uint8_t>(next));
        }
        ++next;
        lock.lock();
        ZoDor::currentClock().waitFor(stopChanged_, lock, periodMs_, [this] { return stop_; });
    }
}

}  // namespace kxsim
