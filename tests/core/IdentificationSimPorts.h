#pragma once

// Test support for the identification, discovery and information tests: a port factory that
// connects devices to simulated displays, and a fixture with the virtual clock installed.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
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

// The virtual clock for tests with several threads. Its time steps wait until no write is
// being handed to a display: the bytes of one write reach the display at one instant, as on
// a line, even while another thread (a polling search, a silent port's time-out) moves the
// shared virtual time on by hundreds of milliseconds at once.
class SteppedVirtualClock final : public ZoDor::Clock {
public:
    void sleep(std::uint32_t ms) override {
        std::unique_lock<std::shared_mutex> step(gate_);
        clock_.sleep(ms);
    }
    std::uint32_t tickCount() override { return clock_.tickCount(); }
    ZoDor::SystemTime localTime() override { return clock_.localTime(); }
    ZoDor::SystemTime systemTime() override { return clock_.systemTime(); }
    bool waitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::uint32_t ms,
                 const std::function<bool()>& pred) override {
        return clock_.waitFor(cv, lock, ms, pred);
    }
    int poll(struct pollfd* fds, nfds_t count, std::uint32_t ms) override {
        return clock_.poll(fds, count, ms);
    }

    // Held shared while a write is delivered.
    std::shared_mutex& gate() { return gate_; }
    ZoDor::VirtualClock& virtualClock() { return clock_; }

private:
    ZoDor::VirtualClock clock_;
    std::shared_mutex gate_;
};

// Opens SimulatedPorts on the displays attached to COM numbers and HID paths. A COM port is
// held exclusively while open, as the real ports are: a second opening fails as busy. COM
// numbers nobody attached do not exist. Callable from the parallel search's probe threads.
// The displays must not pace their bytes (a paced write sleeps on the clock).
class SimulatedPortFactory final : public ZoDor::PortFactory {
public:
    explicit SimulatedPortFactory(SteppedVirtualClock& clock) : clock_(clock) {}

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
            if (openCom_.contains(number)) {
                ZoDor::raise<ZoDor::UnableToOpenPortException>(
                    {L"SimulatedPortFactory -- ", L"port already open"});
            }
            openCom_.insert(number);
            attachment = it->second;
        }
        kxsim::SimulatedPortOptions options;
        options.name = L"COM" + std::to_wstring(number);
        try {
            return std::make_unique<Port>(std::make_unique<kxsim::SimulatedPort>(
                                              *attachment.display, attachment.semantics, options),
                                          *this, number);
        } catch (...) {
            close(number);
            throw;
        }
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
        return std::make_unique<Port>(
            std::make_unique<kxsim::SimulatedPort>(*attachment.display, attachment.semantics),
            *this, 0);
    }

private:
    struct Attachment {
        kxsim::SimulatedDisplay* display = nullptr;
        kxsim::PortSemantics semantics = kxsim::PortSemantics::Com;
    };

    // The simulated port as the device sees it: writes are delivered between clock steps,
    // and closing gives the COM number free.
    class Port final : public ZoDor::SerialPort {
    public:
        Port(std::unique_ptr<kxsim::SimulatedPort> port, SimulatedPortFactory& factory, int com)
            : port_(std::move(port)), factory_(factory), com_(com) {}
        ~Port() override {
            if (com_ != 0) {
                factory_.close(com_);
            }
        }
        Port(const Port&) = delete;
        Port& operator=(const Port&) = delete;

        void writeBuffer(const std::uint8_t* data, std::uint32_t length) override {
            std::shared_lock<std::shared_mutex> delivery(factory_.clock_.gate());
            port_->writeBuffer(data, length);
        }
        void writeByte(std::uint8_t value) override { writeBuffer(&value, 1); }
        std::uint32_t readBuffer(std::uint8_t* data, std::uint32_t length) override {
            return port_->readBuffer(data, length);
        }
        std::uint8_t readByte() override { return port_->readByte(); }
        void clearBuffers() override { port_->clearBuffers(); }
        void setBaudRate(std::uint32_t rate) override { port_->setBaudRate(rate); }
        std::uint32_t getBaudRate() override { return port_->getBaudRate(); }
        bool canSwitchBaudRate() override { return port_->canSwitchBaudRate(); }
        ZoDor::PortType getPortType() override { return port_->getPortType(); }

    private:
        std::unique_ptr<kxsim::SimulatedPort> port_;
        SimulatedPortFactory& factory_;
        int com_;
    };

    void close(int number) {
        std::lock_guard<std::mutex> lock(mutex_);
        openCom_.erase(number);
    }

    SteppedVirtualClock& clock_;
    mutable std::mutex mutex_;
    std::map<int, Attachment> com_;
    std::map<std::wstring, Attachment> hid_;
    std::map<int, unsigned> held_;
    std::map<int, unsigned> comOpenings_;
    std::set<int> openCom_;
    unsigned hidOpenings_ = 0;
};

// A simulated port that starts failing part-way: writes from the `failingWrite`-th on (1 =
// the first) throw CannotWriteToPortException, clearBuffers calls from the
// `failingClear`-th on throw CannotReadFromPortException; 0 = never.
class FaultyPort final : public ZoDor::SerialPort {
public:
    FaultyPort(kxsim::SimulatedDisplay& display, kxsim::PortSemantics semantics,
               unsigned failingWrite, unsigned failingClear)
        : port_(display, semantics), failingWrite_(failingWrite), failingClear_(failingClear) {}

    void writeBuffer(const std::uint8_t* data, std::uint32_t length) override {
        if (failingWrite_ != 0 && ++writes_ >= failingWrite_) {
            ZoDor::raise<ZoDor::CannotWriteToPortException>({L"FaultyPort -- ", L"write"});
        }
        port_.writeBuffer(data, length);
    }
    void writeByte(std::uint8_t value) override { writeBuffer(&value, 1); }
    std::uint32_t readBuffer(std::uint8_t* data, std::uint32_t length) override {
        return port_.readBuffer(data, length);
    }
    std::uint8_t readByte() override { return port_.readByte(); }
    void clearBuffers() override {
        if (failingClear_ != 0 && ++clears_ >= failingClear_) {
            ZoDor::raise<ZoDor::CannotReadFromPortException>({L"FaultyPort -- ", L"clear"});
        }
        port_.clearBuffers();
    }
    void setBaudRate(std::uint32_t rate) override { port_.setBaudRate(rate); }
    std::uint32_t getBaudRate() override { return port_.getBaudRate(); }
    bool canSwitchBaudRate() override { return port_.canSwitchBaudRate(); }
    ZoDor::PortType getPortType() override { return port_.getPortType(); }

    std::vector<std::uint8_t> written() const { return port_.written(); }

private:
    kxsim::SimulatedPort port_;
    unsigned failingWrite_;
    unsigned failingClear_;
    unsigned writes_ = 0;
    unsigned clears_ = 0;
};

// The display answers `bytes` to `request` instead of the right answer.
inline kxsim::Misbehaviour answerInstead(std::string_view request,
                                         std::vector<std::uint8_t> bytes) {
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
    // A fresh display of `config` behind a fresh in-process port (port_), for strategies that
    // are given the port directly.
    void connect(kxsim::DisplayConfig config, kxsim::PortSemantics semantics) {
        port_.reset();
        display_ = std::make_unique<kxsim::SimulatedDisplay>(config);
        port_ = std::make_unique<kxsim::SimulatedPort>(*display_, semantics);
    }

    SteppedVirtualClock clock_;
    ZoDor::ScopedClockOverride clockOverride_{clock_};
    SimulatedPortFactory ports_{clock_};
    ZoDor::ScopedPortFactoryOverride portsOverride_{ports_};
    std::unique_ptr<kxsim::SimulatedDisplay> display_;
    std::unique_ptr<kxsim::SimulatedPort> port_;
};

}  // namespace kxtest
