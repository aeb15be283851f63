/*
 * Asks the display for its text once and then turns the incoming bytes into lines for the
 * listener, on the thread that calls startMonitorMode. The loop runs while control_ says so, and
 * stopMonitorMode ends it from another thread through the same control_. Lines are not compared
 * with earlier ones, so a repeated line is reported again.
 */
#include "devicelib/monitor/VellixMonitorModeStrategy.h"

#include <array>

#include "devicelib/core/MonitorModeListener.h"
#include "devicelib/core/ServiceCode.h"
#include "devicelib/core/error/PortException.h"
#include "devicelib/core/error/ProtocolException.h"
#include "devicelib/monitor/MonitorTextLine.h"
#include "devicelib/port/SerialPort.h"

namespace ZoDor {

namespace {

constexpr std::array<std::uint8_t, 2> kStartRequest = {0x05, 0x07};
constexpr std::uint8_t kLineEnd = 0x0D;
constexpr std::uint8_t kAck = 0x06;
constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kNothing = 0x00;
constexpr std::wstring_view kAlreadyActive =
    L" Method is already active. It cannot be activated for a second time";

}  // namespace

// Waits while control_ still exists, since the loop of a run reads it before each pass.
VellixMonitorModeStrategy::~VellixMonitorModeStrategy() { control_.awaitEndBeforeDestruction(); }

void VellixMonitorModeStrategy::startMonitorMode(SerialPort& port, MonitorModeListener* listener,
                                                 KestrixDevice& device) {
    if (!control_.enterUnlessRunning()) {
        raise<MethodCollisionException>(
            {L"VellixMonitorModeStrategy::startMonitorMode -- ", kAlreadyActive});
    }
    // Leaves the run on each way out of the method, also when the port or the listener throws.
    MonitorModeControl::Exit exit(control_);
    MonitorTextLine line;
    bool firstPass = true;
    while (control_.running()) {
        // Sent inside the loop, so a run stopped before its first pass sends nothing; the flag
        // keeps time-outs from repeating the request.
        if (firstPass) {
            port.writeBuffer(kStartRequest.data(), kStartRequest.size());
            firstPass = false;
        }
        std::uint8_t byte = 0;
        try {
            byte = port.readByte();
        } catch (const CannotReadFromPortException&) {
            // Goes back to the loop condition, which is where a stop is noticed on a silent line.
            // The text gathered so far is kept.
            continue;
        }
        switch (byte) {
            case kAck:
            case kLineFeed:
            case kNothing:
                break;
            case kLineEnd:
                if (listener != nullptr) {
                    // An empty line is reported too. The bytes are valid only until the clear
                    // below, so the call has to come first.
                    listener->onDisplayContent(device, line.bytes(), 0, true);
                }
                line.clear();
                break;
            default:
                // Other control bytes count as text here: 0x05, for example, is stored.
                line.append(byte);
                break;
        }
    }
}

void VellixMonitorModeStrategy::stopMonitorMode() { control_.stop(control_.running()); }

void VellixMonitorModeStrategy::abortMonitorMode() {}

// Tests the loop's own condition, so it may already be false while startMonitorMode is still
// finishing its last read.
bool VellixMonitorModeStrategy::isMonitorModeActive() const { return control_.running(); }

// The misspelt class name is part of the message as users have always seen it.
void VellixMonitorModeStrategy::startRDX(SerialPort&) {
    serviceNotSupported(L"VellixMonitorModeeStrategy::startRDX -- ");
}

void VellixMonitorModeStrategy::stopRDX(SerialPort&) {
    serviceNotSupported(L"VellixMonitorModeStrategy::stopRDX -- ");
}

bool VellixMonitorModeStrategy::isServiceSupported(int code) const {
    return code == ServiceCode::kMonitorMode;
}

std::unique_ptr<MonitorModeStrategy> VellixMonitorModeStrategy::clone() const {
    return std::make_unique<VellixMonitorModeStrategy>();
}

}  // namespace ZoDor
