#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/SimulatedDisplay.h"

namespace kxsim {

// Changes what some displays show at a steady pace, for kestrix-sim's --monitor-text: every
// `periodMs` the next of `lines` (round and round) with the cursor on its first cell, and a
// reading-position event with the line's number. A display whose monitor stream is on sends
// each change (SimulatedDisplay::showText). The displays must outlive the ticker; its
// destructor stops its thread. Waits run on the process clock.
class MonitorTicker {
public:
    MonitorTicker(std::vector<SimulatedDisplay*> displays, std::vector<std::string> lines,
                  std::uint32_t periodMs);
    ~MonitorTicker();
    MonitorTicker(const MonitorTicker&) = delete;
    MonitorTicker& operator=(const MonitorTicker&) = delete;

private:
    void run();

    const std::vector<SimulatedDisplay*> displays_;
    const std::vector<std::string> lines_;
    const std::uint32_t periodMs_;
    std::mutex mutex_;
    std::condition_variable stopChanged_;
    bool stop_ = false;  // under mutex_
    std::thread thread_;
};

}  // namespace kxsim
