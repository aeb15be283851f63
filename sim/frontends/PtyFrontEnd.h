#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "sim/SimulatedDisplay.h"
#include "sim/frontends/LinePacer.h"

namespace kxsim {

struct PtyOptions {
    // The COM number to register; 0 = the lowest number the map file does not use yet.
    int comNumber = 0;
    // The COM map file to register in; empty = the setting com_map. Without either the port
    // is not registered (comNumber() is then 0) and is reachable only by its path.
    std::string comMapFile;
};

// A display on a pseudo-terminal: the PC opens the slave side (slavePath) like a COM port,
// and a thread of this object answers on the master side. The slave is put in raw mode once;
// pseudo-terminals do not keep parity, so the 8-O-1 setting of the PC is not checked.
// Answers are paced by the baud rate the PC set on the slave when the display paces. What the
// display sends on its own (a monitor stream) goes out within one 100 ms poll round.
//
// While the display is off the line it stays silent. The "busy port" misbehaviour holds the
// slave open with TIOCEXCL and an exclusive flock, as another program holding the port would.
//
// Construction throws std::system_error when no pseudo-terminal can be made and what
// registerComPort throws when the map file cannot be written; the destructor stops the thread
// and removes the registration. The display must outlive this object. Thread-safe.
class PtyFrontEnd {
public:
    PtyFrontEnd(SimulatedDisplay& display, const PtyOptions& options = {});
    ~PtyFrontEnd();
    PtyFrontEnd(const PtyFrontEnd&) = delete;
    PtyFrontEnd& operator=(const PtyFrontEnd&) = delete;

    const std::string& slavePath() const { return slavePath_; }
    int comNumber() const { return comNumber_; }
    const std::string& comMapFile() const { return mapFile_; }

    // Holds the port exclusively (true) or lets it go.
    void setBusy(bool busy);

    // The time the line took by the pacing, requests and answers, since construction (0 when
    // the display does not pace): what a benchmark compares its measured time with.
    std::uint64_t lineTimeMicros() const { return lineMicros_.load(); }

private:
    void serve();
    void answer(const std::uint8_t* data, std::size_t length);
    // Writes the display's pending output, paced when the display paces (after the line time
    // the pacer already owes for the request).
    void deliver();
    bool pause(std::uint32_t ms);
    bool writeToMaster(const std::uint8_t* data, std::size_t length);
    std::uint32_t lineBaud() const;

    SimulatedDisplay& display_;
    std::atomic<std::uint64_t> lineMicros_{0};
    LinePacer pacer_{[this](std::uint32_t ms) { return pause(ms); }};
    int master_ = -1;
    int slaveKeeper_ = -1;  // keeps the slave alive (and its settings) between PC sessions
    int busyHolder_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::string slavePath_;
    std::string mapFile_;
    int comNumber_ = 0;

    std::mutex mutex_;
    std::condition_variable stopChanged_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace kxsim
