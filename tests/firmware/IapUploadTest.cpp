// The IAP upload through the device facade: byte for byte against a scripted display, and
// against the simulated display in process, under the virtual clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "devicelib/core/KestrixDevice.h"
#include "devicelib/core/error/Exceptions.h"
#include "devicelib/platform/Clock.h"
#include "devicelib/platform/VirtualClock.h"
#include "devicelib/port/ScopedHidDeviceListOverride.h"
#include "sim/SimulatedDisplay.h"
#include "sim/model/RequestKind.h"
#include "tests/support/DisplayMisbehaviour.h"
#include "tests/support/FirmwareFiles.h"
#include "tests/support/RecordingUploadSink.h"
#include "tests/support/ScriptedConversation.h"
#include "tests/support/ScriptedPort.h"
#include "tests/support/SimulatedPortFactory.h"
#include "tests/support/SteppedVirtualClock.h"

namespace ZoDor {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Paths = std::vector<std::wstring>;
using kxtest::RecordingUploadSink;

// Builds the result of one enumeration. Each entry carries 0x54, which is 84, even in the test
// that runs through other type codes.
HidDeviceList listOf(const Paths& paths) {
    HidDeviceList list;
    for (const std::wstring& path : paths) {
        list.append(0x54, path);
    }
    return list;
}

// Frames a command as the display expects it. The length byte counts the command and its data but
// not the closing 0x16: packet(0x99, {1}) has length 2 and gives 79 54 02 99 01 16 in hex. As the
// length is a single byte, data may hold at most 254 bytes.
Bytes packet(std::uint8_t command, const Bytes& data = {}) {
    Bytes p = {0x79, 84, static_cast<std::uint8_t>(data.size() + 1), command};
    p.insert(p.end(), data.begin(), data.end());
    p.push_back(0x16);
    return p;
}

// The refusals in the tests below differ from this answer only in byte 4, which is 0x15 there
// instead of 0x7E.
const Bytes kAck = {0x79, 84, 0x02, 0x07, 0x7E, 0x16};

// Records when each read and write happened on the clock, around the ports of a factory.
class TimedPorts final : public PortFactory {
public:
    // A read is stored with command 0, as is a write too short to hold a byte 3. The tick is taken
    // before the call goes on to the inner port, so it marks the start of the operation.
    struct Event {
        bool write;
        std::uint8_t command;  // byte 3 of a written packet
        std::uint32_t tick;
    };
    // Only a reference is kept, so the inner factory must outlive this one.
    explicit TimedPorts(PortFactory& inner) : inner_(inner) {}
    // COM ports are handed out unwrapped and leave no events.
    std::unique_ptr<SerialPort> openComPort(int n) override { return inner_.openComPort(n); }
    std::unique_ptr<SerialPort> openHidPort(std::wstring_view path) override {
        // All HID ports write into the same list, so the order of events survives the close and
        // reopen around each restart. The ports refer to that list and must not outlive the
        // factory.
        return std::make_unique<Port>(inner_.openHidPort(path), events_);
    }
    const std::vector<Event>& events() const { return events_; }

private:
    class Port final : public SerialPort {
    public:
        Port(std::unique_ptr<SerialPort> inner, std::vector<Event>& events)
            : inner_(std::move(inner)), events_(events) {}
        void writeBuffer(const std::uint8_t* data, std::uint32_t length) override {
            events_.push_back(
                {true, length > 3 ? data[3] : std::uint8_t{0}, currentClock().tickCount()});
            inner_->writeBuffer(data, length);
        }
        std::uint32_t readBuffer(std::uint8_t* data, std::uint32_t length) override {
            events_.push_back({false, 0, currentClock().tickCount()});
            return inner_->readBuffer(data, length);
        }
        // Single-byte reads go straight to the inner port and are not recorded, whereas writeByte
        // goes through writeBuffer and is.
        std::uint8_t readByte() override { return inner_->readByte(); }
        void writeByte(std::uint8_t value) override { writeBuffer(&value, 1); }
        void clearBuffers() override { inner_->clearBuffers(); }
        void setBaudRate(std::uint32_t rate) override { inner_->setBaudRate(rate); }
        std::uint32_t getBaudRate() override { return inner_->getBaudRate(); }
        bool canSwitchBaudRate() override { return inner_->canSwitchBaudRate(); }
        PortType getPortType() override { return inner_->getPortType(); }

    private:
        std::unique_ptr<SerialPort> inner_;
        std::vector<Event>& events_;
    };

    PortFactory& inner_;
    std::vector<Event> events_;
};

TEST(IapConversation, ThreeRecordsFromTheFirstRestartToNormalMode) {
    VirtualClock clock;
    ScopedClockOverride clockOverride(clock);
    kxtest::ScriptedPortFactory ports(kxtest::ScriptedPort::Semantics::Hid);
    TimedPorts timed(ports);
    ScopedPortFactoryOverride portsOverride(timed);
    const Paths paths = {L"/dev/hidraw1", L"/dev/hidraw5", L"/dev/hidraw6", L"/dev/hidraw7"};
    // The lists come in pairs, one pair for each restart: where the display is before it, and
    // where the first poll afterwards finds it. The first restart thus moves it from paths[0] to
    // paths[1], the second to paths[2] and the third to paths[3].
    ScopedHidDeviceListOverride lists({listOf({paths[0]}), listOf({paths[1]}), listOf({paths[1]}),
                                       listOf({paths[2]}), listOf({paths[2]}), listOf({paths[3]})});
    kxtest::FirmwareFolder folder;
    const std::string hex = kxtest::hexText(kxtest::firmwareBytes(20), 0x4000, 16);
    const std::vector<std::string> records = kxtest::recordsOf(hex);
    // The expected progress below indexes these records, so the count is asserted before anything
    // relies on it.
    ASSERT_EQ(records.size(), 3u);
    const std::wstring path = folder.write("KX84.hex", hex);

    kxtest::ScriptedConversation script;
    // The script fixes the whole order: restart into the loader, unlock, restart again, erase,
    // begin, one packet for each record, end, lock, and restart into normal mode. The data byte
    // tells the paired commands apart: 0x4A takes 0 to unlock and 1 to lock, 0x99 takes 1 for the
    // loader and 0 for normal mode.
    script.expect(packet(0x99, {1}), kAck);
    script.expect(packet(0x4A, {0}), kAck);
    script.expect(packet(0x99, {1}), kAck);
    script.expect(packet(0x4B), kAck);
    script.expect(packet(0x4C), kAck);
    for (const std::string& record : records) {
        script.expect(packet(0x4D, kxtest::bytesOf(record)), kAck);
    }
    script.expect(packet(0x4E), kAck);
    script.expect(packet(0x4A, {1}), kAck);
    script.expect(packet(0x99, {0}), kAck);
    ports.setResponder(script.responder());

    const auto device = KestrixDevice::assemble(0, paths[0], 84, {})->clone();
    RecordingUploadSink sink;
    device->loadFirmware(path, &sink);

    EXPECT_EQ(script.mismatch(), "");
    EXPECT_TRUE(script.finished());
    // One open starts the transaction and each of the three restarts adds a reopen, which makes
    // four names in the order of the paths.
    EXPECT_EQ(ports.openedNames(), paths);
    EXPECT_EQ(device->getHidPath(), paths[3]);
    EXPECT_EQ(lists.calls(), 6u);
    EXPECT_EQ(ports.closed(), 4);
    // The transaction's clear, and one before every command but the records.
    EXPECT_EQ(ports.clears(), 1 + 8);
    // Each restart sleeps 3000 ms and then one poll of 100 ms, since the display is already in the
    // next list. Three of them take 9300 ms, and the erase wait brings the total to 15300 ms.
    EXPECT_EQ(clock.sleptMilliseconds(), 3 * (3000u + 100u) + 6000u);
    // The erase answer is read 6000 ms after the command, not before.
    const std::vector<TimedPorts::Event>& events = timed.events();
    // Writing the bound as i + 1 < size keeps events[i + 1] in range and avoids the unsigned
    // underflow that size - 1 would give on an empty list. The finished script above ensures that
    // an erase command was written.
    for (std::size_t i = 0; i + 1 < events.size(); ++i) {
        if (events[i].write && events[i].command == 0x4B) {
            EXPECT_FALSE(events[i + 1].write);
            EXPECT_EQ(events[i + 1].tick - events[i].tick, 6000u);
        }
    }
    // SendingFirmwareData comes twice although three records are sent, so steps are not reported
    // once per record.
    EXPECT_EQ(sink.steps(), (std::vector<UploadStep>{
                                UploadStep::SwitchingToEpromMode, UploadStep::ErasingFlashMemory,
                                UploadStep::SendingFirmwareData, UploadStep::SendingFirmwareData,
                                UploadStep::SwitchingToFlashMode}));
    const std::uint64_t n = hex.size();
    // Positions count bytes of the file, so the two characters of each line end are added. With
    // ordinary Intel HEX lines a 16-byte record has 43 characters and a 4-byte one 19, which puts
    // first at 45 and second at 45 + 21 = 66.
    const std::uint64_t first = records[0].size() + 2;
    const std::uint64_t second = first + records[1].size() + 2;
    // Three records give five reports: one at 0 before any record, one after each record, and a
    // closing one that repeats n.
    EXPECT_EQ(sink.progress(),
              (std::vector<RecordingUploadSink::Progress>{{path, 1, 0, n, n, 0, 0},
                                                          {path, 1, 0, n, n, first, first},
                                                          {path, 1, 0, n, n, second, second},
                                                          {path, 1, 0, n, n, n, n},
                                                          {path, 1, 0, n, n, n, n}}));
    for (KestrixDevice* sender : sink.senders()) {
        EXPECT_EQ(sender, device.get());
    }
}

// A display behind two HID paths of the in-process factory: it comes back from each restart
// under the other one.
class IapOnSimulator : public ::testing::Test {
protected:
    // A test that attaches more than once resets device_ beforehand, so that the old device is
    // gone before its display is replaced here.
    void attach(kxsim::DisplayConfig config) {
        display_ = std::make_unique<kxsim::SimulatedDisplay>(config);
        first_ = ports_.attachHid(*display_, "first");
        second_ = ports_.attachHid(*display_, "second");
        lists_.reset();  // overrides nest: the old one goes first
        // As the display changes path at each restart, three restarts take it from first_ to
        // second_, back to first_, and finally to second_. One upload uses up this sequence, so a
        // further upload needs a fresh attach.
        lists_ = std::make_unique<ScopedHidDeviceListOverride>(
            std::vector<HidDeviceList>{listOf({first_}), listOf({second_}), listOf({second_}),
                                       listOf({first_}), listOf({first_}), listOf({second_})});
        device_ = std::make_unique<KestrixDevice>(first_);
    }
    void attach(std::uint8_t type = 84) { attach(kxsim::DisplayConfig::forModel(type)); }

    // The running number gives each call its own file, APP1.hex, then APP2.hex, so no upload in a
    // test overwrites the file of an earlier one.
    std::wstring firmware(const Bytes& data, std::uint32_t address) {
        return folder_.write("APP" + std::to_string(++files_) + ".hex",
                             kxtest::hexText(data, address, 16));
    }

    // The order of the members matters, because they are destroyed in reverse: each override goes
    // before the clock or factory it points to, and device_ goes before the display and the ports.
    kxtest::SteppedVirtualClock clock_;
    ScopedClockOverride clockOverride_{clock_};
    kxtest::SimulatedPortFactory ports_{clock_};
    ScopedPortFactoryOverride portsOverride_{ports_};
    std::unique_ptr<kxsim::SimulatedDisplay> display_;
    std::wstring first_;
    std::wstring second_;
    std::unique_ptr<ScopedHidDeviceListOverride> lists_;
    std::unique_ptr<KestrixDevice> device_;
    kxtest::FirmwareFolder folder_;
    int files_ = 0;
    RecordingUploadSink sink_;
};

TEST_F(IapOnSimulator, TheFlashHoldsTheFirmwareAndTheNewVersionRuns) {
    attach();
    ASSERT_EQ(device_->getFirmwareVersion(), L"3.12_normal_mode");
    // 3000 bytes from 0xFA00 end just below 0x105B8, so the first 1536 lie under 0x10000 and the
    // rest above it.
    const Bytes data = kxtest::firmwareBytes(3000, 7);
    // Across a 64 KiB boundary: extended address records on the way.
    device_->loadFirmware(firmware(data, 0xFA00), &sink_);
    const kxsim::DisplayState state = display_->state();
    EXPECT_EQ(state.iap.flash.read(0xFA00, data.size()), data);
    // The byte just below the image must still be 0xFF, which shows that nothing was written ahead
    // of the start address.
    EXPECT_EQ(state.iap.flash.read(0xF9FF, 1), Bytes{0xFF});
    EXPECT_EQ(state.iap.restarts, 3u);
    EXPECT_TRUE(state.iap.locked);
    EXPECT_EQ(state.iap.recordsRefused, 0u);
    EXPECT_EQ(state.firmware.major, 3);
    EXPECT_EQ(state.firmware.minor, 13);
    EXPECT_EQ(state.firmware.mode, 1);
    // An odd number of restarts leaves the display under the other path.
    EXPECT_EQ(device_->getHidPath(), second_);
    device_->updateDeviceProperties();
    EXPECT_EQ(device_->getFirmwareVersion(), L"3.13_normal_mode");
}

TEST_F(IapOnSimulator, EveryModelUploadsThroughTheFacade) {
    for (std::uint8_t type : {51, 84, 85, 97, 100, 129, 130, 131, 132, 134, 135, 138, 139, 140}) {
        // The cast makes the trace print a number, since a std::uint8_t would be streamed as a
        // character.
        SCOPED_TRACE(static_cast<int>(type));
        device_.reset();
        attach(type);
        ASSERT_TRUE(device_->isServiceSupported(11));
        const Bytes data = kxtest::firmwareBytes(256, type);
        // A null sink is allowed: the upload then runs without reporting.
        device_->loadFirmware(firmware(data, 0x1000), nullptr);
        EXPECT_EQ(display_->state().iap.flash.read(0x1000, data.size()), data);
        EXPECT_EQ(display_->state().firmware.mode, 1);
    }
}

struct StepFailure {
    const char* what;
    std::string_view request;
    unsigned after;  // right answers of that request before the refusal
    std::wstring message;
};

// Must stay above the table that follows. Objects in one source file are initialised in order, and
// the table builds its messages from this string.
const std::wstring kPrefix = L"DiRevAzFirmwareUploadStrategy::loadFirmware -- ";

// A refusal at each step gives its text; nothing is undone.
const StepFailure kStepFailures[] = {
    {"firstRestart", kxsim::request::kIapRestart, 0, kPrefix + L"Cannot switch into IAP mode."},
    {"unlock", kxsim::request::kIapLock, 0, kPrefix + L"Cannot unlock flash."},
    {"restartAfterUnlock", kxsim::request::kIapRestart, 1,
     kPrefix + L"Cannot restart system after unlock flash."},
    {"erase", kxsim::request::kIapErase, 0, kPrefix + L"Cannot erase flash."},
    {"begin", kxsim::request::kIapBegin, 0, kPrefix + L"Cannot upload hex file."},
    {"record", kxsim::request::kIapRecord, 3, kPrefix + L"Cannot upload hex file."},
    {"end", kxsim::request::kIapEnd, 0, kPrefix + L"Cannot upload hex file."},
    {"lastRestart", kxsim::request::kIapRestart, 2,
     kPrefix + L"Cannot restart system in normal mode."},
};

class IapStepFailures : public IapOnSimulator, public ::testing::WithParamInterface<StepFailure> {};

TEST_P(IapStepFailures, GiveTheirTexts) {
    const StepFailure& c = GetParam();
    attach();
    kxsim::Misbehaviour refuse =
        kxtest::answerInstead(c.request, {0x79, 84, 0x02, 0x07, 0x15, 0x16});
    // Counts the right answers let through first. The restart command is sent three times in an
    // upload, so 0, 1 and 2 pick the first, second and third restart. For the records, 3 refuses
    // the fourth; 160 bytes at 16 a record give ten data records, so there is a fourth.
    refuse.replaceAfter = c.after;
    // With a single refusal, the display answers correctly again afterwards, so the upload has to
    // stop on that one answer and not on a later one.
    refuse.replaceTimes = 1;
    display_->setMisbehaviour(refuse);
    try {
        device_->loadFirmware(firmware(kxtest::firmwareBytes(160), 0), nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const FirmwareUpdateException& e) {
        EXPECT_EQ(e.getMessage(), c.message);
    }
    // The port state must return to idle on the exception path too, or the device could not be
    // taken for free after a failed upload.
    EXPECT_EQ(device_->getPortState(), PortState::Idle);
}

INSTANTIATE_TEST_SUITE_P(Steps, IapStepFailures, ::testing::ValuesIn(kStepFailures),
                         [](const ::testing::TestParamInfo<StepFailure>& p) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and wants them unique, which limits what the table may use
                             // for the field.
                             return std::string(p.param.what);
                         });

TEST_F(IapOnSimulator, AnUnconfirmedLockIsNoFailure) {
    attach();
    kxsim::Misbehaviour refuse =
        kxtest::answerInstead(kxsim::request::kIapLock, {0x79, 84, 0x02, 0x07, 0x15, 0x16});
    // Unlock and lock are the same request. Letting one right answer through keeps the unlock
    // working and refuses the lock at the end; with 0 the upload would fail with "Cannot unlock
    // flash."
    refuse.replaceAfter = 1;
    display_->setMisbehaviour(refuse);
    const Bytes data = kxtest::firmwareBytes(64);
    device_->loadFirmware(firmware(data, 0), nullptr);
    EXPECT_EQ(display_->state().iap.flash.read(0, data.size()), data);
    // Minor version 13 shows that the final restart still took place after the refused lock.
    EXPECT_EQ(display_->state().firmware.minor, 13);
}

TEST_F(IapOnSimulator, SilenceACorruptAnswerOrDroppingOffDuringTheRecordsFailsTheUpload) {
    kxsim::Misbehaviour silent = kxtest::silentFor(kxsim::request::kIapRecord);
    kxsim::Misbehaviour corrupt;
    corrupt.corruptIndex = 4;  // the acknowledgement's 0x7E
    corrupt.onlyFor = {std::string(kxsim::request::kIapRecord)};
    kxsim::Misbehaviour gone;
    gone.dropOffAfterRequests = 5 + 4;  // the first five commands and four records
    // The three faults are different for the port, yet each must surface as the same exception
    // type and text.
    for (const kxsim::Misbehaviour& m : {silent, corrupt, gone}) {
        device_.reset();
        attach();
        display_->setMisbehaviour(m);
        try {
            device_->loadFirmware(firmware(kxtest::firmwareBytes(160), 0), nullptr);
            ADD_FAILURE() << "no exception";
        } catch (const ErrorWhileLoadingHexFileException& e) {
            EXPECT_EQ(e.getMessage(), kPrefix + L"Cannot upload hex file.");
        }
        // Each round has a new display, so a count of one means that this upload got past its
        // erase and did not erase again after the failure.
        EXPECT_EQ(display_->state().iap.flash.erasures(), 1u);
    }
}

// Cancel between two records: the upload is aborted, the display restarted in normal mode
// (it stays in its loader: its flash holds no whole firmware) and the upload fails.
TEST_F(IapOnSimulator, CancelBetweenRecordsAbortsAndRestarts) {
    attach();
    int records = 0;
    // The counter is captured by reference, so it must live until the upload returns; the callback
    // runs while loadFirmware is still on the stack.
    sink_.onEachProgress = [&](const RecordingUploadSink::Progress&) {
        // The first report comes before any record, so the fifth follows the fourth record.
        // Testing for equality requests the cancel just once.
        if (++records == 1 + 4) {
            device_->cancelTransfer();
        }
    };
    try {
        device_->loadFirmware(firmware(kxtest::firmwareBytes(160), 0), &sink_);
        ADD_FAILURE() << "no exception";
    } catch (const ErrorWhileLoadingHexFileException& e) {
        EXPECT_EQ(e.getMessage(), kPrefix + L"Cannot upload hex file.");
    }
    const kxsim::DisplayState state = display_->state();
    EXPECT_EQ(state.iap.recordsAccepted, 4u);
    // Two restarts lead into the upload and the third follows the abort.
    EXPECT_EQ(state.iap.restarts, 3u);
    EXPECT_FALSE(state.iap.uploading);
    EXPECT_EQ(state.firmware.mode, 0);
    const kxsim::Transcript transcript = display_->transcript();
    const Bytes sent = transcript.bytes(kxsim::Direction::ToDevice);
    // The abort command 0x4F carries no data, hence length 1; the restart that follows has mode 0,
    // for normal mode.
    const Bytes abortThenRestart = {0x79, 84, 0x01, 0x4F, 0x16, 0x79, 84, 0x02, 0x99, 0x00, 0x16};
    // Comparing the tail of the traffic proves that nothing is sent after these two packets and
    // nothing between them, so a cancelled upload does not lock the flash in between.
    EXPECT_EQ(Bytes(sent.end() - static_cast<std::ptrdiff_t>(abortThenRestart.size()), sent.end()),
              abortThenRestart);
    // The restart after a cancel is not reported as a step, although the same command is sent as
    // at the end of a complete upload.
    const std::vector<UploadStep> steps = sink_.steps();
    EXPECT_TRUE(std::find(steps.begin(), steps.end(), UploadStep::SwitchingToFlashMode) ==
                steps.end());
}

// The copy of a device gets a firmware-upload strategy of its own, which reports the copy.
TEST_F(IapOnSimulator, ACopyUploadsForItself) {
    attach();
    const std::unique_ptr<KestrixDevice> copy = device_->clone();
    copy->loadFirmware(firmware(kxtest::firmwareBytes(32), 0), &sink_);
    for (KestrixDevice* sender : sink_.senders()) {
        EXPECT_EQ(sender, copy.get());
    }
    EXPECT_EQ(copy->getHidPath(), second_);
    // The new path is stored in the object that ran the upload, so the original still names the
    // path the display had before.
    EXPECT_EQ(device_->getHidPath(), first_);
}

}  // namespace
}  // namespace ZoDor
