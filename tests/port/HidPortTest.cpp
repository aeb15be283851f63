/*
 * Drives a HID port against virtual devices and one recording backend, covering opening, reading,
 * writing, baud rate set-up, clearing and closing. Input reports sent by a device land in the
 * port's ring, from which reads take bytes; writes leave as output reports that the tests fetch
 * from the device. Protocol waits run on a virtual clock, so tests can measure them, while waits
 * for other threads use real time. The resident driver is shared across the process, so the
 * fixture resets it before each test.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "devicelib/core/error/Exceptions.h"
#include "devicelib/platform/Clock.h"
#include "devicelib/platform/DebugOutput.h"
#include "devicelib/platform/HidBackend.h"
#include "devicelib/platform/HidStopEvent.h"
#include "devicelib/platform/HidVendorId.h"
#include "devicelib/platform/VirtualClock.h"
#include "devicelib/platform/VirtualHidDevice.h"
#include "devicelib/platform/VirtualHidPath.h"
#include "devicelib/port/HidPort.h"
#include "devicelib/port/ResidentDriver.h"
#include "tests/support/ExceptionMessage.h"
#include "tests/support/HidTestFolder.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/Unprivileged.h"

namespace {

using namespace ZoDor;
using kxtest::messageOf;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t kNative = 0x0054;
constexpr std::uint16_t kBridge = 0x0036;

// Builds a report as id 1, a count byte, the payload and zero padding: abc at the default length
// becomes 01 03, the three letters and 60 zeros. A payload longer than the given length is kept
// whole, because the size only grows. The count is one byte, so a payload must stay within 255
// bytes.
Bytes inputReport(std::string_view payload, std::size_t length = 65) {
    Bytes report{0x01, static_cast<std::uint8_t>(payload.size())};
    report.insert(report.end(), payload.begin(), payload.end());
    report.resize(std::max(length, report.size()), 0);
    return report;
}

std::string text(const std::uint8_t* data, std::size_t n) {
    return std::string(reinterpret_cast<const char*>(data), n);
}

// Waits in real time for something another thread does at once (no protocol wait).
template <class Pred>
bool eventually(Pred pred) {
    // The limit is generous and only a failing test uses it up; the steady clock keeps changes of
    // the system time from shortening or stretching it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class HidPortTest : public ::testing::Test {
protected:
    // Clears state that an earlier test may have left in the process-wide driver object, since
    // some sleep counts below depend on whether a driver is present.
    void SetUp() override { ResidentDriver::instance().reset(); }

    // Both report lengths include the id and count bytes, so 65 carries up to 63 payload bytes.
    std::unique_ptr<VirtualHidDevice> plug(std::uint16_t productId, std::uint16_t input = 65,
                                           std::uint16_t output = 65, int interfaceNumber = -1,
                                           const std::string& name = "sim") {
        VirtualHidDescription d;
        d.productId = productId;
        d.inputReportLength = input;
        d.outputReportLength = output;
        d.interfaceNumber = interfaceNumber;
        d.name = name;
        return std::make_unique<VirtualHidDevice>(d);
    }

    // The next report the host sent, if one comes.
    static std::optional<Bytes> next(VirtualHidDevice& device) {
        Bytes report;
        if (device.receiveReport(report, 1000)) {
            return report;
        }
        return std::nullopt;
    }

    kxtest::NoSessionBus noBus_;
    kxtest::HidTestFolder folder_;
    VirtualClock clock_;
    ScopedClockOverride clockOverride_{clock_};
};

TEST_F(HidPortTest, InputReportPayloadBecomesReadable) {
    auto device = plug(kNative);
    HidPort port(device->path());
    ASSERT_TRUE(device->sendReport(inputReport("abc").data(), 65));
    std::uint8_t buffer[3] = {};
    ASSERT_EQ(port.readBuffer(buffer, 3), 3u);
    EXPECT_EQ(text(buffer, 3), "abc");
}

TEST_F(HidPortTest, ReportsWithAnotherIdOrWithoutPayloadAreDropped) {
    auto device = plug(kNative);
    HidPort port(device->path());
    const Bytes dropped[] = {
        {0x02, 0x03, 'x', 'y', 'z'},  // another id
        {0x01, 0x03},                 // two bytes
        {0x01},                       // one byte
        {0x01, 0x00, 'q', 'q'},       // count 0
    };
    // All four are sent ahead of the good reports; a byte from any of them would appear in front
    // of ok! in the read below.
    for (const Bytes& r : dropped) {
        ASSERT_TRUE(device->sendReport(r.data(), r.size()));
    }
    // The count is cut to the bytes the report holds.
    const Bytes shortReport = {0x01, 0xC8, 'o', 'k'};
    // The count claims 200 bytes, but only o and k follow; taking it at its word would read past
    // the end of the report.
    ASSERT_TRUE(device->sendReport(shortReport.data(), shortReport.size()));
    ASSERT_TRUE(device->sendReport(inputReport("!").data(), 65));
    std::uint8_t buffer[3] = {};
    ASSERT_EQ(port.readBuffer(buffer, 3), 3u);
    EXPECT_EQ(text(buffer, 3), "ok!");
}

TEST_F(HidPortTest, ReadsWaitTwoSecondsPerAttemptOnTheClock) {
    // A small real slice lets the clock's waits run out quickly, so the timeouts cost little real
    // time although they count in full.
    clock_.setRealSliceMilliseconds(1);
    auto device = plug(kNative);
    HidPort port(device->path());

    std::uint64_t before = clock_.elapsed();
    EXPECT_EQ(port.readByte(), 0);
    // A single-byte read that gets nothing makes one attempt of 2000 ms and then returns 0.
    EXPECT_EQ(clock_.elapsed() - before, 2000u);

    // Each report is in the ring once its first byte has been read.
    ASSERT_TRUE(device->sendReport(inputReport("vwxyz").data(), 65));
    // Reading the first byte waits until the report has arrived, so the time measured afterwards
    // holds only waits for bytes that do not come.
    ASSERT_EQ(port.readByte(), 'v');
    std::uint8_t buffer[10] = {};
    before = clock_.elapsed();
    EXPECT_EQ(port.readBuffer(buffer, 10), 4u);
    // Four bytes are there at once; then two empty attempts of 2000 ms each end the read, which
    // returns the count it got.
    EXPECT_EQ(clock_.elapsed() - before, 4000u);
    EXPECT_EQ(text(buffer, 4), "wxyz");

    ASSERT_TRUE(device->sendReport(inputReport("012").data(), 65));
    ASSERT_EQ(port.readByte(), '0');
    before = clock_.elapsed();
    // With false as third argument the read gives up after the first empty attempt, so it takes
    // 2000 ms instead of 4000.
    EXPECT_EQ(port.readBuffer(buffer, 10, false), 2u);
    EXPECT_EQ(clock_.elapsed() - before, 2000u);
    EXPECT_EQ(text(buffer, 2), "12");
}

// Data per report is the output length minus the two header bytes, at most 255. For 64 that is 62,
// so 130 bytes make 62 + 62 + 6; for 300 it would be 298 and is capped, so 600 bytes make 255 +
// 255 + 90.
struct ChunkCase {
    std::uint16_t outputLength;
    std::uint32_t length;
    std::vector<std::uint8_t> counts;
};

class HidPortChunkTest : public HidPortTest, public ::testing::WithParamInterface<ChunkCase> {};

TEST_P(HidPortChunkTest, WritesAreSplitIntoWholeOutputReports) {
    const ChunkCase& c = GetParam();
    auto device = plug(kNative, 65, c.outputLength);
    HidPort port(device->path());
    Bytes data(c.length);
    for (std::size_t i = 0; i < data.size(); ++i) {
        // The pattern repeats only after 256 bytes, so a chunk taken from a nearby wrong offset
        // would differ from the expected bytes.
        data[i] = static_cast<std::uint8_t>(i * 7 + 1);
    }
    port.writeBuffer(data.data(), c.length);

    std::size_t offset = 0;
    for (std::uint8_t count : c.counts) {
        const auto report = next(*device);
        ASSERT_TRUE(report.has_value());
        // The last report is sent at full length too, even when its count covers only a few bytes.
        ASSERT_EQ(report->size(), c.outputLength);
        EXPECT_EQ((*report)[0], 0x02);
        EXPECT_EQ((*report)[1], count);
        EXPECT_TRUE(std::equal(report->begin() + 2, report->begin() + 2 + count,
                               data.begin() + static_cast<std::ptrdiff_t>(offset)));
        offset += count;
    }
    EXPECT_EQ(offset, c.length);
    EXPECT_FALSE(next(*device).has_value());
}

INSTANTIATE_TEST_SUITE_P(Lengths, HidPortChunkTest,
                         ::testing::Values(ChunkCase{64, 130, {62, 62, 6}}, ChunkCase{65, 63, {63}},
                                           ChunkCase{65, 1, {1}}, ChunkCase{3, 3, {1, 1, 1}},
                                           // The count byte caps a chunk at 255.
                                           ChunkCase{300, 600, {255, 255, 90}}),
                         [](const auto& p) {
                             return "O" + std::to_string(p.param.outputLength) + "_" +
                                    std::to_string(p.param.length) + "bytes";
                         });

TEST_F(HidPortTest, WriteByteIsOneReportAndPaddingKeepsEarlierContents) {
    auto device = plug(kNative, 65, 8);
    HidPort port(device->path());
    const Bytes first = {'a', 'b', 'c', 'd', 'e', 'f'};
    port.writeBuffer(first.data(), 6);
    port.writeByte('Z');
    ASSERT_EQ(next(*device), (Bytes{0x02, 6, 'a', 'b', 'c', 'd', 'e', 'f'}));
    // Only the id, the count and the first data byte are written anew; b to f remain from the
    // write before, and the count of 1 marks them as padding.
    EXPECT_EQ(next(*device), (Bytes{0x02, 1, 'Z', 'b', 'c', 'd', 'e', 'f'}));
}

struct KindCase {
    std::uint16_t productId;
    bool bridge;
};

class HidPortKindTest : public HidPortTest, public ::testing::WithParamInterface<KindCase> {};

// A bridge gets two set-up reports on opening, a start report and the baud rate; a native device
// gets none, and for it setBaudRate only changes the value that getBaudRate returns.
TEST_P(HidPortKindTest, BridgesAreConfiguredAndNativeDevicesAreLeftAlone) {
    auto device = plug(GetParam().productId, 65, 16);
    HidPort port(device->path());
    EXPECT_EQ(port.getPortType(), PortType::UsbHid);
    EXPECT_EQ(port.canSwitchBaudRate(), GetParam().bridge);
    EXPECT_EQ(port.getBaudRate(), 19200u);
    if (GetParam().bridge) {
        Bytes init(16, 0);
        init[0] = 0xFB;
        init[1] = 0x01;
        EXPECT_EQ(next(*device), init);
        Bytes rate = init;
        rate[0] = 0xFD;
        rate[1] = 0x00;
        rate[2] = 0x00;
        // The rate follows the id as four bytes, highest first: 19200 is 0x00004B00, hence 00 00
        // 4B 00.
        rate[3] = 0x4B;
        rate[4] = 0x00;
        EXPECT_EQ(next(*device), rate);
    }
    EXPECT_FALSE(next(*device).has_value());

    port.setBaudRate(115200);
    EXPECT_EQ(port.getBaudRate(), 115200u);
    if (GetParam().bridge) {
        const auto report = next(*device);
        ASSERT_TRUE(report.has_value());
        EXPECT_EQ(Bytes(report->begin(), report->begin() + 5),
                  (Bytes{0xFD, 0x00, 0x01, 0xC2, 0x00}));
    }
    EXPECT_FALSE(next(*device).has_value());
}

// 0x0099 is no supported id: opened directly, it counts as a serial bridge.
INSTANTIATE_TEST_SUITE_P(Products, HidPortKindTest,
                         ::testing::Values(KindCase{0x0054, false}, KindCase{0x0033, false},
                                           KindCase{0x0036, true}, KindCase{0x0003, true},
                                           KindCase{0x0099, true}),
                         [](const auto& p) { return "pid" + std::to_string(p.param.productId); });

TEST_F(HidPortTest, BridgeBaudRateFailureKeepsTheOldRate) {
    auto device = plug(kBridge);
    HidPort port(device->path());
    device->unplug();
    const auto message = messageOf<ErrorOnInitializationException>([&] { port.setBaudRate(9600); });
    EXPECT_EQ(message, L"HidPort::setBaudRate --  Error while setting Baudrate for HID.");
    // The new rate is taken over only when setting it worked, so the port goes on reporting the
    // earlier one.
    EXPECT_EQ(port.getBaudRate(), 19200u);
}

TEST_F(HidPortTest, ClosingEndsAWaitingWrite) {
    clock_.setRealSliceMilliseconds(60000);  // the write's 1000 ms must not pass on its own
    auto device = plug(kNative);
    auto port = std::make_unique<HidPort>(device->path());
    const Bytes data(1 << 20, 0x55);  // far more than the device's queue holds
    std::atomic<bool> threw{false};
    std::atomic<bool> returned{false};
    std::thread writer([&] {
        try {
            port->writeBuffer(data.data(), static_cast<std::uint32_t>(data.size()));
        } catch (...) {
            threw = true;
        }
        returned = true;
    });
    ASSERT_TRUE(next(*device).has_value());  // the write is under way
    // Closing from this thread has to wake the writer; otherwise join would wait for the long
    // slice set above.
    port->close();
    writer.join();
    EXPECT_TRUE(returned);
    // A write cut off by close returns quietly, whereas one begun after close throws.
    EXPECT_FALSE(threw);

    EXPECT_EQ(messageOf<CannotWriteToPortException>([&] { port->writeByte(1); }),
              L"Error writing data to port");
    const std::uint64_t before = clock_.elapsed();
    EXPECT_EQ(port->readByte(), 0);
    // Reading a closed port returns 0 at once, without the 2000 ms wait.
    EXPECT_EQ(clock_.elapsed(), before);
    EXPECT_FALSE(device->hostConnected());
}

TEST_F(HidPortTest, WriteThatTheDeviceNeverTakesFails) {
    auto device = plug(kNative);
    HidPort port(device->path());
    const Bytes data(1 << 20, 0x55);
    const std::uint64_t before = clock_.elapsed();
    EXPECT_EQ(messageOf<CannotWriteToPortException>(
                  [&] { port.writeBuffer(data.data(), static_cast<std::uint32_t>(data.size())); }),
              L"Error writing data to port");
    EXPECT_GE(clock_.elapsed() - before, 1000u);
}

TEST_F(HidPortTest, WriteToADeviceThatIsGoneFails) {
    auto device = plug(kNative);
    HidPort port(device->path());
    device->unplug();
    const Bytes data(10, 1);
    EXPECT_EQ(messageOf<CannotWriteToPortException>([&] { port.writeBuffer(data.data(), 10); }),
              L"Error writing data to port");
}

TEST_F(HidPortTest, FullRingDropsNewBytesAndKeepsUnreadOnes) {
    auto device = plug(kNative);
    HidPort port(device->path());
    // 20 reports of 63 bytes are 1260 bytes, more than the ring holds, so the surplus has to be
    // dropped.
    constexpr std::size_t kReports = 20;
    constexpr std::size_t kPerReport = 63;
    Bytes sent;
    for (std::size_t r = 0; r < kReports; ++r) {
        std::string payload(kPerReport, '\0');
        for (std::size_t i = 0; i < kPerReport; ++i) {
            payload[i] = static_cast<char>((r * kPerReport + i) % 251);
        }
        sent.insert(sent.end(), payload.begin(), payload.end());
        ASSERT_TRUE(device->sendReport(inputReport(payload).data(), 65));
    }
    // One place in the ring stays empty, so it holds one byte less than its size.
    constexpr std::uint64_t kFits = HidPort::kRingSize - 1;
    // Nothing is read until the expected loss is counted, because a read would make room and
    // change how many bytes are dropped.
    ASSERT_TRUE(eventually([&] { return port.droppedBytes() == sent.size() - kFits; }))
        << port.droppedBytes();
    clock_.setRealSliceMilliseconds(1);  // only waits for nothing from here on

    Bytes got(kFits);
    ASSERT_EQ(port.readBuffer(got.data(), static_cast<std::uint32_t>(kFits)), kFits);
    // The oldest bytes survive: what arrives when the ring is full is lost, not what waits to be
    // read.
    EXPECT_TRUE(std::equal(got.begin(), got.end(), sent.begin()));
    std::uint8_t extra = 0;
    EXPECT_EQ(port.readBuffer(&extra, 1, false), 0u);

    ASSERT_TRUE(device->sendReport(inputReport("xy").data(), 65));
    std::uint8_t buffer[2] = {};
    ASSERT_EQ(port.readBuffer(buffer, 2), 2u);
    EXPECT_EQ(text(buffer, 2), "xy");
}

TEST_F(HidPortTest, ClearBuffersDiscardsUnreadBytes) {
    auto device = plug(kNative);
    HidPort port(device->path());
    ASSERT_TRUE(device->sendReport(inputReport("abc").data(), 65));
    ASSERT_EQ(port.readByte(), 'a');  // the whole report is in the ring now
    clock_.setRealSliceMilliseconds(1);
    const std::uint64_t slept = clock_.sleptMilliseconds();
    port.clearBuffers();
    // clearBuffers itself sleeps 50 ms; the same wait shows up in the sleep counts for opening and
    // closing.
    EXPECT_EQ(clock_.sleptMilliseconds() - slept, 50u);
    std::uint8_t byte = 0;
    EXPECT_EQ(port.readBuffer(&byte, 1, false), 0u);
    ASSERT_TRUE(device->sendReport(inputReport("z").data(), 65));
    EXPECT_EQ(port.readByte(), 'z');
}

struct CapabilityCase {
    std::uint16_t productId;
    std::uint16_t input;
    std::uint16_t output;
    bool opens;
};

class HidPortCapabilityTest : public HidPortTest,
                              public ::testing::WithParamInterface<CapabilityCase> {};

// The sizes are checked before anything is sent, so a refused bridge sees no set-up report and is
// left disconnected.
TEST_P(HidPortCapabilityTest, ReportsTooSmallForTheLayoutAreRefused) {
    const CapabilityCase& c = GetParam();
    auto device = plug(c.productId, c.input, c.output);
    if (c.opens) {
        HidPort port(device->path());
        EXPECT_EQ(port.capabilities(), (HidCapabilities{c.input, c.output}));
        return;
    }
    EXPECT_EQ(messageOf<UnableToOpenPortException>([&] { HidPort port(device->path()); }),
              L"HidPort::initializePort --  Port \"USB-HID\" can't be opened.");
    EXPECT_FALSE(device->hostConnected());
    EXPECT_FALSE(next(*device).has_value());  // a bridge got no configuration either
    // The temporary device lives until this declaration ends, which is long enough for the
    // constructor to finish.
    HidPort again(plug(kNative, 65, 65, -1, "other")->path());  // nothing was left held
}

// Three bytes, for id, count and one data byte, are the least in either direction. A bridge needs
// five for output, because its baud rate report is an id and four rate bytes; 4 is refused.
INSTANTIATE_TEST_SUITE_P(
    Lengths, HidPortCapabilityTest,
    ::testing::Values(CapabilityCase{kNative, 3, 3, true}, CapabilityCase{kNative, 2, 65, false},
                      CapabilityCase{kNative, 0, 65, false}, CapabilityCase{kNative, 65, 2, false},
                      CapabilityCase{kNative, 65, 0, false}, CapabilityCase{kBridge, 3, 5, true},
                      CapabilityCase{kBridge, 65, 4, false}),
    [](const auto& p) {
        return "pid" + std::to_string(p.param.productId) + "_I" + std::to_string(p.param.input) +
               "_O" + std::to_string(p.param.output);
    });

TEST_F(HidPortTest, PathsThatCannotBeOpened) {
    auto device = plug(kNative);
    std::wstring path = device->path();
    const std::wstring vendor = L"vid_" + std::wstring(L"a1b2");
    std::wstring upper = path;
    upper.replace(upper.find(vendor), vendor.size(), L"vid_A1B2");
    std::wstring missing = path;
    missing.replace(missing.rfind(L"#sim"), 4, L"#gone");

    // The first three fail the path check; the other three pass it and fail when the device is
    // opened, which gives the second message.
    const struct {
        std::wstring path;
        const wchar_t* message;
    } cases[] = {
        {upper, L"Invalide USB vendor and product ID"},
        {L"virtual:/tmp/hid#vid_a1b2&pid_0054&mi_01#x.1", L"Invalide USB vendor and product ID"},
        {L"", L"Invalide USB vendor and product ID"},
        {missing, L"Can not open port"},
        {L"other:hid#vid_a1b2&pid_0054#x", L"Can not open port"},
        {L"hidraw:hid#vid_a1b2&pid_0054#no-such-place", L"Can not open port"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(messageOf<UnableToOpenPortException>([&] { HidPort port(c.path); }), c.message);
    }
}

TEST_F(HidPortTest, BusyDeviceIsTriedTenTimes) {
    auto device = plug(kNative);
    auto first = std::make_unique<HidPort>(device->path());
    const std::uint64_t slept = clock_.sleptMilliseconds();
    EXPECT_EQ(messageOf<UnableToOpenPortException>([&] { HidPort second(device->path()); }),
              L"HidPort::openPort --  Port \"USB-HID\" can't be opened.");
    // Without a resident driver every attempt ends with the 750 ms hand-back wait.
    EXPECT_EQ(clock_.sleptMilliseconds() - slept, 10u * ResidentDriver::kResumeWaitMs);

    // The first port still works, and once it is closed the device opens again.
    ASSERT_TRUE(device->sendReport(inputReport("k").data(), 65));
    EXPECT_EQ(first->readByte(), 'k');
    // The device has to be released before the second port opens, since it admits one port at a
    // time.
    first.reset();
    HidPort second(device->path());
    ASSERT_TRUE(device->sendReport(inputReport("m").data(), 65));
    EXPECT_EQ(second.readByte(), 'm');
}

TEST_F(HidPortTest, BusyDeviceIsToldOnTheDebugChannel) {
    auto device = plug(kNative);
    HidPort first(device->path());
    const ScopedDebugCapture debug;
    EXPECT_THROW(HidPort second(device->path()), UnableToOpenPortException);
    const std::string info = *virtualHidSocketForPath(device->path()) + ".info";
    EXPECT_TRUE(debug.contains(L"VirtualHidBackend::open -- " + fromUtf8(info) +
                               L": locked by another program (flock)"));
}

// Without the udev rule a user may not open the device: that is no busy device, so no
// resident driver is asked, nothing waits, and the debug channel says why.
TEST_F(HidPortTest, PermissionDeniedIsAnOrdinaryOpenFailure) {
    auto device = plug(kNative);
    const std::wstring path = device->path();
    const std::string info = *virtualHidSocketForPath(path) + ".info";
    // The folder stays open to other users, while mode 0 on the .info file blocks the open; that
    // way the denial comes from the device's file and not from the folder.
    ASSERT_EQ(::chmod(folder_.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(info.c_str(), 0), 0);
    const std::wstring cause =
        L"VirtualHidBackend::open -- open " + fromUtf8(info) + L": Permission denied";

    // The callback's result is a single string, so message, sleep count and debug finding are
    // joined and compared in one go.
    const std::string outcome = kxtest::runUnprivileged([&] {
        const ScopedDebugCapture debug;
        std::string message = "opened";
        try {
            HidPort port(path);
        } catch (const KxException& e) {
            message = toUtf8(e.getMessage());
        }
        return message + "|slept " + std::to_string(clock_.sleptMilliseconds()) + "|" +
               (debug.contains(cause) ? "cause told" : "cause not told");
    });
    // A sleep count of 0 shows that the ten busy attempts were not made, as each would have slept
    // 750 ms.
    EXPECT_EQ(outcome, "Can not open port|slept 0|cause told");
}

// A HID device that records what the port asks of it.
class RecordingHid final : public HidBackend {
public:
    struct Call {
        std::string what;  // "set", "write" or "flush"
        Bytes report;
        friend bool operator==(const Call&, const Call&) = default;
        friend std::ostream& operator<<(std::ostream& os, const Call& c) {
            os << c.what;
            for (std::uint8_t b : c.report) {
                // int prints the byte as a number; a uint8_t would come out as a character.
                os << ' ' << int{b};
            }
            return os;
        }
    };

    std::vector<HidDeviceInfo> enumerate() override { return {}; }
    bool ownsPath(std::wstring_view path) const override {
        return path.substr(0, kPrefix.size()) == kPrefix;
    }
    HidOpenResult open(std::wstring_view /*path*/) override {
        // The handle keeps a reference to this object, so the backend has to outlive the ports
        // opened through it.
        return {std::make_unique<Handle>(*this), HidOpenError::None};
    }

    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    static constexpr std::wstring_view kPrefix = L"recording:";
    static constexpr std::uint16_t kOutputLength = 8;

private:
    class Handle final : public HidDeviceHandle {
    public:
        explicit Handle(RecordingHid& owner) : owner_(owner) {}
        std::optional<HidCapabilities> capabilities() override {
            return HidCapabilities{65, kOutputLength};
        }
        HidIoResult readInputReport(std::uint8_t* /*buffer*/, std::size_t /*capacity*/,
                                    std::uint32_t /*ms*/, const HidStopEvent& stop) override {
            // The endless poll relies on close signalling the stop event; without that the read
            // would not return.
            pollfd p{stop.fd(), POLLIN, 0};
            ::poll(&p, 1, -1);  // nothing ever arrives; closing ends the wait
            return {HidIoStatus::Stopped, 0, 0};
        }
        HidIoResult writeOutputReport(const std::uint8_t* data, std::size_t length,
                                      std::uint32_t /*ms*/, const HidStopEvent& /*stop*/) override {
            owner_.record("write", data, length);
            return {HidIoStatus::Done, length, 0};
        }
        bool setOutputReport(const std::uint8_t* data, std::size_t length) override {
            owner_.record("set", data, length);
            return true;
        }
        void flushInput() override { owner_.record("flush", nullptr, 0); }

    private:
        RecordingHid& owner_;
    };

    void record(const char* what, const std::uint8_t* data, std::size_t length) {
        std::lock_guard lock(mutex_);
        // A flush passes a null pointer and length 0, which makes an empty range and so an empty
        // report.
        calls_.push_back({what, Bytes(data, data + length)});
    }

    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

// The bridge's set-up reports go to the backend's set-report request, whole (O bytes), and
// the data to its output reports; a native device gets no set-up reports.
TEST_F(HidPortTest, BridgeSetUpReportsAreSetReportsAndDataAreOutputReports) {
    // In the bridge's write report, 4B 00 after A is left from the baud rate report before it, as
    // the write replaces only the first three bytes of the port's output buffer. The second rate,
    // 9600, is 0x2580. The two flushes come from opening and closing.
    const struct {
        std::uint16_t productId;
        std::vector<RecordingHid::Call> calls;
    } cases[] = {
        {kBridge,
         {{"set", {0xFB, 0x01, 0, 0, 0, 0, 0, 0}},
          {"flush", {}},
          {"set", {0xFD, 0x00, 0x00, 0x4B, 0x00, 0, 0, 0}},
          {"write", {0x02, 0x01, 'A', 0x4B, 0x00, 0, 0, 0}},
          {"set", {0xFD, 0x00, 0x00, 0x25, 0x80, 0, 0, 0}},
          {"flush", {}}}},
        {kNative, {{"flush", {}}, {"write", {0x02, 0x01, 'A', 0, 0, 0, 0, 0}}, {"flush", {}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.productId);
        RecordingHid backend;
        // Declared after the backend, so its scope ends before the backend does.
        const ScopedHidBackend installed(backend);
        wchar_t id[5];
        std::swprintf(id, std::size(id), L"%04x", unsigned{c.productId});
        const std::wstring path = L"recording:hid#vid_a1b2&pid_" + std::wstring(id) + L"#x";
        {
            // The inner scope closes the port before the comparison, so the flush made on closing
            // is among the recorded calls.
            HidPort port(path);
            port.writeByte('A');
            port.setBaudRate(9600);
        }
        EXPECT_EQ(backend.calls(), c.calls);
    }
}

TEST_F(HidPortTest, ClosingWithoutAReleasedDriverOnlyWaitsToFlush) {
    auto device = plug(kNative);
    auto port = std::make_unique<HidPort>(device->path());
    EXPECT_TRUE(device->hostConnected());
    const std::uint64_t slept = clock_.sleptMilliseconds();
    port.reset();
    // The 50 ms are the flush wait; the 750 ms hand-back wait does not occur, because no driver
    // had released the device for this port.
    EXPECT_EQ(clock_.sleptMilliseconds() - slept, 50u);
    EXPECT_FALSE(device->hostConnected());
}

TEST_F(HidPortTest, ConstructionSettlesFor300ms) {
    auto device = plug(kNative);
    const std::uint64_t slept = clock_.sleptMilliseconds();
    HidPort port(device->path());
    EXPECT_EQ(clock_.sleptMilliseconds() - slept, 50u + 300u);  // clearBuffers, then settling
}

TEST_F(HidPortTest, DeviceThatDropsOffLeavesAPortThatStillCloses) {
    auto device = plug(kNative);
    auto port = std::make_unique<HidPort>(device->path());
    device->unplug();
    EXPECT_EQ(port->readByte(), 0);
    // Closing has to come back although the device is already gone; the test would hang or fail
    // here otherwise.
    port.reset();
}

TEST_F(HidPortTest, DevicePathIsCopiedBounded) {
    auto device = plug(kNative);
    const std::wstring path = device->path();
    HidPort port(path);
    wchar_t small[10];
    std::fill(std::begin(small), std::end(small), L'#');
    // The return value is the full path length, not the copied one, so a caller can tell that nine
    // characters and a terminator were not enough.
    EXPECT_EQ(port.getDevicePath(small, 10), static_cast<int>(path.size()));
    EXPECT_EQ(std::wstring(small), path.substr(0, 9));
    wchar_t whole[300] = {};
    EXPECT_EQ(port.getDevicePath(whole, 300), static_cast<int>(path.size()));
    EXPECT_EQ(std::wstring(whole), path);
    // Null with capacity 0 asks only for the length.
    EXPECT_EQ(port.getDevicePath(nullptr, 0), static_cast<int>(path.size()));
}

}  // namespace
