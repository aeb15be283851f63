// The monitor-stream part of SimulatedDisplay: content that changes on request.

#include "sim/SimulatedDisplay.h"
#include "sim/model/RequestKind.h"
#include "sim/wire/MonitorStreams.h"

namespace kxsim {

// The caller already holds mutex_, which is not recursive, so this works through connectedLocked
// and dropOffLocked rather than the public connected and dropOff, whose locking would hang here.
// Empty bytes mean there is nothing to send, and a display off the line sends nothing; the state
// change the caller made before stays in both cases.
void SimulatedDisplay::sendUnaskedLocked(std::string_view kind, std::vector<std::uint8_t> bytes) {
    if (bytes.empty() || !connectedLocked()) {
        return;
    }
    answer(kind, std::move(bytes));
    if (dropPending_) {
        // What was sent still goes out; the display is gone after it.
        dropPending_ = false;
        dropOffLocked();
    }
}

void SimulatedDisplay::showText(std::string text, int cursor) {
    std::lock_guard lock(mutex_);
    state_.monitor.text = std::move(text);
    // Cells left from an earlier showCells must not outlive the new text. The other way round,
    // showCells leaves the text alone.
    state_.monitor.cells.clear();
    state_.monitor.cursor = cursor;
    sendUnaskedLocked(request::kMonitorContent, monitor::contentMessage(state_));
}

void SimulatedDisplay::showCells(std::vector<std::uint8_t> cells, int cursor) {
    std::lock_guard lock(mutex_);
    state_.monitor.cells = std::move(cells);
    state_.monitor.cursor = cursor;
    sendUnaskedLocked(request::kMonitorContent, monitor::contentMessage(state_));
}

void SimulatedDisplay::moveCursor(int cursor) {
    std::lock_guard lock(mutex_);
    state_.monitor.cursor = cursor;
    sendUnaskedLocked(request::kMonitorContent, monitor::contentMessage(state_));
}

void SimulatedDisplay::sendReadingPosition(std::uint8_t value) {
    std::lock_guard lock(mutex_);
    sendUnaskedLocked(request::kMonitorEvent, monitor::eventMessage(state_, value));
}

}  // namespace kxsim
