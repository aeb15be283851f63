// The display as a virtual HID device, with this test as the host (the platform's virtual
// backend, not the library's HID port). Real time, bounded.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "devicelib/platform/HidBackend.h"
#include "devicelib/platform/HidStopEvent.h"
#include "devicelib/platform/RealClock.h"
#include "devicelib/platform/Text.h"
#include "devicelib/platform/VirtualClock.h"
#include "sim/SimulatedDisplay.h"
#include "sim/frontends/HidFrontEnd.h"

namespace kxsim {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kWaitMs = 5000;

class Host {
public:
    explicit Host(const std::wstring& path) {
        ZoDor::HidBackend* backend = ZoDor::hidBackendFor(path);
        if (backend != nullptr) {
            ZoDor::HidOpenResult r = backend->open(path);
            error_ = r.error;
            handle_ = std::move(r.handle);
        }
    }
    bool open() const { return handle_ != nullptr; }
    ZoDor::HidOpenError error() const { return error_; }
    ZoDor::HidDeviceHandle& handle() { return *handle_; }

    // Sends `bytes` in one output report of `length` bytes.
    void send(const Bytes& bytes, std::size_t length = 65) {
        Bytes report(length, 0);
        report[0] = 0x02;
        report[1] = static_cast<std::uint8_t>(bytes.size());
        std::copy(bytes.begin(), bytes.end(), report.begin() + 2);
        const ZoDor::HidIoResult r =
            handle_->writeOutputReport(report.data(), report.size(), kWaitMs, stop_);
        ASSERT_EQ(r.status, ZoDor::HidIoStatus::Done);
    }

    // The next input report, whole; empty on time-out.
    Bytes receive() {
        Bytes buffer(512);
        const ZoDor::HidIoResult r =
            handle_->readInputReport(buffer.data(), buffer.size(), kWaitMs, stop_);
        if (r.status != ZoDor::HidIoStatus::Done) {
            return {};
        }
        buffer.resize(r.bytes);
        return buffer;
    }

private:
    ZoDor::HidStopEvent stop_;
    ZoDor::HidOpenError error_ = ZoDor::HidOpenError::Failed;
    std::unique_ptr<ZoDor::HidDeviceHandle> handle_;
};

Bytes inputReport(const Bytes& payload, std::size_t length) {
    Bytes r(length, 0);
    r[0] = 0x01;
    r[1] = static_cast<std::uint8_t>(payload.size());
    std::copy(payload.begin(), payload.end(), r.begin() + 2);
    return r;
}

// The real clock, noting the polls that ran out their time once the test said it stops.
class WatchingClock final : public ZoDor::Clock {
public:
    void sleep(std::uint32_t ms) override { real_.sleep(ms); }
    std::uint32_t tickCount() override { return real_.tickCount(); }
    ZoDor::SystemTime localTime() override { return real_.localTime(); }
    ZoDor::SystemTime systemTime() override { return real_.systemTime(); }
    bool waitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::uint32_t ms,
                 const std::function<bool()>& pred) override {
        return real_.waitFor(cv, lock, ms, pred);
    }
    int poll(struct pollfd* fds, nfds_t count, std::uint32_t ms) override {
        {
            std::lock_guard lock(mutex_);
            ++polls_;
        }
        entered_.notify_all();
        const int rc = real_.poll(fds, count, ms);
        std::lock_guard lock(mutex_);
        if (rc == 0 && stopping_) {
            ++ranOutAfterStop_;
        }
        return rc;
    }

    bool waitForFirstPoll() {
        std::unique_lock lock(mutex_);
        return entered_.wait_for(lock, std::chrono::seconds(5), [this] { return polls_ > 0; });
    }
    void markStopping() {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    int ranOutAfterStop() const {
        std::lock_guard lock(mutex_);
        return ranOutAfterStop_;
    }

private:
    ZoDor::RealClock real_;
    mutable std::mutex mutex_;
    std::condition_variable entered_;
    int polls_ = 0;
    bool stopping_ = false;
    int ranOutAfterStop_ = 0;
};

class HidFrontEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Short: the folder becomes part of Unix socket paths (at most 107 bytes).
        char dir[] = "/tmp/kxhid-XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        dir_ = dir;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    HidOptions options() const {
        HidOptions o;
        o.directory = dir_.string();
        return o;
    }

    std::filesystem::path dir_;
};

TEST_F(HidFrontEndTest, NativeDeviceAnswersInInputReportsOfItsLength) {
    SimulatedDisplay display;  // code 84
    HidOptions o = options();
    o.inputReportLength = 9;  // 7 payload bytes per report
    HidFrontEnd hid(display, o);
    EXPECT_EQ(hid.productId(), 0x0054);
    EXPECT_FALSE(hid.serialBridge());
    const std::string path = ZoDor::toUtf8(hid.path());
    EXPECT_NE(path.find("&pid_0054&mi_00#"), std::string::npos) << path;

    Host host(hid.path());
    ASSERT_TRUE(host.open());
    host.send({0xFF});
    EXPECT_EQ(host.receive(), inputReport({0xFE, 0x54}, 9));
    // The 17-byte serial answer: reports of 7, 7 and 3.
    host.send({0x79, 0x54, 0x01, 0x41, 0x16});
    EXPECT_EQ(host.receive(), inputReport({0x79, 0x54, 0x0D, 0x41, '1', '0', '8'}, 9));
    EXPECT_EQ(host.receive(), inputReport({'4', 'A', '1', '-', '2', '4', '0'}, 9));
    EXPECT_EQ(host.receive(), inputReport({'0', '1', 0x16}, 9));
}

TEST_F(HidFrontEndTest, SerialBridgeTakesItsConfigurationReports) {
    SimulatedDisplay display(DisplayConfig::forModel(5));
    HidFrontEnd hid(display, options());
    EXPECT_EQ(hid.productId(), 0x0005);
    EXPECT_TRUE(hid.serialBridge());

    Host host(hid.path());
    ASSERT_TRUE(host.open());
    const Bytes init = {0xFB, 0x01};
    const Bytes baud = {0xFD, 0x00, 0x01, 0xC2, 0x00};  // 115200
    ASSERT_TRUE(host.handle().setOutputReport(init.data(), init.size()));
    ASSERT_TRUE(host.handle().setOutputReport(baud.data(), baud.size()));
    // The display's own line runs at that rate too, or nothing would get through the bridge.
    display.updateState([](DisplayState& s) { s.line.rate = 115200; });
    host.send({0xFF});
    // Reports are handled in order: once the answer is here the set-up was taken.
    EXPECT_EQ(host.receive(), inputReport({0xFE, 0x05}, 65));
    EXPECT_TRUE(hid.bridgeInitialised());
    EXPECT_EQ(hid.bridgeBaudRate(), 115200U);
}

TEST_F(HidFrontEndTest, DropsOffAfterAnsweringAndComesBackUnderANewPath) {
    DisplayConfig cfg;
    cfg.misbehaviour.dropOffAfterRequests = 1;
    SimulatedDisplay display(cfg);
    HidFrontEnd hid(display, options());
    const std::wstring first = hid.path();
    {
        Host host(first);
        ASSERT_TRUE(host.open());
        host.send({0xFF});
        EXPECT_EQ(host.receive(), inputReport({0xFE, 0x54}, 65));
        EXPECT_TRUE(host.receive().empty());  // gone: the connection ends
    }
    display.comeBack();
    const std::wstring second = hid.waitForNewPath(first, kWaitMs);
    ASSERT_FALSE(second.empty());
    EXPECT_NE(second, first);
    Host host(second);
    ASSERT_TRUE(host.open());
    host.send({0xFF});
    EXPECT_EQ(host.receive(), inputReport({0xFE, 0x54}, 65));
}

TEST_F(HidFrontEndTest, ComesBackAfterItsTimeOnTheVirtualClockEvenIfAwayOnlyBriefly) {
    ZoDor::VirtualClock clock;
    ZoDor::ScopedClockOverride override(clock);
    DisplayConfig cfg;
    cfg.misbehaviour.comeBackAfterMs = 3000;
    SimulatedDisplay display(cfg);
    HidFrontEnd hid(display, options());
    const std::wstring first = hid.path();
    display.dropOff();
    clock.advance(3000);  // back before the front end may have looked
    const std::wstring second = hid.waitForNewPath(first, 10000);
    EXPECT_FALSE(second.empty());
    EXPECT_NE(second, first);
    EXPECT_EQ(hid.path(), second);
}

TEST_F(HidFrontEndTest, BusyDeviceCannotBeOpenedUntilReleased) {
    DisplayConfig cfg;
    cfg.misbehaviour.busyPort = true;
    SimulatedDisplay display(cfg);
    HidFrontEnd hid(display, options());
    {
        Host host(hid.path());
        EXPECT_FALSE(host.open());
        EXPECT_EQ(host.error(), ZoDor::HidOpenError::Busy);
    }
    hid.setBusy(false);
    Host host(hid.path());
    EXPECT_TRUE(host.open());
}

// Stopping the front end must wake its wait for the next report, not let it run out (an
// embedded display would hold up the end of the program by up to that wait).
TEST_F(HidFrontEndTest, StoppingWakesItsWaitForReports) {
    WatchingClock clock;
    const ZoDor::ScopedClockOverride clockOverride(clock);
    SimulatedDisplay display;
    auto hid = std::make_unique<HidFrontEnd>(display, options());
    ASSERT_TRUE(clock.waitForFirstPoll());
    clock.markStopping();
    hid.reset();
    EXPECT_EQ(clock.ranOutAfterStop(), 0);
}

// What the display sends on its own (a monitor stream) reaches the host between its requests.
TEST_F(HidFrontEndTest, MonitorStreamGoesOutWithoutARequest) {
    SimulatedDisplay display;  // code 84
    HidFrontEnd hid(display, options());
    Host host(hid.path());
    ASSERT_TRUE(host.open());
    const Bytes ack = {0x79, 0x54, 0x02, 0x07, 0x7E, 0x16};
    host.send({0x79, 0x54, 0x01, 0x07, 0x16});
    EXPECT_EQ(host.receive(), inputReport(ack, 65));
    host.send({0x79, 0x54, 0x02, 0x0B, 0x01, 0x16});
    EXPECT_EQ(host.receive(), inputReport(ack, 65));

    display.showCells({0x07});
    EXPECT_EQ(host.receive(),
              inputReport({0x79, 0x54, 0x0A, 0x1B, 0xFF, 0, 0, 0, 0, 0, 0, 0x01, 0x07, 0x16}, 65));
}

}  // namespace
}  // namespace kxsim
