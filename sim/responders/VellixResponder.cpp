#include "sim/responders/VellixResponder.h"

#include <vector>

#include "sim/model/RequestKind.h"
#include "sim/wire/MonitorStreams.h"

namespace kxsim {
namespace {
constexpr std::uint8_t kPrefix = 0x05;
constexpr std::uint8_t kSerialNumber = 0x05;
constexpr std::size_t kSerialLength = 8;
constexpr std::uint8_t kMonitor = 0x07;
constexpr std::uint8_t kAck = 0x06;
}  // namespace

bool VellixResponder::offer(std::uint8_t byte, DisplayContext& context) {
    if (!awaitingCommand_) {
        if (byte != kPrefix) {
            return false;
        }
        awaitingCommand_ = true;
        return true;
    }
    awaitingCommand_ = false;
    MonitorState& monitor = context.state().monitor;
    if (byte == kMonitor) {
        monitor.stream = MonitorStream::Vellix;
        std::vector<std::uint8_t> opening = monitor::contentMessage(context.state());
        opening.insert(opening.begin(), kAck);
        context.answer(request::kMonitorStart, std::move(opening));
        return true;
    }
    // Any other command ends the monitor stream: the display answers it instead.
    monitor.stream = MonitorStream::Off;
    if (byte != kSerialNumber) {
        return false;
    }
    std::vector<std::uint8_t> serial(kSerialLength, ' ');
    const std::string& stored = context.state().serialNumber;
    for (std::size_t i = 0; i < stored.size() && i < kSerialLength; ++i) {
        serial[i] = static_cast<std::uint8_t>(stored[i]);
    }
    context.answer(request::kVellixSerialNumber, std::move(serial));
    return true;
}

}  // namespace kxsim
