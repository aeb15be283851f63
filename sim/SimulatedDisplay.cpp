/*
 * Plays a display in memory: bytes written to it are passed one at a time to the responders of its
 * model, and their answers collect in an outbox until takeOutput fetches them. Responders act on
 * the display through Context, while the receiving call holds the mutex; the private helpers rely
 * on that lock and do not take it themselves. Answers pass through the configured misbehaviour on
 * their way out. Going off the line is only noted while a byte is handled and carried out
 * afterwards, and the return is worked out from the clock when somebody asks.
 */
#include "sim/SimulatedDisplay.h"

#include <array>

#include "devicelib/platform/Clock.h"
#include "sim/model/ModelTable.h"
#include "sim/responders/BluetoothCommand.h"
#include "sim/responders/BrailleSystemFileResponder.h"
#include "sim/responders/DiRevAzMonitorCommands.h"
#include "sim/responders/EpromLoaderResponder.h"
#include "sim/responders/ExtendedPacketResponder.h"
#include "sim/responders/FirmwareVersionCommand.h"
#include "sim/responders/IapLoaderCommands.h"
#include "sim/responders/IdentificationResponder.h"
#include "sim/responders/InfoModeResponder.h"
#include "sim/responders/MaintenanceCommandResponder.h"
#include "sim/responders/MaintenanceServiceCommands.h"
#include "sim/responders/PlakonMonitorCommands.h"
#include "sim/responders/PlakonMonitorResponder.h"
#include "sim/responders/ProtocolVersionResponder.h"
#include "sim/responders/SecondaryProcessorCommands.h"
#include "sim/responders/SerialNumberCommands.h"
#include "sim/responders/ServiceInfoCommands.h"
#include "sim/responders/SpeedSwitchCommand.h"
#include "sim/responders/VellixResponder.h"

namespace kxsim {
namespace {

// Gives each type's constructor the same function signature, returning the base pointer, so that a
// constexpr table can hold it.
template <class Base, class T>
std::unique_ptr<Base> make() {
    return std::make_unique<T>();
}

struct ResponderRow {
    Family families;  // the row applies to a model with any of them
    std::unique_ptr<Responder> (*make)(Family modelFamilies);
};

std::unique_ptr<Responder> makeEpromLoader(Family) {
    return std::make_unique<EpromLoaderResponder>();
}
// The row applies to models with either family, so the two flags tell the responder which of them
// the model really has.
std::unique_ptr<Responder> makeInfoMode(Family families) {
    return std::make_unique<InfoModeResponder>(hasFamily(families, Family::InfoMode),
                                               hasFamily(families, Family::EpromLoader));
}
std::unique_ptr<Responder> makeVellix(Family) { return std::make_unique<VellixResponder>(); }
std::unique_ptr<Responder> makePlakonMonitor(Family) {
    return std::make_unique<PlakonMonitorResponder>();
}
// The family is a template argument because a plain function pointer cannot carry a value; the
// model's full set, passed as the parameter, is not needed.
template <Family F>
std::unique_ptr<Responder> makeFileResponder(Family) {
    return std::make_unique<BrailleSystemFileResponder>(F);
}
std::unique_ptr<Responder> makeMaintenance(Family) {
    return std::make_unique<MaintenanceCommandResponder>();
}

template <Family F>
std::unique_ptr<ExtendedCommandSet> makeSpeedSwitch() {
    return std::make_unique<SpeedSwitchCommand>(F);
}

// Responders beside identification and protocol version, by family. Each starts with its own
// bytes (0xAE, 0x05, 0x0B, 0x79, the file commands, the maintenance commands), except that the
// EPROM loader takes 0xAE while it runs: it comes before the INFO mode of the normal firmware.
constexpr std::array<ResponderRow, 8> kResponders = {{
    {Family::EpromLoader, &makeEpromLoader},
    {Family::InfoMode | Family::EpromLoader, &makeInfoMode},
    {Family::Vellix, &makeVellix},
    {Family::PlakonMonitor, &makePlakonMonitor},
    {Family::BrailleSystemFiles, &makeFileResponder<Family::BrailleSystemFiles>},
    {Family::DiRevAzFiles, &makeFileResponder<Family::DiRevAzFiles>},
    {Family::DiRevAzFolderFiles, &makeFileResponder<Family::DiRevAzFolderFiles>},
    {Family::BrailleSystemTables | Family::DiRevAzMaintenance, &makeMaintenance},
}};

struct CommandSetRow {
    Family family;
    std::unique_ptr<ExtendedCommandSet> (*make)();
};

// Needed as a function of its own because make passes no constructor arguments.
std::unique_ptr<ExtendedCommandSet> makeServiceInfoFromVersion2() {
    return std::make_unique<ServiceInfoCommands>(true);
}

// The command sets of the extended-packet responder, by family.
constexpr std::array<CommandSetRow, 13> kCommandSets = {{
    {Family::ExtendedSerialNumber, &make<ExtendedCommandSet, SerialNumberCommands>},
    {Family::ExtendedFirmwareVersion, &make<ExtendedCommandSet, FirmwareVersionCommand>},
    {Family::ExtendedBluetooth, &make<ExtendedCommandSet, BluetoothCommand>},
    {Family::ServiceInfo, &make<ExtendedCommandSet, ServiceInfoCommands>},
    {Family::ServiceInfoFromVersion2, &makeServiceInfoFromVersion2},
    {Family::DiRevAzMonitor, &make<ExtendedCommandSet, DiRevAzMonitorCommands>},
    {Family::PlakonMonitor, &make<ExtendedCommandSet, PlakonMonitorCommands>},
    {Family::IapLoader, &make<ExtendedCommandSet, IapLoaderCommands>},
    {Family::SecondaryProcessors, &make<ExtendedCommandSet, SecondaryProcessorCommands>},
    {Family::BrailleSystemFiles, &makeSpeedSwitch<Family::BrailleSystemFiles>},
    {Family::DiRevAzFiles, &makeSpeedSwitch<Family::DiRevAzFiles>},
    {Family::DiRevAzFolderFiles, &makeSpeedSwitch<Family::DiRevAzFolderFiles>},
    {Family::DiRevAzMaintenance | Family::QdxService,
     &make<ExtendedCommandSet, MaintenanceServiceCommands>},
}};

}  // namespace

// The responders' way back into the display. It is used during a receive call that already holds
// the mutex, so it goes to the private members and not to the public methods, which would lock
// again.
class SimulatedDisplay::Context final : public DisplayContext {
public:
    explicit Context(SimulatedDisplay& display) : display_(display) {}
    DisplayState& state() override { return display_.state_; }
    void answer(std::string_view kind, std::vector<std::uint8_t> bytes) override {
        display_.answer(kind, std::move(bytes));
    }
    void answerAfter(std::string_view kind, std::vector<std::uint8_t> bytes,
                     std::uint32_t delayMs) override {
        display_.answer(kind, std::move(bytes), delayMs);
    }
    void restart(std::optional<std::uint32_t> backAfterMs) override {
        display_.restartLocked(backAfterMs);
    }
    // Only sets the flag: dropping at once would reset the responders while one of them is still
    // handling its byte.
    void dropOff() override { display_.dropPending_ = true; }

private:
    SimulatedDisplay& display_;
};

SimulatedDisplay::SimulatedDisplay(const DisplayConfig& config)
    : state_(config.initialState()),
      misbehaviour_(config.misbehaviour),
      pacing_(config.pacing),
      context_(std::make_unique<Context>(*this)) {
    // The families are read once, here. A later change of the device type through updateState does
    // not change the set of responders.
    const Family families = ModelTable::lookup(state_.deviceType).families;
    // The order of the list decides who gets a byte that several would take, since dispatch stops
    // at the first taker. These two come first and the extended-packet responder last.
    responders_.push_back(std::make_unique<IdentificationResponder>());
    responders_.push_back(std::make_unique<ProtocolVersionResponder>());
    for (const ResponderRow& row : kResponders) {
        if (hasFamily(families, row.families)) {
            responders_.push_back(row.make(families));
        }
    }
    std::vector<std::unique_ptr<ExtendedCommandSet>> sets;
    for (const CommandSetRow& row : kCommandSets) {
        if (hasFamily(families, row.family)) {
            sets.push_back(row.make());
        }
    }
    // All command sets of a model share one responder; a model without any gets none.
    if (!sets.empty()) {
        responders_.push_back(std::make_unique<ExtendedPacketResponder>(std::move(sets)));
    }
}

// Defined here because the header knows Context only by name, and destroying the unique_ptr needs
// the complete type.
SimulatedDisplay::~SimulatedDisplay() = default;

void SimulatedDisplay::receive(std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    // Bytes sent to a display that is off the line vanish: they are neither recorded nor counted
    // as ignored.
    if (!connectedLocked()) {
        return;
    }
    transcript_.record(Direction::ToDevice, bytes);
    // One write arrives at one instant: the bytes of a write are never torn apart by a clock
    // that another thread moves on meanwhile.
    dispatchAll(bytes, ZoDor::currentClock().tickCount());
}

void SimulatedDisplay::receiveAt(std::uint32_t lineRate, std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    if (!connectedLocked()) {
        return;
    }
    transcript_.record(Direction::ToDevice, bytes);
    const std::uint32_t now = ZoDor::currentClock().tickCount();
    // At the wrong line rate the whole write counts as ignored, though the transcript still shows
    // it.
    if (!state_.line.hears(lineRate, now)) {
        ignored_ += static_cast<unsigned>(bytes.size());
        return;
    }
    dispatchAll(bytes, now);
}

void SimulatedDisplay::dispatchAll(std::span<const std::uint8_t> bytes, std::uint32_t now) {
    for (std::uint8_t b : bytes) {
        dispatch(b, now);
        if (dropPending_) {
            // The answer already given still goes out; what follows it is lost.
            dropPending_ = false;
            dropOffLocked();
            break;
        }
    }
}

void SimulatedDisplay::dispatch(std::uint8_t byte, std::uint32_t now) {
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 it
    // is 32. Bytes of one write share a tick, so their gap is 0 and a timeout can only fall
    // between writes.
    const std::uint32_t gap = now - lastByteTick_;
    lastByteTick_ = now;
    if (active_ != nullptr) {
        const std::optional<std::uint32_t> limit = active_->interByteTimeoutMs();
        // A gap equal to the limit is still in time. After a longer one the unfinished exchange is
        // given up, and the byte is offered to the responders as a new beginning.
        if (limit && gap > *limit) {
            active_->reset();
            active_ = nullptr;
        }
    }
    if (active_ != nullptr) {
        Responder* current = active_;
        // While an exchange is open its responder has the first claim on each byte, so data that
        // looks like another command's first byte is not misrouted.
        if (current->offer(byte, *context_)) {
            if (!current->inExchange()) {
                active_ = nullptr;
            }
            return;
        }
        active_ = nullptr;  // it dropped its exchange; the byte starts afresh
    }
    for (const auto& r : responders_) {
        if (r->offer(byte, *context_)) {
            if (r->inExchange()) {
                active_ = r.get();
            }
            return;
        }
    }
    ++ignored_;
}

void SimulatedDisplay::answer(std::string_view kind, std::vector<std::uint8_t> bytes,
                              std::uint32_t delayMs) {
    if (dropPending_) {
        return;  // the display is already going off the line
    }
    const Misbehaviour& m = misbehaviour_;
    std::uint32_t delay = delayMs;
    if (m.appliesTo(kind)) {
        if (m.silent) {
            return;
        }
        // With unansweredAttempts at 2, the first two matching answers are lost and the third goes
        // out. Lost answers are neither recorded nor counted as answered.
        if (attemptsHeldBack_ < m.unansweredAttempts) {
            ++attemptsHeldBack_;
            return;
        }
        if (m.replacement) {
            // Counts matching answers from 0, leaving out those held back above. With replaceAfter
            // 1 and replaceTimes 2, answers 1 and 2 are replaced while 0 and 3 go out as they are;
            // replaceTimes 0 sets no end.
            const unsigned index = replacementsConsidered_++;
            if (index >= m.replaceAfter &&
                (m.replaceTimes == 0 || index - m.replaceAfter < m.replaceTimes)) {
                bytes = *m.replacement;
            }
        }
        // The order of the steps matters: the corrupted index refers to the bytes after
        // replacement and truncation, and the noise goes in front last so that it does not shift
        // that index.
        if (m.truncateTo && bytes.size() > *m.truncateTo) {
            bytes.resize(*m.truncateTo);
        }
        if (m.corruptIndex && *m.corruptIndex < bytes.size()) {
            bytes[*m.corruptIndex] ^= m.corruptXor;
        }
        bytes.insert(bytes.begin(), m.noise.begin(), m.noise.end());
        delay += m.delayMs;
    }
    // Recorded after the changes, so the transcript shows what was really sent, and before the
    // move below, which takes the bytes away.
    transcript_.record(Direction::FromDevice, bytes);
    outbox_.push_back({std::move(bytes), delay, state_.line.rate});
    ++answered_;
    ++answeredSinceSetting_;
    // Counts answers of every kind, not just those the misbehaviour applies to. With a value of 3
    // the third answer is still delivered, and then the display drops off.
    if (m.dropOffAfterRequests && answeredSinceSetting_ >= *m.dropOffAfterRequests) {
        // One drop per setting: a display that came back stays.
        misbehaviour_.dropOffAfterRequests.reset();
        dropPending_ = true;
    }
}

std::vector<Delivery> SimulatedDisplay::takeOutput() {
    std::lock_guard lock(mutex_);
    std::vector<Delivery> out;
    // The swap empties the outbox, so each delivery is handed out once. Answers given before a
    // drop caused by a responder or by the misbehaviour can still be fetched.
    out.swap(outbox_);
    return out;
}

// No timer brings the display back; the return happens when this is called after the delay has
// passed. A restart uses its own delay, other drops use comeBackAfterMs, and without a value the
// display stays away until comeBack. Dropped at tick 1000 with a delay of 500, it is back for a
// call at 1500 or later.
bool SimulatedDisplay::connectedLocked() {
    const std::optional<std::uint32_t>& backAfter =
        restarting_ ? restartBackAfterMs_ : misbehaviour_.comeBackAfterMs;
    if (!connected_ && backAfter) {
        const std::uint32_t since = ZoDor::currentClock().tickCount() - droppedAtTick_;
        if (since >= *backAfter) {
            connected_ = true;
            restarting_ = false;
            ++reconnections_;
        }
    }
    return connected_;
}

// Notes the drop for dispatchAll to carry out once the responder has returned. An answer given
// before this call still goes out, one given after it is discarded.
void SimulatedDisplay::restartLocked(std::optional<std::uint32_t> backAfterMs) {
    dropPending_ = true;
    restarting_ = true;
    restartBackAfterMs_ = backAfterMs;
}

bool SimulatedDisplay::connected() {
    std::lock_guard lock(mutex_);
    return connectedLocked();
}

void SimulatedDisplay::dropOffLocked() {
    connected_ = false;
    droppedAtTick_ = ZoDor::currentClock().tickCount();
    // Resets every responder, so that no half-finished exchange carries over to the next
    // connection.
    for (const auto& r : responders_) {
        r->reset();
    }
    active_ = nullptr;
}

// A drop from outside takes effect at once and, unlike one from within, also discards answers not
// yet fetched. It ends a running restart, so comeBackAfterMs decides about the return.
void SimulatedDisplay::dropOff() {
    std::lock_guard lock(mutex_);
    restarting_ = false;
    dropOffLocked();
    outbox_.clear();
}

void SimulatedDisplay::comeBack() {
    std::lock_guard lock(mutex_);
    restarting_ = false;
    if (!connected_) {
        connected_ = true;
        ++reconnections_;
    }
}

// Covers the returns noticed so far: a delay that has run out is counted when connected, comeBack
// or a receiving call next looks.
unsigned SimulatedDisplay::reconnections() const {
    std::lock_guard lock(mutex_);
    return reconnections_;
}

DisplayState SimulatedDisplay::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

// The function runs under the mutex and must not call the display's public methods, which take the
// same one.
void SimulatedDisplay::updateState(const std::function<void(DisplayState&)>& change) {
    std::lock_guard lock(mutex_);
    change(state_);
}

Misbehaviour SimulatedDisplay::misbehaviour() const {
    std::lock_guard lock(mutex_);
    return misbehaviour_;
}

void SimulatedDisplay::setMisbehaviour(const Misbehaviour& misbehaviour) {
    std::lock_guard lock(mutex_);
    misbehaviour_ = misbehaviour;
    // The counters restart so that limits such as replaceAfter count from this setting. Answers
    // already in the outbox stay as they are.
    attemptsHeldBack_ = 0;
    replacementsConsidered_ = 0;
    answeredSinceSetting_ = 0;
}

Transcript SimulatedDisplay::transcript() const {
    std::lock_guard lock(mutex_);
    return transcript_;
}

void SimulatedDisplay::clearTranscript() {
    std::lock_guard lock(mutex_);
    transcript_.clear();
}

// A total over the display's whole life; setMisbehaviour does not reset it.
unsigned SimulatedDisplay::answeredRequests() const {
    std::lock_guard lock(mutex_);
    return answered_;
}

unsigned SimulatedDisplay::ignoredBytes() const {
    std::lock_guard lock(mutex_);
    return ignored_;
}

}  // namespace kxsim
