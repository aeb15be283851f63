/*
 * Runs a display's monitor mode on the thread that calls startMonitorMode. After switching the
 * monitor on, receive reads one byte at a time and take passes it on by the state in Stream: first
 * to synchronise, then to takeOld or takeNew. Those two build a line, compare it with the previous
 * one and call the listener through report. control_ is shared with the stop and abort calls, and
 * the loop asks it before each read whether to go on.
 */
#include "devicelib/monitor/PlakonMonitorModeStrategy.h"

#include <exception>

#include "devicelib/core/ExtendedPacket.h"
#include "devicelib/core/KestrixDevice.h"
#include "devicelib/core/MonitorModeListener.h"
#include "devicelib/core/ServiceCode.h"
#include "devicelib/core/error/PortException.h"
#include "devicelib/core/error/ProtocolException.h"
#include "devicelib/platform/Clock.h"
#include "devicelib/port/SerialPort.h"

namespace ZoDor {

namespace {

constexpr std::uint8_t kOutputOn = 0x07;
// Has the value of kLineFeed too, but this one is sent inside a packet, while kLineFeed is
// compared with received bytes.
constexpr std::uint8_t kOutputOff = 0x0A;
constexpr std::uint8_t kSwitch = 0x0B;
constexpr std::uint8_t kEscape = 0xFE;
constexpr std::uint8_t kPoll = '7';
constexpr std::uint8_t kPollAnswer = '4';
constexpr std::uint8_t kLineWithCursor = 'G';
constexpr std::uint8_t kLineWithoutCursor = 'K';
constexpr std::uint8_t kCursor = 0x02;
constexpr std::uint8_t kCarriageReturn = 0x0D;
constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kFirstText = 0x20;
constexpr int kCursorBase = 0x28;
constexpr std::wstring_view kAlreadyActive =
    L" Method is already active. It cannot be activated for a second time";

// True for 0xFE as well, so takeNew has to test for kEscape before it asks this.
bool isText(std::uint8_t byte) { return byte >= kFirstText || byte == kLineFeed; }

// The span points into the line's own storage, so callers report before they clear the line, and a
// listener that keeps the text must copy it. With a null listener the protocol still runs, polls
// included.
void report(MonitorModeListener* listener, KestrixDevice& device, const MonitorTextLine& line,
            int position, bool changed) {
    if (listener != nullptr) {
        listener->onDisplayContent(device, line.bytes(), position, changed);
    }
}

}  // namespace

// The wait belongs in the destructor body, where control_ still exists for a run that is using it.
PlakonMonitorModeStrategy::~PlakonMonitorModeStrategy() { control_.awaitEndBeforeDestruction(); }

void PlakonMonitorModeStrategy::startMonitorMode(SerialPort& port, MonitorModeListener* listener,
                                                 KestrixDevice& device) {
    if (!control_.enterAfterOthers()) {
        raise<MethodCollisionException>(
            {L"PlakonMonitorModeStrategy::startMonitorMode -- ", kAlreadyActive});
    }
    // Built only once entry has succeeded, so a refused start does not touch the run in progress.
    MonitorModeControl::Exit exit(control_);
    setMonitorSwitch(port, true);
    setMonitorOutput(port, true, device.getDeviceType());
    std::exception_ptr failure;
    try {
        receive(port, listener, device);
    } catch (...) {
        // A listener's own failure: the display is still switched off below.
        failure = std::current_exception();
    }
    // An error from switching off is thrown only when the run itself ended without one; otherwise
    // the earlier failure is the one the caller gets.
    try {
        setMonitorSwitch(port, false);
    } catch (...) {
        if (!failure) {
            throw;
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void PlakonMonitorModeStrategy::receive(SerialPort& port, MonitorModeListener* listener,
                                        KestrixDevice& device) {
    // Local to the run, so each start synchronises afresh and compares its first line with an
    // empty one.
    Stream stream;
    while (control_.running()) {
        try {
            take(port.readByte(), port, stream, listener, device);
        } catch (const CannotReadFromPortException&) {
            // The stream keeps its content across a time-out, so text that arrives in two bursts
            // still forms one line. The pause is skipped once a stop was asked for.
            if (control_.running()) {
                currentClock().sleep(kReadPauseMs);
            }
        } catch (const KxException&) {
            // Ends the run normally: the caller goes on to switch the display off and sees no
            // exception.
            return;
        }
    }
}

void PlakonMonitorModeStrategy::take(std::uint8_t byte, SerialPort& port, Stream& stream,
                                     MonitorModeListener* listener, KestrixDevice& device) {
    if (!stream.synchronised) {
        synchronise(byte, port, stream);
    } else if (stream.newProtocol) {
        takeNew(byte, port, stream, listener, device);
    } else {
        takeOld(byte, port, stream, listener, device);
    }
}

void PlakonMonitorModeStrategy::synchronise(std::uint8_t byte, SerialPort& port, Stream& stream) {
    if (byte == kEscape) {
        // Text before the first poll or cursor message is dropped, because a line may already be
        // half sent when the PC joins.
        if (port.readByte() == kPoll) {
            port.writeByte(kPollAnswer);
            stream.synchronised = true;
            stream.newProtocol = true;
        }
    } else if (byte == kCursor) {
        // The cursor value is read only to reach the line end behind it. For 0x02 0x28 0x0D the
        // next byte then starts a fresh line.
        port.readByte();
        const std::uint8_t end = port.readByte();
        if (end == kCarriageReturn || end == kLineFeed) {
            stream.synchronised = true;
            stream.newProtocol = false;
        }
    }
}

void PlakonMonitorModeStrategy::takeOld(std::uint8_t byte, SerialPort& port, Stream& stream,
                                        MonitorModeListener* listener, KestrixDevice& device) {
    if (byte == kCursor) {
        // The old cursor is kept because the cursor message comes before the line end, where the
        // two are compared. A byte of 0x2A gives position 2.
        stream.previousCursor = stream.cursor;
        stream.cursor = port.readByte() - kCursorBase;
    } else if (byte == kCarriageReturn) {
        if (stream.line != stream.previous) {
            report(listener, device, stream.line, stream.cursor, true);
        } else if (stream.previousCursor != stream.cursor) {
            // With the same text and cursors 2, then 5, then 5 again, the second line is reported
            // as unchanged at position 5 and the third is not reported.
            report(listener, device, stream.line, stream.cursor, false);
        }
        stream.previous = stream.line;
        stream.line.clear();
    } else if (isText(byte)) {
        stream.line.append(byte);
    }
}

void PlakonMonitorModeStrategy::takeNew(std::uint8_t byte, SerialPort& port, Stream& stream,
                                        MonitorModeListener* listener, KestrixDevice& device) {
    if (byte != kEscape) {
        if (isText(byte)) {
            stream.line.append(byte);
        }
        return;
    }
    const std::uint8_t command = port.readByte();
    if (command == kLineWithCursor) {
        // Taken as sent, without the kCursorBase offset of the old protocol.
        const int cursor = port.readByte();
        // The extra byte must be consumed here, or it would be taken as text or as the start of a
        // command.
        port.readByte();
        // A command with no text before it changes neither the previous line nor the stored
        // cursor.
        if (!stream.line.empty()) {
            if (stream.line != stream.previous) {
                report(listener, device, stream.line, cursor, true);
            } else if (stream.cursor != cursor) {
                report(listener, device, stream.line, cursor, false);
            }
            stream.previous = stream.line;
            stream.line.clear();
            stream.cursor = cursor;
        }
    } else if (command == kLineWithoutCursor) {
        if (!stream.line.empty()) {
            if (stream.line != stream.previous) {
                // Stored so that a later kLineWithCursor for the same text is compared with
                // position 0, the one reported here.
                stream.cursor = 0;
                report(listener, device, stream.line, 0, true);
            }
            stream.previous = stream.line;
            stream.line.clear();
        }
    } else if (command == kPoll) {
        // Polls go on after synchronisation and are answered between lines; the text gathered so
        // far stays as it is.
        port.writeByte(kPollAnswer);
    }
}

void PlakonMonitorModeStrategy::setMonitorOutput(SerialPort& port, bool on, std::uint8_t typeCode) {
    ExtendedPacket::send(port, typeCode, on ? kOutputOn : kOutputOff);
    port.clearBuffers();
}

void PlakonMonitorModeStrategy::setMonitorSwitch(SerialPort& port, bool on) {
    port.writeByte(kSwitch);
    port.writeByte(on ? 0x01 : 0x00);
    port.clearBuffers();
}

void PlakonMonitorModeStrategy::stopMonitorMode() { control_.stop(control_.active()); }

void PlakonMonitorModeStrategy::abortMonitorMode() { control_.abort(); }

bool PlakonMonitorModeStrategy::isMonitorModeActive() const { return control_.active(); }

void PlakonMonitorModeStrategy::startRDX(SerialPort&) {
    serviceNotSupported(L"PlakonMonitorModeStrategy::startRDX -- ");
}

// Plakon borrows the null strategy's message, misspelling included.
void PlakonMonitorModeStrategy::stopRDX(SerialPort&) {
    serviceNotSupported(L"NoMonitorodeStrategy::stopRDX -- ");
}

bool PlakonMonitorModeStrategy::isServiceSupported(int code) const {
    return code == ServiceCode::kMonitorMode;
}

std::unique_ptr<MonitorModeStrategy> PlakonMonitorModeStrategy::clone() const {
    return std::make_unique<PlakonMonitorModeStrategy>();
}

}  // namespace ZoDor
