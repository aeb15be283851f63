#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "devicelib/port/SerialPort.h"
#include "sim/SimulatedDisplay.h"
#include "sim/Transcript.h"
#include "sim/frontends/ClockTimeline.h"

namespace kxsim {

// How an in-process port behaves towards its caller.
enum class PortSemantics {
    // A COM port: a read of n bytes waits up to 1000 + k*n ms (k = 100 on a StandardSerial
    // port, 300 on the other types), retries once for the rest, and throws
    // CannotReadFromPortException when nothing arrived; readByte throws after two empty reads.
    Com,
    // A USB-HID port: reads wait up to 2000 ms (readBuffer twice), return short counts and
    // never throw; readByte returns 0 when nothing arrived.
    Hid,
};

struct SimulatedPortOptions {
    // Default: StandardSerial for Com, UsbHid for Hid.
    std::optional<ZoDor::PortType> portType;
    // Hid: a serial-bridge device (canSwitchBaudRate true; line pacing behind the bridge).
    // Bytes reach the display, and its answers the port, only while the port's baud rate
    // and the display's line rate agree.
    bool serialBridge = false;
    // Hid: report lengths counting the report id byte; they set how answers are cut into
    // reports when pacing.
    std::uint16_t inputReportLength = 65;
    std::uint16_t outputReportLength = 65;
    // Shown in error texts.
    std::wstring name = L"SIM";
};

// An in-process ZoDor::SerialPort connected to a SimulatedDisplay, for protocol tests under
// the virtual clock:
//
//   kxsim::DisplayConfig cfg;            // code 84, version 1.3, ...
//   cfg.deviceType = 85;
//   kxsim::SimulatedDisplay display(cfg);
//   auto port = std::make_unique<kxsim::SimulatedPort>(display, kxsim::PortSemantics::Com);
//   ... run a strategy on *port ...
//   EXPECT_EQ(port->written(), (std::vector<std::uint8_t>{0xFF}));
//
// Writes are handed to the display at once and its answers are scheduled at clock times
// (delays, line pacing); reads wait for them on ZoDor::currentClock(), so under a
// VirtualClock nothing sleeps for real. clearBuffers waits 50 ms and discards what has
// arrived by then; bytes still on the line arrive afterwards, as on a real line.
//
// Opening (construction) throws UnableToOpenPortException when the display's port is busy,
// and, when the display is off the line, ErrorOnInitializationException (Com: the COM port
// does not exist) or UnableToOpenPortException (Hid). Writes to a display that dropped off
// throw CannotWriteToPortException.
//
// Like every port it is used by one thread at a time; the display must outlive it. The
// transcript accessors may be called from any thread.
class SimulatedPort final : public ZoDor::SerialPort {
public:
    SimulatedPort(SimulatedDisplay& display, PortSemantics semantics,
                  SimulatedPortOptions options = {});
    ~SimulatedPort() override = default;
    SimulatedPort(const SimulatedPort&) = delete;
    SimulatedPort& operator=(const SimulatedPort&) = delete;

    void writeBuffer(const std::uint8_t* data, std::uint32_t length) override;
    std::uint32_t readBuffer(std::uint8_t* data, std::uint32_t length) override;
    std::uint8_t readByte() override;
    void writeByte(std::uint8_t value) override;
    void clearBuffers() override;
    void setBaudRate(std::uint32_t rate) override;
    std::uint32_t getBaudRate() override;
    bool canSwitchBaudRate() override;
    ZoDor::PortType getPortType() override;

    SimulatedDisplay& display() { return display_; }
    PortSemantics semantics() const { return semantics_; }

    // The conversation as the caller saw it: bytes written, bytes returned by reads.
    Transcript transcript() const;
    std::vector<std::uint8_t> written() const;
    std::vector<std::uint8_t> read() const;
    void clearTranscript();

    // Bytes of answers not yet read (arrived or still on the line).
    std::size_t pendingBytes() const;

private:
    struct Arrival {
        std::uint8_t byte;
        std::uint64_t atMicros;
    };

    std::uint32_t readOnce(std::uint8_t* data, std::uint32_t length, std::uint32_t timeoutMs);
    void collectAnswers();
    std::uint32_t takeArrived(std::uint8_t* data, std::uint32_t length);
    std::uint32_t comMultiplierMs() const;
    std::size_t hidPayload(std::uint16_t reportLength) const;
    void recordRead(const std::uint8_t* data, std::uint32_t count);

    SimulatedDisplay& display_;
    const PortSemantics semantics_;
    const SimulatedPortOptions options_;
    const ZoDor::PortType portType_;
    std::uint32_t baudRate_ = 19200;
    ClockTimeline timeline_;
    std::deque<Arrival> inbound_;
    std::uint64_t lineFreeMicros_ = 0;  // when the display's last scheduled byte is through

    mutable std::mutex transcriptMutex_;
    Transcript transcript_;
};

}  // namespace kxsim
