#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/Transcript.h"
#include "sim/model/DisplayConfig.h"
#include "sim/model/DisplayState.h"
#include "sim/model/Misbehaviour.h"

namespace kxsim {

class Responder;

// One answer of the display on its way to the PC: the bytes, and how long after the request
// the display starts sending them (the answers to one request in the order of their delays).
// Line pacing is the front end's business.
struct Delivery {
    std::vector<std::uint8_t> bytes;
    std::uint32_t delayMs = 0;
    // The rate of the display's own serial line when it sent them (see SerialLine); a serial
    // bridge delivers them only to a PC that listens at that rate.
    std::uint32_t lineRate = SerialLine::kNormalRate;
};

// A simulated Kestrix display: a state and one responder per protocol family its model code
// speaks (the simulator's own model table). A front end (SimulatedPort, PtyFrontEnd,
// HidFrontEnd) passes it the bytes the PC sends and carries its answers back. One front end
// per display at a time.
//
// Thread-safe: every operation takes the display's lock, so a test may look at the state or
// change the misbehaviour while a front-end thread serves the PC.
class SimulatedDisplay {
public:
    explicit SimulatedDisplay(const DisplayConfig& config = {});
    ~SimulatedDisplay();
    SimulatedDisplay(const SimulatedDisplay&) = delete;
    SimulatedDisplay& operator=(const SimulatedDisplay&) = delete;

    // The bytes the PC sent, in order. Lost while the display is off the line.
    void receive(std::span<const std::uint8_t> bytes);
    // The bytes a serial bridge sent at `lineRate`: lost as well when the display's own line
    // runs at another rate.
    void receiveAt(std::uint32_t lineRate, std::span<const std::uint8_t> bytes);

    // The answers produced since the last call, in order.
    std::vector<Delivery> takeOutput();

    // Whether the display is on the line. A display that dropped off comes back here once its
    // come-back time (on the process clock) has passed.
    bool connected();
    // Unplugs it: exchanges in progress and undelivered answers are lost.
    void dropOff();
    void comeBack();
    // How often the display came back since construction; front ends that must show a new
    // device (a new HID path) compare it.
    unsigned reconnections() const;

    DisplayState state() const;
    void updateState(const std::function<void(DisplayState&)>& change);

    // What the display shows, for its monitor stream (DisplayState::monitor). A display whose
    // monitor output the PC has switched on sends each change at once in its family's monitor
    // protocol (wire/MonitorStreams.h); misbehaviour applies to these messages as to answers
    // ("monitor-content", "monitor-event"). A cursor of 0 means none. showText shows the
    // cells of the text (model/TextCells.h) on cell displays; showCells keeps the text.
    void showText(std::string text, int cursor = 0);
    void showCells(std::vector<std::uint8_t> cells, int cursor = 0);
    void moveCursor(int cursor);
    // A reading-position event, sent on the DiRevAz stream while RDX is on.
    void sendReadingPosition(std::uint8_t value);

    Misbehaviour misbehaviour() const;
    // Replaces the misbehaviour; counting of unanswered attempts and answered requests starts
    // again.
    void setMisbehaviour(const Misbehaviour& misbehaviour);

    bool pacing() const { return pacing_; }

    // What the display received and sent (after misbehaviour), since construction or the last
    // clearTranscript.
    Transcript transcript() const;
    void clearTranscript();

    // Requests answered (answers held back by misbehaviour do not count).
    unsigned answeredRequests() const;
    // Bytes that no responder took.
    unsigned ignoredBytes() const;

private:
    class Context;
    void dispatch(std::uint8_t byte, std::uint32_t now);
    void dispatchAll(std::span<const std::uint8_t> bytes, std::uint32_t now);
    void answer(std::string_view kind, std::vector<std::uint8_t> bytes, std::uint32_t delayMs = 0);
    void restartLocked(std::optional<std::uint32_t> backAfterMs);
    bool connectedLocked();
    void dropOffLocked();
    // Sends bytes the display produces on its own (not as an answer), if it is on the line.
    void sendUnaskedLocked(std::string_view kind, std::vector<std::uint8_t> bytes);

    mutable std::mutex mutex_;
    DisplayState state_;
    Misbehaviour misbehaviour_;
    const bool pacing_;
    std::vector<std::unique_ptr<Responder>> responders_;
    Responder* active_ = nullptr;
    std::unique_ptr<Context> context_;
    std::vector<Delivery> outbox_;
    Transcript transcript_;
    unsigned attemptsHeldBack_ = 0;
    unsigned replacementsConsidered_ = 0;  // matching answers the replacement looked at
    unsigned answered_ = 0;
    unsigned answeredSinceSetting_ = 0;
    bool dropPending_ = false;
    unsigned ignored_ = 0;
    bool connected_ = true;
    std::uint32_t droppedAtTick_ = 0;
    // Away because the display restarted (it comes back after its own time, not the
    // misbehaviour's); the time, none when it stays away.
    bool restarting_ = false;
    std::optional<std::uint32_t> restartBackAfterMs_;
    std::uint32_t lastByteTick_ = 0;
    unsigned reconnections_ = 0;
};

}  // namespace kxsim
