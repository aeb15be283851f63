// The 2005 generation (deleting and renaming) and the 20010 generation (transfers at 115200
// baud over a port that can switch its speed).

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "devicelib/core/error/Exceptions.h"
#include "devicelib/transfer/BrailleSystemVersion20010FileTransferStrategy.h"
#include "devicelib/transfer/BrailleSystemVersion2005FileTransferStrategy.h"
#include "sim/model/DisplayConfig.h"
#include "sim/model/RequestKind.h"
#include "tests/support/ScriptedPort.h"
#include "tests/transfer/TransferFixture.h"

namespace ZoDor {
namespace {

using kxtest::Bytes;
using kxtest::contentOf;
using kxtest::Link;
using kxtest::ScriptedPort;
using kxtest::thrownMessage;
using Strategy2005 = BrailleSystemVersion2005FileTransferStrategy;
using Strategy20010 = BrailleSystemVersion20010FileTransferStrategy;

// Exception messages open with the class and method that raised them, so the tests compare the
// whole text, prefix included. Renaming either method in the library's text breaks these
// comparisons.
const std::wstring kDelete = L"BrailleSystemVersion2005FileTransferStrategy::deleteFile -- ";
const std::wstring kRename = L"BrailleSystemVersion2005FileTransferStrategy::renameFile -- ";

class Generation2005 : public kxtest::TransferTest {
protected:
    // Tests against the simulated display call this first; those that use a ScriptedPort skip it.
    // It stores both files again on each call, so a loop that reconnects per case starts with
    // A.KSF at 10 bytes and B.KSF at 20.
    void connectModel(std::uint16_t version, Link link = Link::Com) {
        kxsim::DisplayConfig config = kxsim::DisplayConfig::forModel(116);
        config.protocolVersion = version;
        connect(config, link);
        display_->updateState([](kxsim::DisplayState& s) {
            s.files.put("A.KSF", contentOf(10));
            s.files.put("B.KSF", contentOf(20));
        });
    }
    Strategy2005 strategy_;
};

TEST_F(Generation2005, DeleteIsByteExact) {
    connectModel(1);
    // The recorder sits in front of the port and keeps one entry per write, so the comparison
    // below fixes where each write begins and ends as well as the byte order.
    kxtest::WriteRecorder port(*port_);
    strategy_.deleteFile(port, L"A.KSF");
    // The command, the frame head with the name, SYNC.
    EXPECT_EQ(port.writes,
              (std::vector<Bytes>{{0x23}, {0x06, 0x00, 'A', '.', 'K', 'S', 'F', 0x23}, {0x16}}));
    EXPECT_EQ(state().files.file("A.KSF"), nullptr);
    EXPECT_NE(state().files.file("B.KSF"), nullptr);
}

// "NONE" is not among the files stored by connectModel. The display refuses with a code, and the
// error table turns 24 into this exception class and text; deleteFile adds its own prefix.
TEST_F(Generation2005, DeleteOfAMissingFileIsCode24) {
    connectModel(1);
    EXPECT_EQ(thrownMessage<FileNotFoundOnDeviceException>(
                  [&] { strategy_.deleteFile(*port_, L"NONE"); }),
              kDelete + L"File not found on device.");
}

TEST_F(Generation2005, AnEmptyNameIsSentAsItIs) {
    ScriptedPort port;
    // Two confirmations are queued in advance: 0x06 0x23 for the command and 0x06 0x16 for the
    // frame closed by SYNC. The name has no answer of its own.
    port.queue({0x06, 0x23, 0x06, 0x16});
    strategy_.deleteFile(port, L"");
    // An empty name still makes a complete frame. The length is 0 + 1 = 1, for the closing command
    // byte alone, and no local check stops the request.
    EXPECT_EQ(port.written(), (Bytes{0x23, 0x01, 0x00, 0x23, 0x16}));
}

TEST_F(Generation2005, RenameSendsBothNames) {
    connectModel(1);
    strategy_.renameFile(*port_, L"A.KSF", L"C.KSF");
    // A rename is two complete exchanges, old name first, and the command 0x22 opens and closes
    // both. Both names have 5 characters, hence the length 6 twice.
    EXPECT_EQ(port_->written(), (Bytes{0x22, 0x06, 0x00, 'A', '.', 'K', 'S', 'F', 0x22, 0x16,
                                       0x22, 0x06, 0x00, 'C', '.', 'K', 'S', 'F', 0x22, 0x16}));
    EXPECT_EQ(state().files.file("A.KSF"), nullptr);
    // The renamed file must still hold the 10 bytes stored as A.KSF, which shows that the name
    // moved and the content stayed.
    EXPECT_EQ(state().files.file("C.KSF")->content, contentOf(10));
}

TEST_F(Generation2005, RenameRefusals) {
    struct Case {
        const char* what;
        std::wstring from;
        std::wstring to;
        std::wstring message;
    };
    const Case cases[] = {
        {"a missing file", L"NONE", L"C", kRename + L"File not found on device."},
        {"onto an existing name", L"A.KSF", L"B.KSF", kRename + L"File already exists on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reconnecting puts both files back, so no case depends on what the one before it left on
        // the display.
        connectModel(1);
        try {
            strategy_.renameFile(*port_, c.from, c.to);
            // ADD_FAILURE records the failure without throwing, so the handler below does not
            // catch it and the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const KxException& e) {
            // The two refusals may differ in class, so the base class is caught and the message
            // tells them apart.
            EXPECT_EQ(e.getMessage(), c.message);
        }
        // B.KSF is the target of the second case. It must survive there, because a rename onto an
        // existing name may not replace the file.
        EXPECT_NE(state().files.file("B.KSF"), nullptr);
    }
}

TEST_F(Generation2005, NamesBeyondTheBufferAreRefusedBeforeAnyTraffic) {
    connectModel(1);
    // The old name is valid and is the first to be sent. An empty transcript therefore proves that
    // the new name's length is checked before the first request, so the display is never left with
    // half a rename.
    EXPECT_EQ(thrownMessage<IllegalTargetFileNameException>(
                  [&] { strategy_.renameFile(*port_, L"A.KSF", std::wstring(10001, L'x')); }),
              kRename + L"TargetFilename too long.");
    EXPECT_TRUE(port_->written().empty());
}

TEST_F(Generation2005, TheFolderListIsNotSupportedUnderItsOwnName) {
    connectModel(1);
    DeviceFileList list;
    EXPECT_EQ(thrownMessage<WrongProtocolVersionException>(
                  [&] { strategy_.sendFolderList(*port_, list); }),
              L"BrailleSystemVersion2005FileTransferStrategy::sendFolderList -- Service isn't "
              L"supported for currently selected device.");
    // makeDirectory is refused under the prefix of the 2000 strategy, although it is called on a
    // 2005 object, while sendFolderList above reports the 2005 name. The two expected texts must
    // not be made alike.
    EXPECT_EQ(thrownMessage<WrongProtocolVersionException>(
                  [&] { strategy_.makeDirectory(*port_, L"D"); }),
              L"BrailleSystemVersion2000FileTransferStrategy::makeDirectory -- Service isn't "
              L"supported for currently selected device.");
}

TEST_F(Generation2005, ADisplayOfTheFirstGenerationDoesNotAnswerDelete) {
    connectModel(0);  // the 2000 generation
    // The display stays silent on the command, and over the COM link silence surfaces as a read
    // error. No protocol error is raised, and the file stays.
    EXPECT_THROW(strategy_.deleteFile(*port_, L"A.KSF"), CannotReadFromPortException);
    EXPECT_NE(state().files.file("A.KSF"), nullptr);
}

// A scripted display that confirms the speed request with `answer` and the probe as `probe`.
ScriptedPort::Responder speedDevice(Bytes answer, Bytes probe) {
    // Both byte strings are captured by value, because the responder is called long after the
    // arguments of speedDevice are gone.
    return [answer, probe](std::span<const std::uint8_t> written) -> Bytes {
        if (written.size() == 6 && written[0] == 0x79) {
            return answer;
        }
        if (written.size() == 1 && written[0] == 0xFF) {
            return probe;
        }
        // An empty result means that the display stays silent. Passing an empty probe gives the
        // same silence after a confirmed speed request.
        return {};
    };
}

class SpeedSwitch : public kxtest::TransferTest {
protected:
    Strategy20010 strategy_;
};

TEST_F(SpeedSwitch, ConfirmedAndProbed) {
    ScriptedPort port;  // a scripted port that can switch
    // Byte 1 of the answer repeats the device type 0x05 from the request, and 0xFE 0x05 answers
    // the probe 0xFF with that type again. Both must match for the new speed to be kept.
    port.setResponder(speedDevice({0x79, 0x05, 0x02, 0x07, 0x7E, 0x16}, {0xFE, 0x05}));
    strategy_.switchBaudRate(port, 115200, 0x05);
    // The fifth byte is the speed code, 0x11 for 115200. The probe 0xFF follows at the end, once
    // the request is confirmed.
    EXPECT_EQ(port.written(), (Bytes{0x79, 0x05, 0x02, 0x0D, 0x11, 0x16, 0xFF}));
    EXPECT_EQ(port.getBaudRate(), 115200U);
    EXPECT_EQ(port.clears(), 1);
    EXPECT_EQ(clock_.sleptMilliseconds(), 100U);
}

TEST_F(SpeedSwitch, SpeedCodes) {
    // The codes read like the first two digits of the rate: 19200 gives 0x19, 57600 gives 0x57 and
    // 115200 gives 0x11. A rate without a code, such as 38400, gives 0.
    EXPECT_EQ(Strategy20010::speedCode(19200), 0x19);
    EXPECT_EQ(Strategy20010::speedCode(57600), 0x57);
    EXPECT_EQ(Strategy20010::speedCode(115200), 0x11);
    EXPECT_EQ(Strategy20010::speedCode(38400), 0);
}

TEST_F(SpeedSwitch, AnswersAndProbes) {
    struct Case {
        const char* what;
        Bytes answer;
        Bytes probe;
        std::uint32_t rateAfter;
        std::uint64_t slept;
    };
    // The last two columns show how far the switch got. A refused answer leaves 19200 with no
    // sleep; a good probe gives 115200 after 100 ms; a failed probe adds a pause of 2000 ms to
    // those 100, hence 2100, and ends at 19200.
    const Case cases[] = {
        {"byte 2 is not examined", {0x79, 0x05, 0x99, 0x07, 0x7E, 0x16}, {0xFE, 0x05}, 115200, 100},
        {"a wrong byte 3 stops the switch", {0x79, 0x05, 0x02, 0x08, 0x7E, 0x16}, {}, 19200, 0},
        {"another device type", {0x79, 0x54, 0x02, 0x07, 0x7E, 0x16}, {}, 19200, 0},
        {"an answer cut short", {0x79, 0x05, 0x02, 0x07, 0x7E}, {}, 19200, 0},
        {"no probe answer: back to 19200 after a pause",
         {0x79, 0x05, 0x02, 0x07, 0x7E, 0x16},
         {},
         19200,
         2100},
        {"a wrong probe answer", {0x79, 0x05, 0x02, 0x07, 0x7E, 0x16}, {0xFE, 0x06}, 19200, 2100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With COM semantics, reading past the queued bytes raises an exception. The rows with a
        // short answer or no probe thus also show that switchBaudRate keeps read errors to itself
        // and returns normally.
        ScriptedPort port(ScriptedPort::Semantics::Com);
        port.setResponder(speedDevice(c.answer, c.probe));
        // The fixture's clock runs on through the cases, so the sleep of one case is the
        // difference from this reading.
        const std::uint64_t before = clock_.sleptMilliseconds();
        strategy_.switchBaudRate(port, 115200, 0x05);
        EXPECT_EQ(port.getBaudRate(), c.rateAfter);
        EXPECT_EQ(clock_.sleptMilliseconds() - before, c.slept);
    }
}

TEST_F(SpeedSwitch, NoTrafficWhereNothingCanSwitch) {
    kxsim::DisplayConfig config = kxsim::DisplayConfig::forModel(116);
    config.protocolVersion = 2;
    connect(config, Link::Com);  // a serial COM port never switches
    // Here 115200 is a rate that has a speed code, so the kind of port is the reason that nothing
    // is sent.
    strategy_.switchBaudRate(*port_, 115200, 116);
    EXPECT_TRUE(port_->written().empty());
    ScriptedPort port;
    // This port could switch, as the test above shows, but these rates are outside the three for
    // which SpeedCodes expects a code. No request may go out for them.
    for (int rate : {0, 9600, 38400, 230400}) {
        strategy_.switchBaudRate(port, rate, 116);
    }
    EXPECT_TRUE(port.written().empty());
}

// A port whose rate cannot be set to 115200.
class RefusingPort final : public SerialPort {
public:
    // Keeps a reference and does not own the port, so the wrapped port must outlive this object.
    explicit RefusingPort(SerialPort& port) : port_(port) {}
    void writeBuffer(const std::uint8_t* d, std::uint32_t n) override { port_.writeBuffer(d, n); }
    std::uint32_t readBuffer(std::uint8_t* d, std::uint32_t n) override {
        return port_.readBuffer(d, n);
    }
    std::uint8_t readByte() override { return port_.readByte(); }
    void writeByte(std::uint8_t v) override { port_.writeByte(v); }
    void clearBuffers() override { port_.clearBuffers(); }
    void setBaudRate(std::uint32_t rate) override {
        if (rate == 115200) {
            // The exception is raised before the wrapped port is touched, so that port keeps its
            // old rate. Other rates pass through, which lets the strategy go back to 19200.
            raise<ErrorOnInitializationException>({L"RefusingPort -- ", L"rate"});
        }
        port_.setBaudRate(rate);
    }
    std::uint32_t getBaudRate() override { return port_.getBaudRate(); }
    // The wrapped port's ability is reported unchanged. If this returned false, the strategy would
    // not ask the display to switch and the refusal could not be tested.
    bool canSwitchBaudRate() override { return port_.canSwitchBaudRate(); }
    PortType getPortType() override { return port_.getPortType(); }

private:
    SerialPort& port_;
};

class Generation20010 : public kxtest::TransferTest {
protected:
    void connectModel(Link link) {
        kxsim::DisplayConfig config = kxsim::DisplayConfig::forModel(116);
        config.protocolVersion = 2;
        connect(config, link);
    }
    Strategy20010 strategy_;
};

TEST_F(Generation20010, TransfersRunAt115200OverABridgeAndEndAt19200) {
    connectModel(Link::HidBridge);
    const Bytes file = contentOf(2000);
    // The names take the display's side: receiveFile uploads from the PC to the display, and
    // sendFile downloads from it.
    strategy_.receiveFile(*port_, *device_, writeLocal("in", file), L"F", 0, 1, nullptr);
    EXPECT_EQ(state().files.file("F")->content, file);
    strategy_.sendFile(*port_, *device_, L"F", localPath("out"), 2000, nullptr);
    EXPECT_EQ(readLocal("out"), file);
    EXPECT_EQ(port_->getBaudRate(), 19200U);
    // The port's rate is the PC's end of the line and line.rate the display's. Both must be back
    // at 19200, or the two could not understand each other afterwards.
    EXPECT_EQ(state().line.rate, 19200U);
    EXPECT_EQ(state().line.switches, 4U);  // up and down, twice
    const Bytes written = port_->written();
    const Bytes up = {0x79, 116, 0x02, 0x0D, 0x11, 0x16};
    const Bytes down = {0x79, 116, 0x02, 0x0D, 0x19, 0x16, 0xFF};  // and the probe
    EXPECT_TRUE(std::equal(up.begin(), up.end(), written.begin()));
    // Comparing through reverse iterators matches the tail of the traffic, so the request for
    // 19200 and its probe must be the very last bytes sent.
    EXPECT_TRUE(std::equal(down.rbegin(), down.rend(), written.rbegin()));
}

TEST_F(Generation20010, AFailingTransferStillSwitchesBack) {
    connectModel(Link::HidBridge);
    display_->updateState([](kxsim::DisplayState& s) {
        // The last value, 14, is the error code sent with the NAK; the error table maps it to
        // ErrorOnDeviceException, which is expected below.
        s.fileFault = kxsim::FileTransferFault{kxsim::FileTransferFault::Kind::Nak, 3, 14};
    });
    EXPECT_THROW(strategy_.receiveFile(*port_, *device_, writeLocal("in", contentOf(1000)), L"F", 0,
                                       1, nullptr),
                 ErrorOnDeviceException);
    const Bytes written = port_->written();
    const Bytes down = {0x79, 116, 0x02, 0x0D, 0x19, 0x16, 0xFF};
    // The error reaches the caller, yet the traffic still ends with the request for 19200. The
    // switch back has to run on the failure path too.
    EXPECT_TRUE(std::equal(down.rbegin(), down.rend(), written.rbegin()));
    EXPECT_EQ(port_->getBaudRate(), 19200U);
    EXPECT_EQ(state().line.rate, 19200U);
}

TEST_F(Generation20010, ADisplayLeftBehindFindsItsWayBack) {
    connectModel(Link::HidBridge);
    RefusingPort port(*port_);
    const Bytes file = contentOf(300);
    strategy_.receiveFile(port, *device_, writeLocal("in", file), L"F", 0, 1, nullptr);
    // The display switched, the port could not follow: after the pause both are at 19200.
    EXPECT_EQ(state().files.file("F")->content, file);
    EXPECT_EQ(port.getBaudRate(), 19200U);
    // A lower bound is enough here: the 2000 ms pause must have happened, and other short sleeps
    // may add to it.
    EXPECT_GE(clock_.sleptMilliseconds(), 2000U);
}

TEST_F(Generation20010, OverAComPortNothingSwitches) {
    connectModel(Link::Com);
    strategy_.receiveFile(*port_, *device_, writeLocal("in", contentOf(100)), L"F", 0, 1, nullptr);
    const Bytes written = port_->written();
    EXPECT_EQ(written.front(), 0x25);  // the upload itself, no speed request
    EXPECT_EQ(state().line.switches, 0U);
}

TEST(GenerationServices, CodeSets) {
    const auto codes = [](const FileTransferStrategy& s) {
        std::vector<int> yes;
        // Scanning 0 to 63 also catches a service that appears without being listed below, which
        // checking the known codes alone would miss.
        for (int code = 0; code < 64; ++code) {
            if (s.isServiceSupported(code)) {
                yes.push_back(code);
            }
        }
        return yes;
    };
    EXPECT_EQ(codes(Strategy2005()), (std::vector<int>{4, 5, 6, 7, 8, 9, 10, 15}));
    EXPECT_EQ(codes(Strategy20010()), (std::vector<int>{4, 5, 6, 7, 8, 9, 10, 15, 18, 20}));
    // clone must return the derived class, not a base object. The temporary it returns lives to
    // the end of this full expression, so the raw pointer is still valid in the comparison.
    EXPECT_NE(dynamic_cast<Strategy20010*>(Strategy20010().clone().get()), nullptr);
}

}  // namespace
}  // namespace ZoDor
