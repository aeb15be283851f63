/*
 * Turns the monitor requests into flags in the display's monitor state. 0x07 only notes that
 * output is wanted; 0x0B then decides whether the stream runs, so the PC sends 0x07 first.
 * Switching off clears that note as well, and a new 0x07 is needed before 0x0B can start the
 * stream again.
 */
#include "sim/responders/DiRevAzMonitorCommands.h"

#include "sim/model/RequestKind.h"
#include "sim/wire/ExtendedFrame.h"

namespace kxsim {
namespace {
constexpr std::uint8_t kMonitorRequest = 0x07;
constexpr std::uint8_t kMonitorSwitch = 0x0B;
constexpr std::uint8_t kRdx = 0x50;
}  // namespace

bool DiRevAzMonitorCommands::handle(std::uint8_t command, std::span<const std::uint8_t> data,
                                    DisplayContext& context) {
    MonitorState& m = context.state().monitor;
    switch (command) {
        case kMonitorRequest:
            if (data.empty()) {
                m.outputOn = true;
                context.answer(request::kMonitorStart, extendedAck(context.state().deviceType));
            }
            return true;
        case kMonitorSwitch:
            if (data.size() == 1) {
                m.switchOn = data[0] != 0;
                if (!m.switchOn) {
                    m.outputOn = false;
                }
                // Worked out after both flags are up to date: 0x07 followed by 0x0B 0x01 starts
                // the stream, 0x0B 0x01 alone leaves it off.
                m.stream = m.switchOn && m.outputOn ? MonitorStream::DiRevAz : MonitorStream::Off;
                context.answer(request::kMonitorSwitch, extendedAck(context.state().deviceType));
            }
            return true;
        case kRdx:
            if (data.size() == 1) {
                m.rdx = data[0] != 0;
                context.answer(request::kRdx, extendedAck(context.state().deviceType));
            }
            return true;
        default:
            return false;
    }
}

}  // namespace kxsim
