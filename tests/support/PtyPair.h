#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kxtest {

// A pseudo-terminal standing in for a serial line: the slave is the device node the library
// opens as a COM port, the master is the device's end, played by the test or a peer thread.
//
// The pair keeps a plain descriptor of the slave open for its whole life, so that the line
// survives the port closing and its settings can be read back; that descriptor takes no lock.
// Thread-safe.
class PtyPair {
public:
    // Who holds the slave exclusively (an exclusive flock and TIOCEXCL on a descriptor of its
    // own), the way a resident driver or another program holds a busy port. FlagOnly sets
    // TIOCEXCL on a descriptor of this process and takes no lock, as terminal programs do;
    // root can open the line all the same.
    enum class Holder { ThisProcess, OtherProcess, FlagOnly };

    PtyPair();  // throws std::runtime_error
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& slavePath() const { return slavePath_; }
    int masterFd() const { return master_; }

    // Device to host.
    void writeToHost(const std::vector<std::uint8_t>& bytes);
    void writeToHost(std::string_view bytes);
    // Host to device: up to `count` bytes, waiting at most `realMs` of real time for them.
    std::vector<std::uint8_t> readFromHost(std::size_t count, int realMs = 2000);
    // Everything the host sent that is waiting now.
    std::vector<std::uint8_t> drainFromHost();

    // The slave's current line settings, and setting them as another program would.
    termios slaveSettings() const;
    void setSlaveSettings(const termios& settings);

    // Whether the line's TIOCEXCL flag is set (by whoever set it).
    bool exclusiveFlagSet() const;

    // Takes the slave exclusively (does nothing when already held); returns false when the
    // slave could not be taken (another holder has it).
    bool holdSlave(Holder holder = Holder::ThisProcess);
    void releaseSlave();
    bool slaveHeld() const;

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;

    mutable std::mutex mutex_;
    int heldFd_ = -1;    // ThisProcess
    pid_t heldBy_ = -1;  // OtherProcess
    int heldPipe_ = -1;  // closing it lets the other process go
};

}  // namespace kxtest
