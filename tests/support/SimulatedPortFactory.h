#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "devicelib/core/PortFactory.h"
#include "sim/SimulatedDisplay.h"
#include "sim/frontends/SimulatedPort.h"
#include "tests/support/SteppedVirtualClock.h"

namespace kxtest {

// Opens SimulatedPorts on the displays attached to COM numbers and HID paths. A COM port is
// held exclusively while open, as the real ports are: a second opening fails as busy. COM
// numbers nobody attached do not exist. Callable from the parallel search's probe threads.
// The displays must not pace their bytes (a paced write sleeps on the clock); they must
// outlive the ports opened on them.
class SimulatedPortFactory final : public ZoDor::PortFactory {
public:
    explicit SimulatedPortFactory(SteppedVirtualClock& clock) : clock_(clock) {}

    void attachCom(int number, kxsim::SimulatedDisplay& display,
                   kxsim::PortSemantics semantics = kxsim::PortSemantics::Com);
    // Attaches `display` under a HID path that passes the device-path check and returns it.
    std::wstring attachHid(kxsim::SimulatedDisplay& display, const std::string& name,
                           std::uint16_t productId = 0x0054);
    // The next `attempts` openings of COM `number` fail as if another program held the port.
    void holdComPort(int number, unsigned attempts);

    unsigned comOpenings(int number) const;
    unsigned hidOpenings() const;

    std::unique_ptr<ZoDor::SerialPort> openComPort(int number) override;
    std::unique_ptr<ZoDor::SerialPort> openHidPort(std::wstring_view path) override;

private:
    struct Attachment {
        kxsim::SimulatedDisplay* display = nullptr;
        kxsim::PortSemantics semantics = kxsim::PortSemantics::Com;
    };
    class Port;

    void close(int number);

    SteppedVirtualClock& clock_;
    mutable std::mutex mutex_;
    std::map<int, Attachment> com_;
    std::map<std::wstring, Attachment> hid_;
    std::map<int, unsigned> held_;
    std::map<int, unsigned> comOpenings_;
    std::set<int> openCom_;
    unsigned hidOpenings_ = 0;
};

}  // namespace kxtest
