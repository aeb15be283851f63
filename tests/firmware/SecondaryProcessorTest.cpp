// The secondary-processor update: the start packet and the reports byte for byte against a
// scripted display, the display's firmware in the simulator, and the facade's sequence of
// storing, programming and deleting the processor file.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "devicelib/core/KestrixDevice.h"
#include "devicelib/core/PortState.h"
#include "devicelib/core/error/Exceptions.h"
#include "devicelib/firmware/DiRevAzFirmwareUploadStrategy.h"
#include "devicelib/platform/Clock.h"
#include "devicelib/platform/VirtualClock.h"
#include "sim/SimulatedDisplay.h"
#include "sim/frontends/SimulatedPort.h"
#include "sim/model/RequestKind.h"
#include "tests/support/DisplayMisbehaviour.h"
#include "tests/support/FakeStrategies.h"
#include "tests/support/FirmwareFiles.h"
#include "tests/support/RecordingUploadSink.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/ScriptedPort.h"
#include "tests/support/SimulatedPortFactory.h"
#include "tests/support/SteppedVirtualClock.h"

namespace ZoDor {
namespace {

using Bytes = std::vector<std::uint8_t>;
using kxtest::RecordingProcessorSink;
using kxtest::ScriptedPort;

// Exercises the update at four levels, from raw bytes up to the whole device. The lowest drives
// the upload strategy through a scripted port whose answers are written out by hand; the next lets
// the same strategy talk to a simulated display that already holds the file. Above them the device
// facade runs first with a fake file transfer that logs its calls, then with its own strategies.
// Every fixture installs its virtual clock before it builds devices and ports, so timeouts are
// measured in virtual time. The recording sinks keep what they get, so percentages add up across
// the updates of one test.
const Bytes kAck = {0x79, 97, 0x02, 0x07, 0x7E, 0x16};
const std::wstring kPrefix = L"DiRevAzFirmwareUploadStrategy::updateSecondaryProcessor -- ";

// Byte 2 counts what lies between itself and the closing 0x16: here the kind '[', a 1 and the
// percentage, so 3. The 97 matches the code the fixture gives its device.
Bytes progress(std::uint8_t percent) { return {0x79, 97, 0x03, '[', 1, percent, 0x16}; }
// The same layout with a backslash as the kind and a result code in place of the percentage; code
// 0 ends the update well and reaches the sink as 100. The word final is special only in class
// heads and after member function declarators, so it can name a function.
Bytes final(std::uint8_t code) { return {0x79, 97, 0x03, '\\', 1, code, 0x16}; }

// Calls the strategy directly, with a device built just because the strategy needs one and a port
// passed in by hand. A test first calls answerWith, which scripts the acknowledgement and sets the
// reports aside, and then run, which plays them to the strategy.
class ProcessorUpdate : public ::testing::Test {
protected:
    ProcessorUpdate()
        : device_(KestrixDevice::assemble(0, L"/dev/hidraw3", 97, {})), strategy_(*device_) {}

    // The display accepts the start and then sends `reports`.
    void answerWith(const std::vector<Bytes>& reports) {
        // The request is ignored and every write gets the same acknowledgement, so a wrong start
        // packet would go unnoticed unless the test looks at the bytes written.
        port_.setResponder([](std::span<const std::uint8_t>) { return kAck; });
        reports_.clear();
        // The reports are joined into one stream of bytes, so the strategy has to find for itself
        // where each one begins and ends.
        for (const Bytes& r : reports) {
            reports_.insert(reports_.end(), r.begin(), r.end());
        }
    }

    void run(SecondaryProcessor processor = SecondaryProcessor::Braille,
             std::wstring_view name = L"8051.hex") {
        // Each run needs a new wrapper, because the count of clears must start at zero: with an
        // old count the second clear would not come round again and no report would arrive.
        ReportsAfterClear port(port_, reports_);
        strategy_.updateSecondaryProcessor(port, processor, name, &sink_);
    }

    // Queues the display's reports when the strategy clears the buffers after the start.
    class ReportsAfterClear final : public SerialPort {
    public:
        ReportsAfterClear(ScriptedPort& inner, const Bytes& reports)
            : inner_(inner), reports_(reports) {}
        void writeBuffer(const std::uint8_t* d, std::uint32_t n) override {
            inner_.writeBuffer(d, n);
        }
        std::uint32_t readBuffer(std::uint8_t* d, std::uint32_t n) override {
            return inner_.readBuffer(d, n);
        }
        std::uint8_t readByte() override { return inner_.readByte(); }
        void writeByte(std::uint8_t v) override { inner_.writeByte(v); }
        // The inner clear comes first so that it cannot discard what is queued right after it.
        // Reports queued any earlier would be lost to this second clear. Testing for exactly 2
        // queues them once, even if the strategy clears again later.
        void clearBuffers() override {
            inner_.clearBuffers();
            if (++clears_ == 2) {
                inner_.queue(reports_);
            }
        }
        void setBaudRate(std::uint32_t r) override { inner_.setBaudRate(r); }
        std::uint32_t getBaudRate() override { return inner_.getBaudRate(); }
        bool canSwitchBaudRate() override { return inner_.canSwitchBaudRate(); }
        PortType getPortType() override { return inner_.getPortType(); }

    private:
        // Both references are borrowed from the fixture, which outlives the wrapper made in run.
        // The reports are read at the second clear, not copied at construction.
        ScriptedPort& inner_;
        const Bytes& reports_;
        int clears_ = 0;
    };

    // The order of the members matters: the override needs the clock, and strategy_ is built from
    // *device_, so it has to be declared after it. Destruction runs in reverse, so the strategy
    // goes before its device and the override outlasts both.
    VirtualClock clock_;
    ScopedClockOverride clockOverride_{clock_};
    std::unique_ptr<KestrixDevice> device_;
    DiRevAzFirmwareUploadStrategy strategy_;
    ScriptedPort port_{ScriptedPort::Semantics::Hid};
    Bytes reports_;
    RecordingProcessorSink sink_;
};

TEST_F(ProcessorUpdate, StartPacketAndReportsReachTheSink) {
    answerWith({progress(10), progress(40), progress(90), final(0)});
    run();
    const Bytes name = kxtest::bytesOf("8051.hex");
    // The length 0x0A is 10: 0x5A, the target 0x01 and the eight characters of the name. With
    // three bytes in front and 0x16 behind, the packet has 14 bytes.
    Bytes start = {0x79, 97, 0x0A, 0x5A, 0x01};
    start.insert(start.end(), name.begin(), name.end());
    start.push_back(0x16);
    EXPECT_EQ(port_.written(), start);
    EXPECT_EQ(start.size(), 14u);
    // At this level the percentages arrive unscaled. The 100 comes from the final report with code
    // 0, not from a progress report.
    EXPECT_EQ(sink_.percents(), (std::vector<int>{10, 40, 90, 100}));
    EXPECT_EQ(sink_.fileNames().back(), L"8051.hex");
    EXPECT_EQ(sink_.senders().back(), device_.get());
    EXPECT_EQ(sink_.processors().back(), SecondaryProcessor::Braille);
}

TEST_F(ProcessorUpdate, TheUsbProcessorIsTargetTwo) {
    answerWith({final(0)});
    run(SecondaryProcessor::Usb, L"vnc2.rom");
    const Bytes written = port_.written();
    // Stops the test before written[4] could read past the end. That byte, right after 0x5A, is
    // the target.
    ASSERT_GE(written.size(), 5u);
    EXPECT_EQ(written[4], 0x02);
    EXPECT_EQ(sink_.percents(), std::vector<int>{100});
}

TEST_F(ProcessorUpdate, BytesBeforeAReportAreSkippedAndPercentsAreClamped) {
    // Neither the three leading bytes nor the lone 0x55 contains 0x79, the byte a report starts
    // with, so they are passed over. The 250 is cut to 100; the second 100 comes from the final
    // report.
    answerWith({{0x00, 0x42, 0x16}, progress(250), {0x55}, final(0)});
    run();
    EXPECT_EQ(sink_.percents(), (std::vector<int>{100, 100}));
}

TEST_F(ProcessorUpdate, ResultCodesGiveTheirExceptions) {
    const std::wstring text = kPrefix + L"Cannot finish updating secondary processor.";
    // Every code gives the same message, so the exception's type is what tells them apart.
    // Catching by reference keeps the thrown type, which the catcher then tests with dynamic_cast.
    const auto check = [&](std::uint8_t code, const auto& catcher) {
        answerWith({progress(20), final(code)});
        try {
            run();
            ADD_FAILURE() << "no exception for " << int{code};
        } catch (const FirmwareUpdateException& e) {
            catcher(e);
            EXPECT_EQ(e.getMessage(), text);
        }
    };
    check(1, [](const KxException& e) {
        EXPECT_NE(dynamic_cast<const HexFilesAreEmptyException*>(&e), nullptr);
    });
    check(2, [](const KxException& e) {
        EXPECT_NE(dynamic_cast<const NoHexFileFoundException*>(&e), nullptr);
    });
    check(3, [](const KxException& e) {
        EXPECT_NE(dynamic_cast<const CannotSwitchToEpromException*>(&e), nullptr);
    });
    // Codes 1, 2 and 3 have exception types of their own; 7 ends in the type that an unknown
    // report or a timeout gives as well.
    check(7, [](const KxException& e) {
        EXPECT_NE(dynamic_cast<const ErrorWhileLoadingHexFileException*>(&e), nullptr);
    });
}

TEST_F(ProcessorUpdate, AnUnknownOrShortReportEndsTheUpdate) {
    // The first report is complete but of kind ']', neither progress nor final. The second
    // announces three more bytes and then stops, so there is no kind to read.
    for (const Bytes& report : {Bytes{0x79, 97, 0x03, ']', 1, 0, 0x16}, Bytes{0x79, 97, 0x03}}) {
        answerWith({report});
        try {
            run();
            ADD_FAILURE() << "no exception";
        } catch (const ErrorWhileLoadingHexFileException& e) {
            EXPECT_EQ(e.getMessage(), kPrefix + L"unknown response from device");
        }
    }
}

TEST_F(ProcessorUpdate, AStartThatIsNotAcceptedFails) {
    // The answer differs from kAck in one byte, 0x15 in place of 0x7E. No report is due after it,
    // so the port is used without the wrapper.
    port_.setResponder(
        [](std::span<const std::uint8_t>) { return Bytes{0x79, 97, 0x02, 0x07, 0x15, 0x16}; });
    try {
        strategy_.updateSecondaryProcessor(port_, SecondaryProcessor::Braille, L"8051.hex",
                                           nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const NoDeviceFoundException& e) {
        EXPECT_EQ(e.getMessage(), kPrefix + L"Cannot start secondary firmware upload.");
    }
}

// The length byte also counts 0x5A and the target: 253 characters give 255, the most one byte can
// hold, while 254 would need 256. The name has to be rejected before anything is written, or the
// display would be left with part of a packet.
TEST_F(ProcessorUpdate, AFileNameOfMoreThan253CharactersIsNotSent) {
    EXPECT_THROW(strategy_.updateSecondaryProcessor(port_, SecondaryProcessor::Usb,
                                                    std::wstring(254, L'a'), nullptr),
                 IllegalTargetFileNameException);
    EXPECT_TRUE(port_.written().empty());
}

// Three passes in a row without a report end the wait: 15 s for the braille processor,
// 75 s for the USB processor; reads that fail at once do not make it spin.
TEST_F(ProcessorUpdate, TheWaitForAReportIsBounded) {
    for (SecondaryProcessor processor : {SecondaryProcessor::Braille, SecondaryProcessor::Usb}) {
        // One report gets through and then the port stays empty, so the time measured is the wait
        // for a second report.
        answerWith({progress(30)});
        const std::uint64_t start = clock_.elapsed();
        try {
            run(processor);
            ADD_FAILURE() << "no exception";
        } catch (const ErrorWhileLoadingHexFileException& e) {
            EXPECT_EQ(e.getMessage(), kPrefix + L"Cannot finish updating secondary processor.");
        }
        // The clock counts milliseconds. Three passes must elapse in full, and the margin of 100
        // leaves no room for a fourth, which would add at least 5000.
        const std::uint64_t pass = processor == SecondaryProcessor::Braille ? 5000 : 25000;
        const std::uint64_t waited = clock_.elapsed() - start;
        EXPECT_GE(waited, 3 * pass);
        EXPECT_LT(waited, 3 * pass + 100);
    }
    // One 30 for each processor and no 100: an update that is given up does not report completion
    // to the sink.
    EXPECT_EQ(sink_.percents(), (std::vector<int>{30, 30}));
}

// However many progress reports come, a display that reports each percent is followed to its
// final report.
TEST_F(ProcessorUpdate, ADisplayThatReportsEveryPercentIsFollowedToTheEnd) {
    std::vector<Bytes> reports;
    std::vector<int> expected;
    // Each of the 101 percentages is sent twice, so 202 progress reports come before the final
    // one. An update limited to 100 reports would fail here; the limit is one of time, and the
    // reports are all queued at once.
    for (int percent = 0; percent <= 100; ++percent) {
        reports.push_back(progress(static_cast<std::uint8_t>(percent)));
        reports.push_back(progress(static_cast<std::uint8_t>(percent)));
        expected.insert(expected.end(), {percent, percent});
    }
    reports.push_back(final(0));
    // The final report adds its own 100, so the expected list ends in three of them.
    expected.push_back(100);
    answerWith(reports);
    run();
    EXPECT_EQ(sink_.percents(), expected);
}

// A display that goes on reporting progress, one report a second, and never finishes is given
// up after 100 passes' time: 500 s for the braille processor, 2500 s for the USB processor.
TEST_F(ProcessorUpdate, ADisplayThatNeverFinishesIsGivenUpAfterAHundredPassesTime) {
    for (SecondaryProcessor processor : {SecondaryProcessor::Braille, SecondaryProcessor::Usb}) {
        // Nothing is queued in advance; the hook supplies the reports. Whenever the port runs dry,
        // a second passes and another progress report arrives. The limit on passes without a
        // report is therefore not reached, and the limit on the whole update has to end it.
        answerWith({});
        port_.setExhaustedHook([this] {
            clock_.advance(1000);
            port_.queue(progress(50));
        });
        const std::uint64_t start = clock_.elapsed();
        try {
            run(processor);
            ADD_FAILURE() << "no exception";
        } catch (const ErrorWhileLoadingHexFileException& e) {
            EXPECT_EQ(e.getMessage(), kPrefix + L"Cannot finish updating secondary processor.");
        }
        // In milliseconds, 100 * 5000 = 500000 and 100 * 25000 = 2500000. The hook moves the clock
        // in steps of 1000, so the limit may be noticed up to one step late, which the upper bound
        // allows for.
        const std::uint64_t whole =
            100 * (processor == SecondaryProcessor::Braille ? 5000u : 25000u);
        const std::uint64_t waited = clock_.elapsed() - start;
        EXPECT_GE(waited, whole);
        EXPECT_LE(waited, whole + 1000);
    }
}

TEST_F(ProcessorUpdate, ReportsGoToTheDebugChannel) {
    kxtest::ScopedEnvironmentVariable debug("KESTRIX_DEBUG", "1");
    answerWith({progress(10), final(0)});
    ::testing::internal::CaptureStderr();
    run();
    // The match is exact: the space before each line break belongs to the output, and the last
    // line shows the raw result code 0, not the 100 that the sink gets.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "updating progress: 10 \nfinish updating progress with code: 0 \n");
}

// The display's own firmware programs the processor from the file stored on it.
class ProcessorOnSimulator : public ::testing::Test {
protected:
    void connect(kxsim::DisplayConfig config, kxsim::PortSemantics semantics) {
        // The port refers to *display_, so it has to go before the display is replaced. The parts
        // are then rebuilt in order of dependence, with the device taking its code from the
        // display's configuration. A second call thus drops the files and faults of the earlier
        // display.
        port_.reset();
        display_ = std::make_unique<kxsim::SimulatedDisplay>(config);
        port_ = std::make_unique<kxsim::SimulatedPort>(*display_, semantics);
        device_ = KestrixDevice::assemble(0, L"/dev/hidraw3", config.deviceType, {});
        strategy_ = std::make_unique<DiRevAzFirmwareUploadStrategy>(*device_);
    }
    // Puts the file straight into the display's state. No file transfer takes part, so a failure
    // in these tests points at the programming step.
    void store(const std::string& name, const Bytes& content) {
        display_->updateState([&](kxsim::DisplayState& s) { s.files.put(name, content); });
    }

    VirtualClock clock_;
    ScopedClockOverride clockOverride_{clock_};
    std::unique_ptr<kxsim::SimulatedDisplay> display_;
    std::unique_ptr<kxsim::SimulatedPort> port_;
    std::unique_ptr<KestrixDevice> device_;
    std::unique_ptr<DiRevAzFirmwareUploadStrategy> strategy_;
    RecordingProcessorSink sink_;
};

TEST_F(ProcessorOnSimulator, BothProcessorsAreProgrammedFromTheirFiles) {
    for (kxsim::PortSemantics semantics : {kxsim::PortSemantics::Hid, kxsim::PortSemantics::Com}) {
        // A new display for each kind of port, so the second pass cannot succeed on firmware left
        // over from the first.
        connect(kxsim::DisplayConfig::forModel(129), semantics);
        const Bytes braille = kxtest::firmwareBytes(500, 1);
        const Bytes usb = kxtest::firmwareBytes(900, 2);
        store("8051.hex", braille);
        store("vnc2.rom", usb);
        strategy_->executeBrailleFirmwareUpdate(*port_, L"8051.hex", &sink_);
        strategy_->executeUsbFirmwareUpdate(*port_, L"vnc2.rom", &sink_);
        const kxsim::DisplayState state = display_->state();
        EXPECT_EQ(state.processors[0].firmware, braille);
        EXPECT_EQ(state.processors[1].firmware, usb);
    }
    // Two kinds of port, two processors and four reports each make 16 entries, because the sink is
    // not emptied between passes.
    EXPECT_EQ(sink_.percents(), (std::vector<int>{10, 40, 90, 100, 10, 40, 90, 100, 10, 40, 90, 100,
                                                  10, 40, 90, 100}));
}

TEST_F(ProcessorOnSimulator, FaultsOfTheDisplayEndTheUpdate) {
    struct Case {
        const char* what;
        bool storeFile;
        kxsim::Misbehaviour misbehaviour;
        std::wstring message;
    };
    kxsim::Misbehaviour corrupt;
    // Without onlyFor the damage could also hit the acknowledgement of the start, and the case
    // would then fail earlier and with another message.
    corrupt.corruptIndex = 3;  // the report's kind
    corrupt.onlyFor = {std::string(kxsim::request::kProcessorReport)};
    kxsim::Misbehaviour gone;
    gone.dropOffAfterRequests = 2;  // the start and one report
    const std::wstring unfinished = kPrefix + L"Cannot finish updating secondary processor.";
    // A missing file, silence and a display that drops off all end in the same text; the other two
    // cases have messages of their own.
    const Case cases[] = {
        {"no file", false, {}, unfinished},
        {"silence", true, kxtest::silentFor(kxsim::request::kProcessorReport), unfinished},
        {"corrupt report", true, corrupt, kPrefix + L"unknown response from device"},
        {"dropping off", true, gone, unfinished},
        {"start refused", true,
         kxtest::answerInstead(kxsim::request::kProcessorStart, {0x79, 84, 0x02, 0x07, 0x15, 0x16}),
         kPrefix + L"Cannot start secondary firmware upload."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kxsim::DisplayConfig config;
        // The fault is part of the configuration, so it is in force from the display's first
        // request and ends with that display.
        config.misbehaviour = c.misbehaviour;
        connect(config, kxsim::PortSemantics::Hid);
        if (c.storeFile) {
            store("8051.hex", {1, 2, 3});
        }
        try {
            strategy_->executeBrailleFirmwareUpdate(*port_, L"8051.hex", nullptr);
            ADD_FAILURE() << "no exception";
        } catch (const FirmwareUpdateException& e) {
            EXPECT_EQ(e.getMessage(), c.message);
        }
    }
}

// The facade stores the file on the display, lets the display program the processor and
// deletes the file again; the file transfer is a fake that stores into the simulator.
class ProcessorThroughTheFacade : public ::testing::Test {
protected:
    ProcessorThroughTheFacade() {
        display_ = std::make_unique<kxsim::SimulatedDisplay>(kxsim::DisplayConfig::forModel(84));
        const std::wstring path = ports_.attachHid(*display_, "vivanta");
        // The fake transfer moves no bytes itself, so this hook puts the file where the display's
        // firmware will look for it. It reads storedName_ and content_ when it is called, not when
        // it is installed.
        fakes_.setup->hooks["fileTransfer.receiveFile"] = [this] {
            display_->updateState(
                [this](kxsim::DisplayState& s) { s.files.put(storedName_, content_); });
        };
        ZoDor::StrategySet set = fakes_.all();
        // With this slot empty, the clone below programs through a real upload strategy while the
        // file transfer stays a fake that logs.
        set.firmwareUpload.reset();
        // A copy of an assembled device gets the firmware-upload strategy its code selects.
        device_ = KestrixDevice::assemble(0, path, 84, std::move(set))->clone();
        // Drops whatever was logged during the setup, so that the tests can compare the whole log
        // with the calls they cause.
        fakes_.setup->log->clear();
    }

    kxtest::SteppedVirtualClock clock_;
    ScopedClockOverride clockOverride_{clock_};
    kxtest::SimulatedPortFactory ports_{clock_};
    ScopedPortFactoryOverride portsOverride_{ports_};
    std::unique_ptr<kxsim::SimulatedDisplay> display_;
    kxtest::FakeStrategies fakes_;
    std::unique_ptr<KestrixDevice> device_;
    // Each test sets this before it loads, to the name the facade gives the transfer; under
    // another name the display would not find the file.
    std::string storedName_;
    Bytes content_ = kxtest::firmwareBytes(700, 9);
    RecordingProcessorSink sink_;
};

// In the processor phase the facade maps a percentage p to 50 + p / 2: 10 becomes 55, 40 becomes
// 70, 90 becomes 95 and 100 stays 100. The fake transfer reports nothing, so the values up to 50
// are absent.
TEST_F(ProcessorThroughTheFacade, StoresProgramsAndDeletes) {
    storedName_ = "8051.hex";
    device_->loadBrailleFirmware(L"/fw/8051.hex", &sink_);
    EXPECT_EQ(display_->state().processors[0].firmware, content_);
    // The order of the entries counts: the delete may come only after the store. The firmware
    // compared above is content_, which the hook supplied, not data read from /fw.
    EXPECT_EQ(fakes_.setup->log->entries(),
              (std::vector<std::string>{"fileTransfer.receiveFile(/fw/8051.hex,8051.hex,0,1,sink)",
                                        "fileTransfer.deleteFile(8051.hex)"}));
    // The processor phase fills 50 to 100 percent.
    EXPECT_EQ(sink_.percents(), (std::vector<int>{55, 70, 95, 100}));
    EXPECT_EQ(device_->getPortState(), PortState::Idle);
}

TEST_F(ProcessorThroughTheFacade, AFailedUpdateStillDeletesTheFile) {
    storedName_ = "vnc2.rom";
    display_->updateState([](kxsim::DisplayState& s) { s.processorUpdate.resultCode = 3; });
    // The exception reaches the caller with the type that the strategy gives result code 3; the
    // delete in between must not replace it.
    EXPECT_THROW(device_->loadUsbFirmware(L"/fw/vnc2.rom", &sink_), CannotSwitchToEpromException);
    EXPECT_EQ(fakes_.setup->log->entries(),
              (std::vector<std::string>{"fileTransfer.receiveFile(/fw/vnc2.rom,vnc2.rom,0,1,sink)",
                                        "fileTransfer.deleteFile(vnc2.rom)"}));
    EXPECT_TRUE(display_->state().processors[1].firmware.empty());
    EXPECT_EQ(device_->getTransactionDepth(), 0);
}

// The whole sequence with the device's own strategies against the simulated display: the
// file goes to the display through its file transfer, the display's firmware programs the
// processor from it, and the file is deleted again.
class ProcessorEndToEnd : public ::testing::Test {
protected:
    // The display is built in the initializer list because the port factory needs it when the body
    // attaches it; the device then opens the path that attachHid returns.
    ProcessorEndToEnd() : display_(kxsim::DisplayConfig::forModel(84)) {
        device_ = std::make_unique<KestrixDevice>(ports_.attachHid(display_, "vivanta"));
    }

    std::wstring localFile(const std::string& name, const Bytes& content) {
        return folder_.write(name, std::string(content.begin(), content.end()));
    }
    bool storedOnTheDisplay(const std::string& name) const {
        // The state returned here lives until the end of the full expression, so the pointer from
        // find is compared while it is still valid. It must not be kept for later use.
        return display_.state().files.find(name) != nullptr;
    }

    kxtest::SteppedVirtualClock clock_;
    ScopedClockOverride clockOverride_{clock_};
    kxtest::SimulatedPortFactory ports_{clock_};
    ScopedPortFactoryOverride portsOverride_{ports_};
    kxsim::SimulatedDisplay display_;
    std::unique_ptr<KestrixDevice> device_;
    kxtest::FirmwareFolder folder_;
    RecordingProcessorSink sink_;
};

TEST_F(ProcessorEndToEnd, BothProcessorsAreProgrammedFromTheFileSentAndTheFileIsDeleted) {
    ASSERT_TRUE(device_->isServiceSupported(29));
    ASSERT_TRUE(device_->isServiceSupported(30));
    const Bytes braille = kxtest::firmwareBytes(3000, 5);
    const Bytes usb = kxtest::firmwareBytes(5000, 6);

    device_->loadBrailleFirmware(localFile("braille-fw.hex", braille), &sink_);
    // This load gets no sink, so everything in sink_ comes from the braille update; the loop at
    // the end relies on that.
    device_->loadUsbFirmware(localFile("usb-fw.rom", usb), nullptr);

    const kxsim::DisplayState state = display_.state();
    EXPECT_EQ(state.processors[0].firmware, braille);
    EXPECT_EQ(state.processors[1].firmware, usb);
    EXPECT_FALSE(storedOnTheDisplay("8051.hex"));
    EXPECT_FALSE(storedOnTheDisplay("vnc2.rom"));
    EXPECT_EQ(device_->getPortState(), PortState::Idle);
    // The transfer fills 0 to 50 percent, the processor's reports 50 to 100.
    const std::vector<int> percents = sink_.percents();
    // Guards the iterator arithmetic below, which reaches back five entries from the end.
    ASSERT_GE(percents.size(), 5u);
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(percents.front(), 0);
    EXPECT_EQ(std::vector<int>(percents.end() - 4, percents.end()),
              (std::vector<int>{55, 70, 95, 100}));
    // The entry just before the processor's four is the end of the transfer, so the two phases
    // meet at 50 without a gap.
    EXPECT_EQ(*(percents.end() - 5), 50);
    for (SecondaryProcessor processor : sink_.processors()) {
        EXPECT_EQ(processor, SecondaryProcessor::Braille);
    }
}

TEST_F(ProcessorEndToEnd, AFailedProcessorUpdateLeavesNoFileOnTheDisplay) {
    // Only the result of the programming is set to fail. The transfer itself works, so there is a
    // stored file that the facade has to remove.
    display_.updateState([](kxsim::DisplayState& s) { s.processorUpdate.resultCode = 3; });
    EXPECT_THROW(
        device_->loadUsbFirmware(localFile("usb-fw.rom", kxtest::firmwareBytes(900)), &sink_),
        CannotSwitchToEpromException);
    EXPECT_FALSE(storedOnTheDisplay("vnc2.rom"));
    EXPECT_TRUE(display_.state().processors[1].firmware.empty());
    EXPECT_EQ(device_->getPortState(), PortState::Idle);
    // A depth of 0 shows that the transaction opened for the update was also closed on the way out
    // through the exception.
    EXPECT_EQ(device_->getTransactionDepth(), 0);
}

}  // namespace
}  // namespace ZoDor
