/*
 * Runs WinSerialPort on a pseudo-terminal that the COM map lists as COM3, while the test plays the
 * device at the other end. Opening takes the line exclusively, applies the settings, clears old
 * input and waits; closing waits, puts the line back and returns the device to a resident driver
 * if one was asked to let go. If the line is busy, the port goes through ten attempts of release
 * request and resume before it gives up. Time is virtual, so timeouts and pauses are compared as
 * exact sums. The tests at the end check calculations that need no line.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "devicelib/core/error/PortException.h"
#include "devicelib/platform/ComPortMapEntries.h"
#include "devicelib/platform/DebugOutput.h"
#include "devicelib/platform/VirtualClock.h"
#include "devicelib/port/ResidentDriver.h"
#include "devicelib/port/WinSerialPort.h"
#include "tests/support/ExceptionMessage.h"
#include "tests/support/FakeResidentDriver.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/PtyPair.h"
#include "tests/support/ScopedComPortMap.h"
#include "tests/support/Unprivileged.h"

namespace {

using kxtest::FakeResidentDriver;
using kxtest::messageOf;
using kxtest::PtyPair;
using ZoDor::fromUtf8;
using ZoDor::PortType;
using ZoDor::ScopedDebugCapture;
using ZoDor::WinSerialPort;
using Bytes = std::vector<std::uint8_t>;

constexpr int kCom = 3;

// The count includes ".", ".." and the descriptor of the directory itself, so it is of use only
// for comparing two calls, where these cancel out. It is 0 if the directory cannot be opened.
std::size_t openDescriptors() {
    std::size_t count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (::readdir(dir) != nullptr) {
            ++count;
        }
        ::closedir(dir);
    }
    return count;
}

// A COM port on a pseudo-terminal, with no session bus unless a test brings its own, on the
// virtual clock. A pseudo-terminal has no known driver, so the port is an OtherSerial one.
class WinSerialPortTest : public ::testing::Test {
protected:
    // The body runs after the members are constructed, so pty_ can be used here although it is
    // declared below map_.
    WinSerialPortTest() { map_.add(kCom, pty_.slavePath()); }
    void SetUp() override { ZoDor::ResidentDriver::instance().reset(); }
    void TearDown() override { ZoDor::ResidentDriver::instance().reset(); }

    // Returned by pointer so that a test can close the port with reset() and look at the line
    // afterwards.
    std::unique_ptr<WinSerialPort> open() { return std::make_unique<WinSerialPort>(kCom); }

    kxtest::ScopedComPortMap map_;
    PtyPair pty_;
    kxtest::NoSessionBus noBus_;
    ZoDor::VirtualClock clock_;
    // Has to follow clock_, so that it is destroyed before the clock it was given.
    ZoDor::ScopedClockOverride clockOverride_{clock_};
};

TEST_F(WinSerialPortTest, OpeningAppliesTheLineSettings) {
    auto port = open();
    // Taken while the port is open, because closing puts the earlier settings back.
    const termios line = pty_.slaveSettings();
    EXPECT_EQ(::cfgetospeed(&line), B19200);
    EXPECT_EQ(::cfgetispeed(&line), B19200);
    EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    // Odd parity; a pseudo-terminal drops PARENB but keeps PARODD.
    EXPECT_NE(line.c_cflag & PARODD, 0u);
    // With CMSPAR set, PARODD would mean a constant mark bit instead of odd parity.
    EXPECT_EQ(line.c_cflag & CMSPAR, 0u);
    EXPECT_EQ(line.c_cflag & CSTOPB, 0u) << "one stop bit";
    EXPECT_EQ(line.c_cflag & CRTSCTS, 0u);
    // Software flow control would swallow 0x11 and 0x13, which have to pass as data;
    // BytesTravelBothWays sends both.
    EXPECT_EQ(line.c_iflag & (IXON | IXOFF), 0u);
    EXPECT_EQ(line.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP), 0u);
    EXPECT_EQ(line.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(line.c_oflag & OPOST, 0u);
    // CLOCAL makes the line ignore the modem control signals, so a device that raises no carrier
    // still works; CREAD switches the receiver on.
    EXPECT_NE(line.c_cflag & CLOCAL, 0u);
    EXPECT_NE(line.c_cflag & CREAD, 0u);

    EXPECT_EQ(port->getBaudRate(), 19200u);
    EXPECT_EQ(port->getPortType(), PortType::OtherSerial);
    EXPECT_FALSE(port->canSwitchBaudRate());
}

// A device is opened for every operation, so the line must take the settings again although
// it kept them from the last session (a pseudo-terminal then has PARODD without PARENB).
TEST_F(WinSerialPortTest, TheSameLineOpensAgainAndAgain) {
    for (int session = 0; session < 3; ++session) {
        SCOPED_TRACE(session);
        auto port = open();
        port->writeByte(0xFF);
        EXPECT_EQ(pty_.readFromHost(1), (Bytes{0xFF}));
    }
}

TEST_F(WinSerialPortTest, OpeningAndClosingWaitOnTheClock) {
    auto port = open();
    EXPECT_EQ(clock_.sleptMilliseconds(), 50u + 500u) << "clear 50 ms, then 500 ms on OtherSerial";
    port.reset();
    // Closing adds another 500 ms, 1050 ms in total. There is no driver on any bus here, so the
    // 750 ms before a take-back do not appear.
    EXPECT_EQ(clock_.sleptMilliseconds(), 50u + 500u + 500u);
}

struct LastWriteCase {
    const char* name;
    std::size_t length;
    int sessions;
};

void PrintTo(const LastWriteCase& c, std::ostream* os) { *os << c.name; }

class LastWriteTest : public WinSerialPortTest,
                      public ::testing::WithParamInterface<LastWriteCase> {};

// A command with no answer (a factory reset) is often the last thing written before the port
// closes; the device must still get every byte of it, although the line may report its output
// queue empty while the bytes have not reached the other end yet. Many short sessions give a
// race every chance to show; a write larger than the device end takes in before it reads
// leaves bytes in the line on every close.
TEST_P(LastWriteTest, BytesWrittenJustBeforeClosingReachTheDevice) {
    const LastWriteCase& c = GetParam();
    Bytes command(c.length);
    for (std::size_t i = 0; i < command.size(); ++i) {
        // The two values alternate, so a single lost byte inside the command puts two equal ones
        // side by side and the comparison fails.
        command[i] = static_cast<std::uint8_t>(i % 2 == 0 ? 0x05 : 0x0F);
    }
    for (int session = 0; session < c.sessions; ++session) {
        SCOPED_TRACE(session);
        auto port = open();
        port->writeBuffer(command.data(), static_cast<std::uint32_t>(command.size()));
        // The port is closed before anyone reads the device's end; what the read below returns has
        // outlived the close.
        port.reset();
        // ASSERT stops at the first bad session, since leftover bytes would spoil the comparison
        // in the ones after it.
        ASSERT_EQ(pty_.readFromHost(command.size()), command);
    }
}

// The short command runs 300 times for the sake of the race; 6000 bytes leave a remainder on each
// close, so three sessions do.
INSTANTIATE_TEST_SUITE_P(Cases, LastWriteTest,
                         ::testing::Values(LastWriteCase{"ShortCommand", 2, 300},
                                           LastWriteCase{"MoreThanTheDeviceEndBuffers", 6000, 3}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(WinSerialPortTest, OpeningDiscardsWhatWasWaiting) {
    pty_.writeToHost("stale");
    auto port = open();
    std::uint8_t byte = 0;
    // Reading throws only when no byte at all arrives, so this proves that nothing of "stale" was
    // left by the opening.
    EXPECT_THROW(port->readBuffer(&byte, 1), ZoDor::CannotReadFromPortException);
}

TEST_F(WinSerialPortTest, BytesTravelBothWays) {
    auto port = open();
    const Bytes request{0xFF, 0x00, 0x0D, 0x0A, 0x11, 0x13};  // no byte may be translated
    port->writeBuffer(request.data(), static_cast<std::uint32_t>(request.size()));
    port->writeByte(0x7F);
    EXPECT_EQ(pty_.readFromHost(7), (Bytes{0xFF, 0x00, 0x0D, 0x0A, 0x11, 0x13, 0x7F}));

    pty_.writeToHost(Bytes{0xFE, 0x54, 0x0D, 0x11});
    std::array<std::uint8_t, 3> answer{};
    const std::uint64_t before = clock_.elapsed();
    // Four bytes are waiting and three are asked for. The fourth must stay in the line for
    // readByte, so the port may not read ahead and drop the rest.
    EXPECT_EQ(port->readBuffer(answer.data(), 3), 3u);
    EXPECT_EQ(answer, (std::array<std::uint8_t, 3>{0xFE, 0x54, 0x0D}));
    EXPECT_EQ(port->readByte(), 0x11);
    EXPECT_EQ(clock_.elapsed(), before) << "bytes that are there are read without waiting";
}

TEST_F(WinSerialPortTest, ShortReadReturnsItsCountAfterBothTimeouts) {
    auto port = open();
    pty_.writeToHost(Bytes{1, 2, 3, 4});
    std::array<std::uint8_t, 10> data{};
    const std::uint64_t before = clock_.elapsed();
    // A partial answer is returned with its count and is no error. Callers have to compare the
    // count with what they asked for.
    EXPECT_EQ(port->readBuffer(data.data(), 10), 4u);
    EXPECT_EQ((Bytes{data.begin(), data.begin() + 4}), (Bytes{1, 2, 3, 4}));
    // 1000 + 300·10 for the read, then 1000 + 300·6 for the retry of the missing six.
    EXPECT_EQ(clock_.elapsed() - before, 4000u + 2800u);
}

struct SilentReadCase {
    const char* name;
    std::uint32_t length;
    bool retry;
    // One attempt on an OtherSerial port takes 1000 ms plus 300 ms a byte: 1300 for one byte, 2200
    // for four. With retry the read runs a second time at full length, since nothing was received,
    // and the wait doubles.
    std::uint64_t waitedMs;
};

void PrintTo(const SilentReadCase& c, std::ostream* os) { *os << c.name; }

class SilentReadTest : public WinSerialPortTest,
                       public ::testing::WithParamInterface<SilentReadCase> {};

TEST_P(SilentReadTest, NothingArrivingThrowsAfterTheTimeouts) {
    const SilentReadCase& c = GetParam();
    auto port = open();
    std::vector<std::uint8_t> data(c.length);
    const std::uint64_t before = clock_.elapsed();
    EXPECT_EQ(messageOf<ZoDor::CannotReadFromPortException>(
                  [&] { port->readBuffer(data.data(), c.length, c.retry); }),
              LR"(WinSerialPort::readBuffer --  Error while reading from port "\\.\COM3".)");
    EXPECT_EQ(clock_.elapsed() - before, c.waitedMs);
}

INSTANTIATE_TEST_SUITE_P(Cases, SilentReadTest,
                         ::testing::Values(SilentReadCase{"OneByteWithRetry", 1, true, 2 * 1300},
                                           SilentReadCase{"FourBytesWithRetry", 4, true, 2 * 2200},
                                           SilentReadCase{"FourBytesNoRetry", 4, false, 2200}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(WinSerialPortTest, ReadByteOnSilentLineSaysNoByteArrived) {
    auto port = open();
    const std::uint64_t before = clock_.elapsed();
    // The text is readByte's own and not the one readBuffer uses, so a log shows which call was
    // made.
    EXPECT_EQ(
        messageOf<ZoDor::CannotReadFromPortException>([&] { port->readByte(); }),
        LR"(WinSerialPort::readByte -- Error while reading from port "\\.\COM3". No Byte arrived.)");
    EXPECT_EQ(clock_.elapsed() - before, 2u * 1300u) << "two reads of one byte";
}

TEST_F(WinSerialPortTest, ReadOfNothingReturnsAtOnce) {
    auto port = open();
    const std::uint64_t before = clock_.elapsed();
    // readTimeoutMs gives 1000 ms even for length 0, so it is the early return that keeps the
    // clock still. The null pointer is fine because there is nothing to store.
    EXPECT_EQ(port->readBuffer(nullptr, 0), 0u);
    EXPECT_EQ(clock_.elapsed(), before);
}

TEST_F(WinSerialPortTest, ByteFromAPeerThreadIsSeen) {
    clock_.setRealSliceMilliseconds(500);  // room for a slow peer thread
    auto port = open();
    std::thread device([this] {
        // The peer answers after it has seen the request. The opening has cleared its input by
        // then, so the answer cannot be discarded with it.
        if (pty_.readFromHost(1) == Bytes{0xFF}) {
            pty_.writeToHost(Bytes{0xFE});
        }
    });
    port->writeByte(0xFF);
    std::uint8_t answer = 0;
    // The exception is held back so that the thread gets joined: destroying a joinable std::thread
    // ends the whole program. A failed read leaves answer at 0, and the last check reports it.
    try {
        answer = port->readByte();
    } catch (const ZoDor::KxException&) {
    }
    device.join();
    EXPECT_EQ(answer, 0xFE);
}

TEST_F(WinSerialPortTest, ClearBuffersDiscardsUnreadInput) {
    auto port = open();
    pty_.writeToHost(Bytes{9, 9, 9});
    const std::uint64_t slept = clock_.sleptMilliseconds();
    port->clearBuffers();
    // Clearing costs the same 50 ms that are part of each opening.
    EXPECT_EQ(clock_.sleptMilliseconds() - slept, 50u);
    std::uint8_t byte = 0;
    EXPECT_THROW(port->readBuffer(&byte, 1), ZoDor::CannotReadFromPortException);
}

TEST_F(WinSerialPortTest, WriteThatCannotGoOutThrows) {
    auto port = open();
    // Nobody reads the device's end, so the line's buffers fill up and the rest times out.
    const Bytes flood(4u << 20, 0x55);
    // The flood is 4 MiB, far more than the line takes in, and the write must report that as an
    // error instead of returning as if it had gone out.
    EXPECT_EQ(messageOf<ZoDor::CannotWriteToPortException>([&] {
                  port->writeBuffer(flood.data(), static_cast<std::uint32_t>(flood.size()));
              }),
              LR"(WinSerialPort::writeBuffer -- Error while writing Buffer to port "\\.\COM3".)");
    // The port closes at the end of this scope, and closing looks after bytes still in the line,
    // as LastWriteTest shows. Draining them first leaves it nothing to wait for.
    pty_.drainFromHost();
}

TEST_F(WinSerialPortTest, SetBaudRateChangesTheLine) {
    auto port = open();
    port->setBaudRate(57600);
    const termios line = pty_.slaveSettings();
    EXPECT_EQ(::cfgetospeed(&line), B57600);
    EXPECT_EQ(port->getBaudRate(), 57600u);
    // Setting the rate the line already has must succeed and change nothing.
    port->setBaudRate(57600);
    EXPECT_EQ(port->getBaudRate(), 57600u);
}

TEST_F(WinSerialPortTest, FailedBaudRateIsStillReported) {
    auto port = open();
    EXPECT_EQ(
        messageOf<ZoDor::ErrorOnInitializationException>([&] { port->setBaudRate(12345); }),
        LR"(WinSerialPort::setBaudRate -- Error while writing COM-Settings for port "\\.\COM3".)");
    // After a failure getBaudRate returns the rate that was asked for, while the line stays at
    // 19200. The value is therefore no proof of the line's real speed.
    EXPECT_EQ(port->getBaudRate(), 12345u);
    const termios line = pty_.slaveSettings();
    EXPECT_EQ(::cfgetospeed(&line), B19200) << "the line keeps its rate";
}

TEST_F(WinSerialPortTest, FailedBaudRateHandsTheDeviceBackToTheDriverAtOnce) {
    kxtest::PrivateSessionBus bus;
    FakeResidentDriver driver(FakeResidentDriver::Kind::DriverServer, 0);
    auto port = open();
    // The line was free, so opening asked no driver and remembers none. The lookup is needed here
    // because handing the device back does not search for a window.
    ASSERT_TRUE(ZoDor::ResidentDriver::instance().findResidentDriver());
    const std::uint64_t slept = clock_.sleptMilliseconds();
    EXPECT_THROW(port->setBaudRate(12345), ZoDor::ErrorOnInitializationException);
    EXPECT_EQ(clock_.sleptMilliseconds(), slept) << "no wait before the take-back";
    const std::uint32_t m = FakeResidentDriver::serverMessage();
    // The take-back is the only message, which also shows that opening a free port sends neither
    // query nor release. It is checked while the port still exists, before its destructor can add
    // anything.
    EXPECT_EQ(driver.received(), (std::vector<FakeResidentDriver::Message>{{m, 100, 0}}));
}

struct MissingCase {
    const char* name;
    int comNumber;
    const char* devicePath;  // nullptr: not in the map at all
    const char* debugLine;   // the cause on the debug channel; PATH stands for the device path
};

void PrintTo(const MissingCase& c, std::ostream* os) { *os << c.name; }

class MissingDeviceTest : public WinSerialPortTest,
                          public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingDeviceTest, FailsWithTheSettingsReadErrorAndNoReleaseRequest) {
    const MissingCase& c = GetParam();
    std::string plainFile = "/tmp/kestrix-plain-XXXXXX";
    // mkstemp writes the final name over the X characters, so it needs the string's own buffer and
    // not a constant.
    const int plain = ::mkstemp(plainFile.data());
    ASSERT_GE(plain, 0);
    ::close(plain);
    if (c.devicePath != nullptr) {
        map_.add(c.comNumber, std::string_view(c.devicePath) == "plain" ? plainFile : c.devicePath);
    }
    kxtest::PrivateSessionBus bus;
    FakeResidentDriver driver(FakeResidentDriver::Kind::DriverServer, 0);
    // Counted after the bus and the fake are up, so that their descriptors are in both numbers and
    // the difference belongs to the port.
    const std::size_t descriptors = openDescriptors();
    const ScopedDebugCapture debug;

    const std::wstring expected =
        L"WinSerialPort::setPortParameters --  Error while reading "
        L"Settings for Port \"" +
        WinSerialPort::portNameOf(c.comNumber) + L"\" ";
    EXPECT_EQ(
        messageOf<ZoDor::ErrorOnInitializationException>([&] { WinSerialPort port(c.comNumber); }),
        expected);
    EXPECT_EQ(driver.releases(), 0);
    // A device that is missing or is no terminal is not a busy one: the driver is not even asked,
    // and none of the ten attempts is spent.
    EXPECT_EQ(driver.queries(), 0);
    EXPECT_EQ(openDescriptors(), descriptors) << "nothing stays open";
    std::string line = c.debugLine;
    // NotInTheMap has a null devicePath. Its expected line contains no PATH, so the replacement,
    // which would read that pointer, is skipped for it.
    if (const auto at = line.find("PATH"); at != std::string::npos) {
        line.replace(at, 4, std::string_view(c.devicePath) == "plain" ? plainFile : c.devicePath);
    }
    // The list must hold this one line, so the cause is reported once and without further output.
    EXPECT_EQ(debug.lines(), std::vector<std::wstring>{fromUtf8(line)});
    ::unlink(plainFile.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MissingDeviceTest,
    ::testing::Values(MissingCase{"NotInTheMap", 8, nullptr,
                                  R"(WinSerialPort::openPort -- \\.\COM8: no such COM )"
                                  "number in the COM map"},
                      MissingCase{"NodeMissing", 9, "/dev/kestrix-no-such-tty",
                                  "WinSerialPort::openPort -- open PATH: No such file or "
                                  "directory"},
                      MissingCase{"NotATerminal", 12, "plain",
                                  "WinSerialPort::setPortParameters -- tcgetattr PATH: "
                                  "Inappropriate ioctl for device"}),
    [](const auto& p) { return std::string(p.param.name); });

struct BusyCase {
    const char* name;
    PtyPair::Holder holder;
    bool driverPresent;
    std::uint64_t sleptMs;
};

void PrintTo(const BusyCase& c, std::ostream* os) { *os << c.name; }

class BusyPortTest : public WinSerialPortTest, public ::testing::WithParamInterface<BusyCase> {};

TEST_P(BusyPortTest, ExhaustsTenAttemptsWithOneReleaseAndOneResumeEach) {
    const BusyCase& c = GetParam();
    ASSERT_TRUE(pty_.holdSlave(c.holder));
    kxtest::PrivateSessionBus bus;
    // Stays empty in the case without a driver; the message check further down is skipped then.
    std::unique_ptr<FakeResidentDriver> driver;
    if (c.driverPresent) {
        // It answers "no port", so it is asked to release, but it holds nothing of ours.
        driver = std::make_unique<FakeResidentDriver>(FakeResidentDriver::Kind::DriverServer, 0);
    }

    const ScopedDebugCapture debug;
    EXPECT_EQ(messageOf<ZoDor::UnableToOpenPortException>([] { WinSerialPort port(kCom); }),
              LR"(WinSerialPort::openPort --  Port "\\.\COM3" can't be opened.)");
    EXPECT_EQ(clock_.sleptMilliseconds(), c.sleptMs);
    EXPECT_TRUE(debug.contains(L"WinSerialPort::openPort -- " + fromUtf8(pty_.slavePath()) +
                               L": locked by another program (flock)"));
    if (driver) {
        const std::uint32_t m = FakeResidentDriver::serverMessage();
        std::vector<FakeResidentDriver::Message> expected;
        // The fake answers "no port", so every attempt repeats the full round: query, release,
        // take-back. The take-back within the attempt matters, since otherwise a driver would stay
        // locked out during the next one.
        for (int attempt = 0; attempt < 10; ++attempt) {
            expected.push_back({m, 1, 2});
            expected.push_back({m, 100, 1});
            expected.push_back({m, 100, 0});
        }
        EXPECT_EQ(driver->received(), expected);
    }
    // The holder still has the line after ten attempts; the port must not have pushed it out.
    EXPECT_TRUE(pty_.slaveHeld());
}

// Ten attempts of 1500 ms make 15000 ms with a driver. Without one there is no release to wait
// for, so 750 ms an attempt remain, 7500 ms in total.
INSTANTIATE_TEST_SUITE_P(
    Cases, BusyPortTest,
    ::testing::Values(
        // Each attempt: 750 ms after the release request, 750 ms before the resume.
        BusyCase{"OtherDescriptorWithDriver", PtyPair::Holder::ThisProcess, true, 10 * 1500},
        BusyCase{"OtherProcessWithDriver", PtyPair::Holder::OtherProcess, true, 10 * 1500},
        BusyCase{"OtherProcessNoDriver", PtyPair::Holder::OtherProcess, false, 10 * 750}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(WinSerialPortTest, DriverReleasesOnFirstRetryAndGetsThePortBackOnClose) {
    ASSERT_TRUE(pty_.holdSlave());
    kxtest::PrivateSessionBus bus;
    // The fake names this very port, the other answer besides "no port" that leads to a release
    // request.
    FakeResidentDriver driver(FakeResidentDriver::Kind::DriverServer, kCom);
    // The callbacks let the fake behave like a real driver: it gives the line up on the release
    // and takes it again on the take-back.
    driver.onRelease([this] { pty_.releaseSlave(); });
    driver.onTakeBack([this] { pty_.holdSlave(); });
    const std::uint32_t m = FakeResidentDriver::serverMessage();

    auto port = open();
    EXPECT_EQ(driver.received(),
              (std::vector<FakeResidentDriver::Message>{{m, 1, 2}, {m, 100, 1}}));
    EXPECT_FALSE(pty_.slaveHeld());
    // 750 ms after the release request, 50 ms for clearing and 500 ms after opening, 1300 ms
    // together. A second attempt would show up here as a further 750 ms.
    EXPECT_EQ(clock_.sleptMilliseconds(), 750u + 50u + 500u);

    port->writeByte(0x42);
    EXPECT_EQ(pty_.readFromHost(1), Bytes{0x42});

    port.reset();
    EXPECT_EQ(driver.received(),
              (std::vector<FakeResidentDriver::Message>{{m, 1, 2}, {m, 100, 1}, {m, 100, 0}}));
    EXPECT_EQ(clock_.sleptMilliseconds(), 750u + 50u + 500u + 500u + 750u);
    // The take-back has to be sent after the line is closed. Sent earlier, the fake's attempt to
    // hold the line would meet the port's own exclusivity and fail.
    EXPECT_TRUE(pty_.slaveHeld()) << "the driver could open the device again";
}

TEST_F(WinSerialPortTest, PortHoldsItsDeviceExclusively) {
    auto port = open();
    EXPECT_TRUE(pty_.exclusiveFlagSet());
    EXPECT_FALSE(pty_.holdSlave(PtyPair::Holder::ThisProcess));
    EXPECT_FALSE(pty_.holdSlave(PtyPair::Holder::OtherProcess));
    port.reset();
    // The exclusive flag belongs to the terminal and not to a descriptor, and the pseudo-terminal
    // lives on after the port. So the port has to clear the flag itself when it closes.
    EXPECT_FALSE(pty_.exclusiveFlagSet()) << "its own exclusivity goes with it";
    EXPECT_TRUE(pty_.holdSlave(PtyPair::Holder::OtherProcess)) << "closing gives the device up";
}

// Root may open a line that another program holds with TIOCEXCL; the flag still says busy,
// and the flag stays that program's.
TEST_F(WinSerialPortTest, ExclusiveFlagOfAnotherProgramMakesThePortBusy) {
    ASSERT_TRUE(pty_.holdSlave(PtyPair::Holder::FlagOnly));
    const ScopedDebugCapture debug;
    EXPECT_EQ(messageOf<ZoDor::UnableToOpenPortException>([] { WinSerialPort port(kCom); }),
              LR"(WinSerialPort::openPort --  Port "\\.\COM3" can't be opened.)");
    EXPECT_EQ(clock_.sleptMilliseconds(), 10u * 750u) << "ten attempts, no driver";
    EXPECT_TRUE(pty_.exclusiveFlagSet());
    // The cause differs from the flock text in BusyPortTest, although the exception is the same;
    // the debug channel is where the two can be told apart.
    EXPECT_TRUE(debug.contains(L"WinSerialPort::openPort -- " + fromUtf8(pty_.slavePath()) +
                               L": held exclusively by another program (TIOCEXCL)"));

    pty_.releaseSlave();
    auto port = open();
    port->writeByte(0x42);
    EXPECT_EQ(pty_.readFromHost(1), Bytes{0x42}) << "once the program let go";
}

// A search hands each probe the map entries of its number; the port then reads no map.
TEST_F(WinSerialPortTest, PortTakesTheEntriesItIsHanded) {
    // The map lists kCom and not number 6, so the port can open only through these entries. Their
    // driver also makes a UsbSerialAdapter of a line that would otherwise be OtherSerial.
    const ZoDor::ScopedComPortEntries handed(6, {{6, pty_.slavePath(), "ftdi_sio"}});
    WinSerialPort port(6);
    EXPECT_EQ(port.getPortType(), PortType::UsbSerialAdapter) << "the driver handed decides";
    port.writeByte(0x33);
    EXPECT_EQ(pty_.readFromHost(1), Bytes{0x33});
}

// A probe must not leave a stranger's line at 19200 8-O-1 raw.
TEST_F(WinSerialPortTest, ClosingGivesTheLineBackAsItWas) {
    termios stranger = pty_.slaveSettings();
    ::cfsetispeed(&stranger, B9600);
    ::cfsetospeed(&stranger, B9600);
    // CS7, no PARODD and two stop bits differ from what the port sets, so a field that is not
    // restored will show.
    stranger.c_cflag = (stranger.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARODD)) | CS7 | CSTOPB;
    stranger.c_iflag |= ICRNL | IXON;
    stranger.c_oflag |= OPOST | ONLCR;
    stranger.c_lflag |= ICANON | ECHO | ISIG;
    stranger.c_cc[VMIN] = 1;
    stranger.c_cc[VTIME] = 5;
    pty_.setSlaveSettings(stranger);
    // Read back from the line instead of comparing with stranger, because a pseudo-terminal does
    // not keep every flag it is given.
    const termios before = pty_.slaveSettings();

    auto port = open();
    // A second change after the opening: the port must return to the state before it opened and
    // not to its own 19200.
    port->setBaudRate(38400);
    const termios during = pty_.slaveSettings();
    // These assertions make sure that the line really changed. Otherwise equal settings before and
    // after would prove nothing.
    ASSERT_EQ(::cfgetospeed(&during), B38400);
    ASSERT_EQ(during.c_lflag & ICANON, 0u);
    port.reset();

    const termios after = pty_.slaveSettings();
    EXPECT_EQ(::cfgetospeed(&after), ::cfgetospeed(&before));
    EXPECT_EQ(::cfgetispeed(&after), ::cfgetispeed(&before));
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
    EXPECT_EQ(after.c_cc[VTIME], before.c_cc[VTIME]);
}

// Without the udev rule a user may not open the node: that is no busy port, so no resident
// driver is asked and nothing waits; the debug channel says why.
TEST_F(WinSerialPortTest, PermissionDeniedIsAnOrdinaryOpenFailure) {
    const std::string folder = map_.file().substr(0, map_.file().rfind('/'));
    // The other user must still be able to reach and read the map. If that failed, the test would
    // see a missing COM number instead of the refused node; the device alone gets mode 0.
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(map_.file().c_str(), 0644), 0);
    ASSERT_EQ(::chmod(pty_.slavePath().c_str(), 0), 0);
    const std::wstring cause =
        L"WinSerialPort::openPort -- open " + fromUtf8(pty_.slavePath()) + L": Permission denied";

    // The result comes back as one string, so that message, sleep time and debug output are
    // compared outside the unprivileged run.
    const std::string outcome = kxtest::runUnprivileged([&] {
        const ScopedDebugCapture debug;
        std::string message = "opened";
        try {
            WinSerialPort port(kCom);
        } catch (const ZoDor::ErrorOnInitializationException& e) {
            message = ZoDor::toUtf8(e.getMessage());
        } catch (const ZoDor::KxException& e) {
            // Any other exception of the library gets a prefix, so a wrong type fails the
            // comparison even if its text were right.
            message = "other: " + ZoDor::toUtf8(e.getMessage());
        }
        return message + "|slept " + std::to_string(clock_.sleptMilliseconds()) + "|" +
               (debug.contains(cause) ? "cause told" : "cause not told");
    });
    EXPECT_EQ(outcome,
              R"(WinSerialPort::setPortParameters --  Error while reading Settings for Port )"
              R"("\\.\COM3" |slept 0|cause told)");
}

TEST_F(WinSerialPortTest, SecondPortOnTheSameDeviceIsRefused) {
    auto first = open();
    EXPECT_THROW(WinSerialPort second(kCom), ZoDor::UnableToOpenPortException);
    // The refused attempts must leave the flag, the lock and the settings of the first port alone.
    first->writeByte(1);
    EXPECT_EQ(pty_.readFromHost(1), Bytes{1}) << "the first port keeps working";
}

// Pure rules of the port, without a line.

TEST(WinSerialPortRules, ReadTimeoutDependsOnPortType) {
    struct Case {
        PortType type;
        std::uint32_t length;
        std::uint32_t expectedMs;
    };
    // StandardSerial takes 100 ms a byte on top of 1000 ms, so 10 bytes give 2000; the other types
    // take 300, so 10 bytes give 4000. For 0xFFFFFFFF bytes the sum does not fit into 32 bits and
    // stays at the largest value instead of wrapping round to a short wait.
    for (const Case& c :
         {Case{PortType::StandardSerial, 1, 1100}, Case{PortType::StandardSerial, 10, 2000},
          Case{PortType::UsbSerialAdapter, 10, 4000}, Case{PortType::BluetoothSerial, 1, 1300},
          Case{PortType::OtherSerial, 4, 2200}, Case{PortType::OtherSerial, 0, 1000},
          Case{PortType::OtherSerial, 0xFFFFFFFFu, 0xFFFFFFFFu}}) {
        EXPECT_EQ(WinSerialPort::readTimeoutMs(c.type, c.length), c.expectedMs)
            << static_cast<int>(c.type) << " " << c.length;
    }
}

TEST(WinSerialPortRules, ComErrorTexts) {
    struct Case {
        std::uint32_t flags;
        const wchar_t* text;
    };
    // The text is chosen for exactly one flag. Two at once, such as 0x0004 with 0x0008, fall
    // through to "undefined error", as do zero and unlisted bits.
    for (const Case& c :
         {Case{0x0001, L"Receive Queue overflow"}, Case{0x0002, L"Receive Overrun Error"},
          Case{0x0004, L"Receive Parity Error"}, Case{0x0008, L"Receive Framing error"},
          Case{0x0010, L"Break Detected"}, Case{0x0100, L"TX Queue is full"},
          Case{0x0200, L"LPTx Timeout"}, Case{0x0400, L"LPTx I/O Error"},
          Case{0x0800, L"LPTx Device not selected"}, Case{0x1000, L"LPTx Out-Of-Paper"},
          Case{0x8000, L"Requested mode unsupported"}, Case{0x0004 | 0x0008, L"undefined error"},
          Case{0x0020, L"undefined error"}, Case{0x0000, L"undefined error"}}) {
        EXPECT_EQ(WinSerialPort::comErrorText(c.flags), c.text) << std::hex << c.flags;
    }
}

TEST(WinSerialPortRules, PortNames) {
    EXPECT_EQ(WinSerialPort::portNameOf(1), LR"(\\.\COM1)");
    EXPECT_EQ(WinSerialPort::portNameOf(301), LR"(\\.\COM301)");
}

TEST(WinSerialPortRules, LineErrorFlagsFromCounterChanges) {
    struct Case {
        ZoDor::TtyErrorCounters after;
        std::uint32_t flags;
    };
    const ZoDor::TtyErrorCounters before{1, 2, 3, 4, 5};
    // A flag is set when its counter differs, whatever the size of the step: 4 to 9 gives the same
    // 0x0008 as 4 to 5 would. Going from 1 to 0 counts as well, so a counter that started over is
    // noticed. Two changed counters combine, 0x0004 and 0x0008 to 0x000C.
    for (const Case& c : {Case{{1, 2, 3, 4, 5}, 0x0000}, Case{{2, 2, 3, 4, 5}, 0x0001},
                          Case{{1, 3, 3, 4, 5}, 0x0002}, Case{{1, 2, 4, 4, 5}, 0x0004},
                          Case{{1, 2, 3, 9, 5}, 0x0008}, Case{{1, 2, 3, 4, 6}, 0x0010},
                          Case{{1, 2, 4, 5, 5}, 0x000C}, Case{{0, 2, 3, 4, 5}, 0x0001}}) {
        EXPECT_EQ(ZoDor::lineErrorFlags(before, c.after), c.flags) << std::hex << c.flags;
    }
}

}  // namespace
