/*
 * Runs a display's monitor mode over a serial port, on the thread that calls startMonitorMode().
 * That call enters the shared control, does the handshake, stays in receive() until the running
 * flag is cleared and then sends the closing switch. receiveOne() takes one message at a time and
 * passes its content to the listener. Stop and abort act only on the control, so the loop sees
 * them at its next check. The reading-position switches send packets of their own and leave the
 * control alone.
 */
#include "devicelib/monitor/DiRevAzMonitorModeStrategy.h"

#include <span>

#include "devicelib/core/ExtendedPacket.h"
#include "devicelib/core/KestrixDevice.h"
#include "devicelib/core/MonitorModeListener.h"
#include "devicelib/core/ServiceCode.h"
#include "devicelib/core/error/PortException.h"
#include "devicelib/core/error/ProtocolException.h"
#include "devicelib/port/SerialPort.h"

namespace ZoDor {

namespace {

constexpr std::uint8_t kMonitorRequest = 0x07;
constexpr std::uint8_t kMonitorSwitch = 0x0B;
constexpr std::uint8_t kDisplayMessage = 0x1B;
constexpr std::uint8_t kEventMessage = 0x55;
constexpr std::uint8_t kRdxAddress = 0x54;
constexpr std::uint8_t kRdxCommand = 0x50;
constexpr std::size_t kAcknowledgementRead = 5;
constexpr std::size_t kRdxAnswerRead = 80;
// Display message data: position, six bytes the PC does not use, the cell count, the cells.
constexpr std::size_t kPositionOffset = 0;
constexpr std::size_t kCellCountOffset = 7;
constexpr std::size_t kCellsOffset = 8;
constexpr std::uint8_t kNoPosition = 0xFF;
constexpr std::wstring_view kAlreadyActive =
    L" Method is already active. It cannot be activated for a second time";

// Sends `command` with `data` and reads the five bytes of its acknowledgement; a missing or
// wrong one empties the input again.
bool confirmed(SerialPort& port, std::uint8_t code, std::uint8_t command,
               std::span<const std::uint8_t> data) {
    // Bytes left from earlier messages would otherwise be read as the acknowledgement.
    port.clearBuffers();
    ExtendedPacket::send(port, code, command, data);
    const ExtendedPacket::Answer answer = ExtendedPacket::read(port, kAcknowledgementRead);
    if (answer.complete() && ExtendedPacket::isAcknowledgementFrom(answer, code)) {
        return true;
    }
    port.clearBuffers();
    return false;
}

}  // namespace

// The wait runs in the destructor's body, while the whole object still exists, because a loop on
// another thread keeps calling its methods.
DiRevAzMonitorModeStrategy::~DiRevAzMonitorModeStrategy() { control_.awaitEndBeforeDestruction(); }

void DiRevAzMonitorModeStrategy::startMonitorMode(SerialPort& port, MonitorModeListener* listener,
                                                  KestrixDevice& device) {
    if (!control_.enterAfterOthers()) {
        raise<MethodCollisionException>(
            {L"DiRevAzMonitorModeStrategy::startMonitorMode -- ", kAlreadyActive});
    }
    // Created only after a successful entry: a refused start must not call leave() on behalf of
    // the one still running.
    MonitorModeControl::Exit exit(control_);
    const std::uint8_t code = device.getDeviceType();
    try {
        if (!confirmed(port, code, kMonitorRequest, {})) {
            return;
        }
        // With a stop already requested the switch is left out, but receive() is still entered and
        // lasts until the running flag is cleared.
        if (!device.isMonitorStopRequested()) {
            const std::uint8_t on[] = {0x01};
            if (!confirmed(port, code, kMonitorSwitch, on)) {
                return;
            }
        }
        receive(port, listener, device, code);
        close(port, device, code);
    } catch (...) {
        // The closing switch once more, since the display may still be sending.
        if (control_.active()) {
            try {
                close(port, device, code);
            } catch (...) {
                // The port is gone; there is nobody left to tell.
            }
        }
    }
}

void DiRevAzMonitorModeStrategy::receive(SerialPort& port, MonitorModeListener* listener,
                                         KestrixDevice& device, std::uint8_t code) {
    // The last content lives for one start and begins as zeros, so a first message whose cells are
    // all zero is reported as unchanged.
    Cells cells{};
    while (control_.running()) {
        try {
            // An exception, the listener's included, costs only this pass. If clearBuffers()
            // throws in the handler, the loop ends and startMonitorMode() catches it.
            receiveOne(port, listener, device, code, cells);
        } catch (...) {
            port.clearBuffers();
        }
    }
}

void DiRevAzMonitorModeStrategy::receiveOne(SerialPort& port, MonitorModeListener* listener,
                                            KestrixDevice& device, std::uint8_t code,
                                            Cells& cells) {
    const ExtendedPacket::Answer header = ExtendedPacket::read(port, ExtendedPacket::kHeaderSize);
    const std::uint8_t kind = header.at(3);
    // There is no search for the next start byte: on a mismatch the input is dropped and the next
    // pass reads a fresh header.
    if (!header.complete() || header.at(0) != ExtendedPacket::kStart || header.at(1) != code ||
        (kind != kDisplayMessage && kind != kEventMessage)) {
        port.clearBuffers();
        return;
    }
    const std::size_t length = header.at(2);
    if (length > kMaxMessageData) {
        port.clearBuffers();
        return;
    }
    const ExtendedPacket::Answer data = ExtendedPacket::read(port, length);
    if (!data.complete()) {
        port.clearBuffers();
        return;
    }
    if (kind == kEventMessage) {
        if (length >= 1 && listener != nullptr) {
            listener->onDeviceEvent(device, data.at(0));
        }
        return;
    }
    // Keeps the unsigned subtraction below from wrapping: a length of 5 minus 8 would become a
    // huge number and let any cell count through.
    if (length < kCellsOffset) {
        return;
    }
    const std::size_t count = data.at(kCellCountOffset);
    // With at most 251 data bytes, `count` cannot exceed 243, so the writes into the 512 cells
    // stay in range. A length of 28 allows up to 20 cells.
    if (count > length - kCellsOffset) {
        return;
    }
    const std::uint8_t rawPosition = data.at(kPositionOffset);
    // Positions are passed on counted from 1, which frees 0 to mean none: raw 0 becomes 1, raw
    // 0xFF becomes 0.
    const int position = rawPosition == kNoPosition ? 0 : rawPosition + 1;
    bool changed = false;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t cell = data.at(kCellsOffset + i);
        // Only the first `count` cells are compared and replaced. After a 40-cell message, a
        // 20-cell one leaves cells 20 to 39 as they were.
        changed = changed || cell != cells[i];
        cells[i] = cell;
    }
    // The span points into the array that the next message overwrites, so a listener that needs
    // the cells later must copy them.
    if (listener != nullptr) {
        listener->onDisplayContent(device, std::span<const std::uint8_t>(cells.data(), count),
                                   position, changed);
    }
}

void DiRevAzMonitorModeStrategy::close(SerialPort& port, const KestrixDevice& device,
                                       std::uint8_t code) {
    port.clearBuffers();
    if (!device.isMonitorStopRequested()) {
        const std::uint8_t off[] = {0x00};
        // The result is ignored: the start ends whether or not the display confirms.
        confirmed(port, code, kMonitorSwitch, off);
    }
}

// The active flag stays set until the start has left, so a stop that follows an abort still waits,
// closing switch included.
void DiRevAzMonitorModeStrategy::stopMonitorMode() { control_.stop(control_.active()); }

void DiRevAzMonitorModeStrategy::abortMonitorMode() { control_.abort(); }

bool DiRevAzMonitorModeStrategy::isMonitorModeActive() const { return control_.active(); }

void DiRevAzMonitorModeStrategy::startRDX(SerialPort& port) { switchRdx(port, true); }

void DiRevAzMonitorModeStrategy::stopRDX(SerialPort& port) { switchRdx(port, false); }

void DiRevAzMonitorModeStrategy::switchRdx(SerialPort& port, bool on) {
    port.clearBuffers();
    const std::uint8_t state[] = {static_cast<std::uint8_t>(on ? 0x01 : 0x00)};
    ExtendedPacket::send(port, kRdxAddress, kRdxCommand, state);
    // Whatever the display answers is of no interest, nor is its silence.
    try {
        // Only a failed read is swallowed; a failed send above reaches the caller.
        ExtendedPacket::read(port, kRdxAnswerRead);
    } catch (const CannotReadFromPortException&) {
    }
    port.clearBuffers();
}

bool DiRevAzMonitorModeStrategy::isServiceSupported(int code) const {
    return code == ServiceCode::kMonitorMode || code == ServiceCode::kStopRdx;
}

std::unique_ptr<MonitorModeStrategy> DiRevAzMonitorModeStrategy::clone() const {
    // The control holds a mutex and atomics and cannot be copied, so no run state carries over.
    return std::make_unique<DiRevAzMonitorModeStrategy>();
}

}  // namespace ZoDor
