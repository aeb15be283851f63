/*
 * Turns the monitor state into the bytes the display sends, in the layout of the running stream.
 * contentMessage() picks the builder by stream and, for Plakon, by protocol; eventMessage() and
 * plakonOpening() add the messages that go beside the line. An empty vector means there is nothing
 * to send. The state is only read here, so flags such as awaitingPollAnswer have to be kept
 * current by the caller.
 */
#include "sim/wire/MonitorStreams.h"

#include <algorithm>

#include "sim/model/TextCells.h"
#include "sim/wire/ExtendedFrame.h"

namespace kxsim::monitor {
namespace {

constexpr std::uint8_t kLineEnd = 0x0D;
constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kDisplayMessage = 0x1B;
constexpr std::uint8_t kEventMessage = 0x55;
constexpr std::uint8_t kNoPosition = 0xFF;
constexpr std::size_t kUnusedBytes = 6;
constexpr std::uint8_t kEscape = 0xFE;
constexpr std::uint8_t kLineWithCursor = 'G';
constexpr std::uint8_t kLineWithoutCursor = 'K';
constexpr std::uint8_t kPoll = '7';
constexpr std::uint8_t kCursor = 0x02;
constexpr int kCursorBase = 0x28;

std::vector<std::uint8_t> textOf(const MonitorState& m) {
    return std::vector<std::uint8_t>(m.text.begin(), m.text.end());
}

std::vector<std::uint8_t> diRevAzDisplay(const DisplayState& state) {
    const MonitorState& m = state.monitor;
    // The text is translated only when no cells are set; otherwise the cells win.
    std::vector<std::uint8_t> cells = m.cells.empty() ? cellsForText(m.text) : m.cells;
    // With 242 cells the data is 1 + 6 + 1 + 242 = 250 bytes, within the 254 that extendedFrame()
    // takes before it throws. The min() makes this resize shrink only.
    cells.resize(std::min(cells.size(), kMaxDiRevAzCells));
    std::vector<std::uint8_t> data;
    // The cursor counts from 1 and the frame from 0: cursor 1 is sent as 0, and 0 or less as 0xFF.
    data.push_back(m.cursor <= 0 ? kNoPosition : static_cast<std::uint8_t>(m.cursor - 1));
    data.insert(data.end(), kUnusedBytes, 0);
    data.push_back(static_cast<std::uint8_t>(cells.size()));
    data.insert(data.end(), cells.begin(), cells.end());
    return extendedFrame(state.deviceType, kDisplayMessage, data);
}

std::vector<std::uint8_t> plakonOldLine(const MonitorState& m) {
    std::vector<std::uint8_t> bytes = textOf(m);
    bytes.push_back(kCursor);
    // Cursor 0 is sent as 0x28 and cursor 5 as 0x2D, so a line without a cursor still carries this
    // field.
    bytes.push_back(static_cast<std::uint8_t>(kCursorBase + m.cursor));
    bytes.push_back(kLineEnd);
    return bytes;
}

std::vector<std::uint8_t> plakonNewLine(const MonitorState& m) {
    std::vector<std::uint8_t> bytes = textOf(m);
    bytes.push_back(kEscape);
    if (m.cursor > 0) {
        bytes.push_back(kLineWithCursor);
        bytes.push_back(static_cast<std::uint8_t>(m.cursor));
        bytes.push_back(0x00);
    } else {
        bytes.push_back(kLineWithoutCursor);
    }
    return bytes;
}

}  // namespace

std::vector<std::uint8_t> contentMessage(const DisplayState& state) {
    const MonitorState& m = state.monitor;
    switch (m.stream) {
        case MonitorStream::Off:
            return {};
        case MonitorStream::Vellix: {
            std::vector<std::uint8_t> bytes = textOf(m);
            bytes.push_back(kLineEnd);
            bytes.push_back(kLineFeed);
            return bytes;
        }
        case MonitorStream::DiRevAz:
            return diRevAzDisplay(state);
        case MonitorStream::Plakon:
            if (m.plakonProtocol == PlakonProtocol::Old) {
                return plakonOldLine(m);
            }
            // In the new protocol the line is held back while the poll is unanswered; the old one
            // has no such wait.
            return m.awaitingPollAnswer ? std::vector<std::uint8_t>{} : plakonNewLine(m);
    }
    return {};
}

std::vector<std::uint8_t> eventMessage(const DisplayState& state, std::uint8_t value) {
    if (state.monitor.stream != MonitorStream::DiRevAz || !state.monitor.rdx) {
        return {};
    }
    const std::uint8_t data[] = {value};
    return extendedFrame(state.deviceType, kEventMessage, data);
}

std::vector<std::uint8_t> plakonOpening(const DisplayState& state) {
    const MonitorState& m = state.monitor;
    if (m.plakonProtocol == PlakonProtocol::New) {
        return {kEscape, kPoll};
    }
    // A default state gives the synchronisation line. The stream isn't looked at here, so the
    // caller has to know that it is Plakon.
    MonitorState empty;
    std::vector<std::uint8_t> bytes = plakonOldLine(empty);
    const std::vector<std::uint8_t> line = plakonOldLine(m);
    bytes.insert(bytes.end(), line.begin(), line.end());
    return bytes;
}

}  // namespace kxsim::monitor
