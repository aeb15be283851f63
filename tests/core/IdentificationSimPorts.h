#pragma once

// Test support for the identification, discovery and information tests: a port factory that
// connects devices to simulated displays, and a fixture with the virtual clock installed.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "devicelib/core/PortFactory.h"
#include "devicelib/core/error/Exceptions.h"
#include "devicelib/platform/Clock.h"
#include "devicelib/platform/HidDeviceInfo.h"
#include "devicelib/platform/HidVendorId.h"
#include "devicelib/platform/Text.h"
#include "devicelib/platform/VirtualClock.h"
#include "sim/SimulatedDisplay.h"
#include "sim/frontends/SimulatedPort.h"

namespace kxtest {

// Opens SimulatedPorts on the displays attached to COM numbers and HID paths. COM numbers
// nobody attached do not exist. Callable from the parallel search's probe threads.
class SimulatedPortFactory final : public ZoDor::PortFactory {
public:
    void attachCom(int number, kxsim::SimulatedDisplay& display,
                   kxsim::PortSemantics semantics = kxsim::PortSemantics::Com) {
        std::lock_guard<std::mutex> lock(mutex_);
        com_[number] = {&display, semantics};
    }

    // Attaches `display` under a HID path that passes the device-path check and returns it.
    std::wstring attachHid(kxsim::SimulatedDisplay& display, const std::string& name,
                           std::uint16_t productId = 0x0054) {
        const std::wstring path = ZoDor::fromUtf8(
            "virtual:/sim/" +
            ZoDor::hidPathIdentity(ZoDor::configuredHidVendorId(), productId, -1) + "#" + name);
        std::lock_guard<std::mutex> lock(mutex_);
        hid_[path] = {&display, kxsim::PortSemantics::Hid};
        return path;
    }

    // The next `attempts` openings of COM `number` fail as if another program held the port.
    void holdComPort(int number, unsigned attempts) {
        std::lock_guard<std::mutex> lock(mutex_);
        held_[number] = attempts;
    }

    unsigned comOpenings(int number) const {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = comOpenings_.find(number);
        return it != comOpenings_.end() ? it->second : 0;
    }
    unsigned hidOpenings() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return hidOpenings_;
    }

    std::unique_ptr<ZoDor::SerialPort> openComPort(int number) override {
        Attachment attachment;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++comOpenings_[number];
            if (auto it = held_.find(number); it != held_.end() && it->second > 0) {
                --it->second;
                ZoDor::raise<ZoDor::UnableToOpenPortException>(
                    {L"SimulatedPortFactory -- ", L"port held by another program"});
            }
            const auto it = com_.find(number);
            if (it == com_.end()) {
                ZoDor::raise<ZoDor::ErrorOnInitializationException>(
                    {L"SimulatedPortFactory -- ", L"no such COM port"});
            }
            attachment = it->second;
        }
        kxsim::SimulatedPortOptions options;
        options.name = L"COM" + std::to_wstring(number);
        return std::make_unique<kxsim::SimulatedPort>(*attachment.display, attachment.semantics,
                                                      options);
    }

    std::unique_ptr<ZoDor::SerialPort> openHidPort(std::wstring_view path) override {
        Attachment attachment;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++hidOpenings_;
            const auto it = hid_.find(std::wstring(path));
            if (it == hid_.end()) {
                ZoDor::raise<ZoDor::UnableToOpenPortException>({L"Can not open port"});
            }
            attachment = it->second;
        }
        return std::make_unique<kxsim::SimulatedPort>(*attachment.display, attachment.semantics);
    }

private:
    struct Attachment {
        kxsim::SimulatedDisplay* display = nullptr;
        kxsim::PortSemantics semantics = kxsim::PortSemantics::Com;
    };

    mutable std::mutex mutex_;
    std::map<int, Attachment> com_;
    std::map<std::wstring, Attachment> hid_;
    std::map<int, unsigned> held_;
    std::map<int, unsigned> comOpenings_;
    unsigned hidOpenings_ = 0;
};

// The display answers `bytes` to `request` instead of the right answer.
inline kxsim::Misbehaviour answerInstead(std::string_view request, std::vector<std::uint8_t> bytes) {
    kxsim::Misbehaviour m;
    m.replacement = std::move(bytes);
    m.onlyFor = {std::string(request)};
    return m;
}

// The display does not answer `request`.
inline kxsim::Misbehaviour silentFor(std::string_view request) {
    kxsim::Misbehaviour m;
    m.silent = true;
    m.onlyFor = {std::string(request)};
    return m;
}

// The message of the exception E that `call` throws; a test failure when it throws none.
template <class E, class Call>
std::wstring messageOf(Call call) {
    try {
        call();
    } catch (const E& e) {
        return e.getMessage();
    }
    ADD_FAILURE() << "no exception of the expected class";
    return {};
}

// The virtual clock and the simulated-port factory for the whole test.
class SimulatedDisplaysTest : public ::testing::Test {
protected:
    ZoDor::VirtualClock clock_;
    ZoDor::ScopedClockOverride clockOverride_{clock_};
    SimulatedPortFactory ports_;
    ZoDor::ScopedPortFactoryOverride portsOverride_{ports_};
};

}  // namespace kxtest
