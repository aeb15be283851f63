/*
 * Follows the raw monitor switch and the PC's poll answer, and opens the stream. Only the wait for
 * the byte after 0x0B is kept in the responder; the rest is in MonitorState, shared with
 * PlakonMonitorCommands, so either side can be the one that completes the pair.
 */
#include "sim/responders/PlakonMonitorResponder.h"

#include "sim/model/RequestKind.h"
#include "sim/wire/MonitorStreams.h"

namespace kxsim {
namespace {
constexpr std::uint8_t kSwitch = 0x0B;
constexpr std::uint8_t kPollAnswer = '4';
}  // namespace

void PlakonMonitorResponder::openStreamIfReady(DisplayContext& context) {
    DisplayState& state = context.state();
    MonitorState& m = state.monitor;
    // An open stream returns here, so repeated switch-on requests do not send a second opening.
    if (!m.switchOn || !m.outputOn || m.stream == MonitorStream::Plakon) {
        return;
    }
    m.stream = MonitorStream::Plakon;
    // Only the new protocol has to wait for "4" before content is sent.
    m.awaitingPollAnswer = m.plakonProtocol == PlakonProtocol::New;
    context.answerAfter(request::kMonitorSync, monitor::plakonOpening(state), kOpeningDelayMs);
}

bool PlakonMonitorResponder::offer(std::uint8_t byte, DisplayContext& context) {
    MonitorState& m = context.state().monitor;
    if (awaitingSwitchState_) {
        // Cleared before the check, so a refused byte leaves the responder idle.
        awaitingSwitchState_ = false;
        if (byte != 0x00 && byte != 0x01) {
            return false;
        }
        m.switchOn = byte == 0x01;
        if (m.switchOn) {
            openStreamIfReady(context);
        } else {
            // Off means off: the next start asks for the output again.
            m.outputOn = false;
            m.stream = MonitorStream::Off;
            m.awaitingPollAnswer = false;
        }
        return true;
    }
    if (byte == kSwitch) {
        awaitingSwitchState_ = true;
        return true;
    }
    if (byte == kPollAnswer && m.stream == MonitorStream::Plakon && m.awaitingPollAnswer) {
        m.awaitingPollAnswer = false;
        context.answer(request::kMonitorContent, monitor::contentMessage(context.state()));
        return true;
    }
    return false;
}

}  // namespace kxsim
