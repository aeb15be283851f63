#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "devicelib/core/PortFactory.h"
#include "devicelib/port/SerialPort.h"

namespace kxtest {

// A SerialPort whose input is scripted by the test: bytes queued beforehand and/or the
// answers of a responder called for every write. Reads follow COM semantics (throw
// CannotReadFromPortException when nothing is queued; readByte throws) or USB-HID semantics
// (short counts, readByte gives 0). clearBuffers discards queued input, as on a line.
//
// Bytes queued with queueLater arrive a while after everything before them: one chunk each
// time a read finds no input, so that clearBuffers does not discard them (a display that
// sends its next message after a pause). A read that finds nothing at all first calls the
// exhausted hook, which may end the caller's loop (or throw, as a port that fails).
//
// Every operation notices when another thread is inside the port at the same time; a test
// asserts concurrentUses() == 0 to show that the device never let two users at its port.
// Thread-safe (the checks need it); nothing waits.
class ScriptedPort final : public ZoDor::SerialPort {
public:
    enum class Semantics { Com, Hid };
    using Responder = std::function<std::vector<std::uint8_t>(std::span<const std::uint8_t>)>;

    // Shared by the ports of one factory (or by one port alone): what happened to them.
    struct Record {
        std::mutex mutex;
        std::vector<std::uint8_t> written;
        int clears = 0;
        int closed = 0;
        std::atomic<int> concurrentUses{0};
    };

    explicit ScriptedPort(Semantics semantics = Semantics::Com,
                          std::shared_ptr<Record> record = std::make_shared<Record>());
    ~ScriptedPort() override;

    void queue(std::span<const std::uint8_t> bytes);
    void queue(std::initializer_list<std::uint8_t> bytes);
    void queueLater(std::vector<std::uint8_t> chunk);
    void setExhaustedHook(std::function<void()> hook);
    void setResponder(Responder responder);
    // At most this many bytes per readBuffer (short reads on a line that trickles).
    void setMaxChunk(std::size_t bytes);
    // clearBuffers throws CannotWriteToPortException.
    void setFailClearBuffers(bool fail);

    std::vector<std::uint8_t> written() const;
    int clears() const;
    std::size_t pending() const;
    const std::shared_ptr<Record>& record() const { return record_; }

    void writeBuffer(const std::uint8_t* data, std::uint32_t length) override;
    std::uint32_t readBuffer(std::uint8_t* data, std::uint32_t length) override;
    std::uint8_t readByte() override;
    void writeByte(std::uint8_t value) override;
    void clearBuffers() override;
    void setBaudRate(std::uint32_t rate) override;
    std::uint32_t getBaudRate() override;
    bool canSwitchBaudRate() override;
    ZoDor::PortType getPortType() override;

private:
    class Use;

    Semantics semantics_;
    std::shared_ptr<Record> record_;
    mutable std::mutex mutex_;
    std::deque<std::uint8_t> input_;
    std::deque<std::vector<std::uint8_t>> later_;
    std::function<void()> exhausted_;
    Responder responder_;
    std::size_t maxChunk_ = SIZE_MAX;
    bool failClearBuffers_ = false;
    std::uint32_t baudRate_ = 19200;
    std::atomic<int> inside_{0};
};

// A PortFactory that opens ScriptedPorts, for handing a device its port in tests
// (install it with ZoDor::ScopedPortFactoryOverride). Counts opens and closes over all its
// ports, can refuse opens, and gives every new port the configured responder. Thread-safe.
class ScriptedPortFactory final : public ZoDor::PortFactory {
public:
    explicit ScriptedPortFactory(ScriptedPort::Semantics semantics = ScriptedPort::Semantics::Com);

    std::unique_ptr<ZoDor::SerialPort> openComPort(int comNumber) override;
    std::unique_ptr<ZoDor::SerialPort> openHidPort(std::wstring_view path) override;

    // The next `count` opens throw UnableToOpenPortException.
    void failOpens(int count);
    void setResponder(ScriptedPort::Responder responder);
    void setFailClearBuffers(bool fail);

    int opened() const;
    int closed() const;
    int clears() const;
    int concurrentUses() const;
    std::vector<std::uint8_t> written() const;
    // What each open was for: "COM<n>" or the HID path.
    std::vector<std::wstring> openedNames() const;

private:
    std::unique_ptr<ZoDor::SerialPort> open(std::wstring name);

    ScriptedPort::Semantics semantics_;
    std::shared_ptr<ScriptedPort::Record> record_ = std::make_shared<ScriptedPort::Record>();
    mutable std::mutex mutex_;
    int failOpens_ = 0;
    int opened_ = 0;
    bool failClearBuffers_ = false;
    ScriptedPort::Responder responder_;
    std::vector<std::wstring> openedNames_;
};

}  // namespace kxtest
