/*
 * Maps COM numbers and HID paths to simulated displays and hands out ports on them. An opening
 * looks up its attachment under mutex_, copies it and builds the port after the lock is released.
 * The resulting Port forwards to a SimulatedPort, holding the clock's gate during writes, and its
 * destructor returns the COM number through close(). The factory and its clock must therefore
 * outlive every port opened here.
 */
#include "tests/support/SimulatedPortFactory.h"

#include "devicelib/core/error/Exceptions.h"
#include "devicelib/platform/HidDeviceInfo.h"
#include "devicelib/platform/HidVendorId.h"
#include "devicelib/platform/Text.h"

namespace kxtest {

// The simulated port as the device sees it: writes are delivered between clock steps, and
// closing gives the COM number free.
class SimulatedPortFactory::Port final : public ZoDor::SerialPort {
public:
    Port(std::unique_ptr<kxsim::SimulatedPort> port, SimulatedPortFactory& factory, int com)
        : port_(std::move(port)), factory_(factory), com_(com) {}
    // A com_ of 0 marks a HID port, which has no number to give back.
    ~Port() override {
        if (com_ != 0) {
            factory_.close(com_);
        }
    }
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    void writeBuffer(const std::uint8_t* data, std::uint32_t length) override {
        // Shared, so several ports can write at once, while a clock step, which takes the gate
        // exclusively, waits for all of them.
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

void SimulatedPortFactory::attachCom(int number, kxsim::SimulatedDisplay& display,
                                     kxsim::PortSemantics semantics) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Attaching a number again replaces the entry; a port already open stays on the display it was
    // opened with.
    com_[number] = {&display, semantics};
}

std::wstring SimulatedPortFactory::attachHid(kxsim::SimulatedDisplay& display,
                                             const std::string& name, std::uint16_t productId) {
    // The name after '#' keeps apart displays with the same product id; the same name and id
    // together replace the earlier attachment.
    const std::wstring path = ZoDor::fromUtf8(
        "virtual:/sim/" + ZoDor::hidPathIdentity(ZoDor::configuredHidVendorId(), productId, -1) +
        "#" + name);
    std::lock_guard<std::mutex> lock(mutex_);
    hid_[path] = {&display, kxsim::PortSemantics::Hid};
    return path;
}

void SimulatedPortFactory::holdComPort(int number, unsigned attempts) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Sets the count and does not add to it: 3 and then 1 leaves one refusal.
    held_[number] = attempts;
}

unsigned SimulatedPortFactory::comOpenings(int number) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = comOpenings_.find(number);
    return it != comOpenings_.end() ? it->second : 0;
}

unsigned SimulatedPortFactory::hidOpenings() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return hidOpenings_;
}

std::unique_ptr<ZoDor::SerialPort> SimulatedPortFactory::openComPort(int number) {
    Attachment attachment;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Counted before any check, so refused openings count too.
        ++comOpenings_[number];
        // With holdComPort(5, 2), two openings of COM 5 throw here and the third goes on to the
        // checks below. A held number fails this way even when nothing is attached to it.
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
        // Reserved under the same lock as the check, so of two threads opening one number
        // together, only one gets through.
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
        // No Port exists to release the number, so it is freed here; otherwise every later opening
        // would find it busy. close() locks mutex_ itself, which works because the lock above has
        // ended.
        close(number);
        throw;
    }
}

std::unique_ptr<ZoDor::SerialPort> SimulatedPortFactory::openHidPort(std::wstring_view path) {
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
    // Passing 0 means no exclusive hold: one HID path can be open several times at once.
    return std::make_unique<Port>(
        std::make_unique<kxsim::SimulatedPort>(*attachment.display, attachment.semantics), *this,
        0);
}

void SimulatedPortFactory::close(int number) {
    std::lock_guard<std::mutex> lock(mutex_);
    openCom_.erase(number);
}

}  // namespace kxtest
