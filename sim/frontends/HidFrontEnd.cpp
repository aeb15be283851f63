/*
 * Runs a simulated display behind a virtual HID device. One thread, serve(), first brings the
 * device in line with the display's connection, then waits for a report, hands its bytes to the
 * display and sends back what the display put out. Other threads ask for the path, wait for a new
 * one or switch the busy lock; mutex_ guards the plug state, path and lock they share with
 * serve(), while the stop flag, bridge settings and line time are atomics. changed_ signals both a
 * plug change and the stop.
 */
#include "sim/frontends/HidFrontEnd.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <system_error>

#include "devicelib/platform/Clock.h"
#include "devicelib/platform/VirtualHidDevice.h"
#include "devicelib/platform/VirtualHidPath.h"
#include "sim/frontends/LinePacing.h"
#include "sim/model/ModelTable.h"

namespace kxsim {
namespace {

constexpr std::uint8_t kDataToDevice = 0x02;
constexpr std::uint8_t kDataFromDevice = 0x01;
constexpr std::uint8_t kBridgeInit = 0xFB;
constexpr std::uint8_t kBridgeBaud = 0xFD;
// Also bounds how long serve() can sit in a receive before it looks at the display's connection
// again.
constexpr std::uint32_t kReceiveMs = 100;
constexpr std::uint32_t kUnpluggedPollMs = 50;

// The process id keeps names apart between processes, the counter between devices of one process.
std::string defaultName() {
    static std::atomic<unsigned> counter{0};
    return "kxsim" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

}  // namespace

// The initialisers build on each other in the order the members are declared: productId_ reads
// options_, and serialBridge_ reads productId_. They must use options_, since the parameter has
// been moved from. The thread starts last, when everything it reads is set, so the body needs no
// lock.
HidFrontEnd::HidFrontEnd(SimulatedDisplay& display, HidOptions options)
    : display_(display),
      options_(std::move(options)),
      productId_(options_.productId != 0
                     ? options_.productId
                     : ModelTable::defaultProductId(display.state().deviceType)),
      serialBridge_(options_.serialBridge.value_or(!ModelTable::isNativeProductId(productId_))) {
    ZoDor::VirtualHidDescription d;
    d.vendorId = options_.vendorId;
    d.productId = productId_;
    d.interfaceNumber = options_.interfaceNumber;
    d.inputReportLength = options_.inputReportLength;
    d.outputReportLength = options_.outputReportLength;
    d.name = options_.name.empty() ? defaultName() : options_.name;
    device_ = std::make_unique<ZoDor::VirtualHidDevice>(d, options_.directory);
    path_ = device_->path();
    // Reconnections from before this point are taken as seen; otherwise the first followDisplay
    // would plug the device out and in again.
    seenReconnections_ = display_.reconnections();
    if (display_.misbehaviour().busyPort) {
        busy_ = true;
        applyBusyLocked();
    }
    if (!display_.connected()) {
        device_->unplug();
        plugged_ = false;
        path_.clear();
    } else if (options_.onPlugIn) {
        // This first call runs on the constructing thread; later ones come from followDisplay on
        // the front end's own thread.
        options_.onPlugIn(path_);
    }
    thread_ = std::thread([this] { serve(); });
}

HidFrontEnd::~HidFrontEnd() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        // Unplugging wakes a receive wait of the thread at once; stop_ keeps the device from
        // being plugged in again.
        device_->unplug();
    }
    changed_.notify_all();
    // Joined without the mutex, because followDisplay and pause take it on their way out.
    thread_.join();
    std::lock_guard lock(mutex_);
    if (busyLock_ >= 0) {
        ::close(busyLock_);
        busyLock_ = -1;
    }
}

std::wstring HidFrontEnd::path() const {
    std::lock_guard lock(mutex_);
    return path_;
}

// Returns at once when a path other than `old` is already there, even with `ms` 0. Rounds that run
// their full time for 120 ms are 50, 50 and 20.
std::wstring HidFrontEnd::waitForNewPath(const std::wstring& old, std::uint32_t ms) {
    // In short rounds: a virtual clock counts a whole wait as passed after a brief real
    // slice, and the front-end thread needs real time to plug the device in.
    constexpr std::uint32_t kRoundMs = 50;
    ZoDor::Clock& clock = ZoDor::currentClock();
    const std::uint32_t start = clock.tickCount();
    const auto plugged = [&] { return !path_.empty() && path_ != old; };
    std::unique_lock lock(mutex_);
    while (!plugged()) {
        const std::uint32_t elapsed = clock.tickCount() - start;
        if (elapsed >= ms) {
            return {};
        }
        clock.waitFor(changed_, lock, std::min(kRoundMs, ms - elapsed), plugged);
    }
    return path_;
}

// The wish is kept while the device is unplugged; followDisplay applies it after plugging in.
void HidFrontEnd::setBusy(bool busy) {
    std::lock_guard lock(mutex_);
    busy_ = busy;
    applyBusyLocked();
}

// The lock of the device's descriptor file is how an open handle shows to other hosts.
void HidFrontEnd::applyBusyLocked() {
    // The caller holds mutex_, except in the constructor. Closing the descriptor drops the lock.
    if (busyLock_ >= 0 && (!busy_ || !plugged_)) {
        ::close(busyLock_);
        busyLock_ = -1;
    }
    if (!busy_ || !plugged_ || busyLock_ >= 0) {
        return;
    }
    const std::optional<std::string> socket = ZoDor::virtualHidSocketForPath(path_);
    if (!socket) {
        return;
    }
    const std::string info = *socket + std::string(ZoDor::kVirtualHidInfoSuffix);
    const int fd = ::open(info.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category(), "busy HID device");
    }
    // Non-blocking, so a lock held elsewhere raises an error instead of stalling everyone who
    // needs mutex_.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, as close may change errno.
        const int e = errno;
        ::close(fd);
        throw std::system_error(e, std::generic_category(), "busy HID device lock");
    }
    busyLock_ = fd;
}

// Returns true when the time ran out and work may go on, false when the front end is stopping. It
// takes mutex_, so it must not be called with that held.
bool HidFrontEnd::pause(std::uint32_t ms) {
    if (ms == 0) {
        return !stop_;
    }
    std::unique_lock lock(mutex_);
    return !ZoDor::currentClock().waitFor(changed_, lock, ms, [this] { return stop_.load(); });
}

void HidFrontEnd::followDisplay() {
    const bool connected = display_.connected();
    const unsigned reconnections = display_.reconnections();
    std::wstring newPath;
    {
        std::lock_guard lock(mutex_);
        // Checked under the mutex that the destructor holds while it sets the flag and unplugs, so
        // no plug-in can follow that unplugging.
        if (stop_) {
            return;
        }
        if (reconnections != seenReconnections_ && plugged_) {
            // It was away and back before this thread looked: it still re-enumerates.
            device_->unplug();
            plugged_ = false;
            path_.clear();
        }
        seenReconnections_ = reconnections;
        if (connected == plugged_) {
            return;
        }
        if (!connected) {
            device_->unplug();
            plugged_ = false;
            path_.clear();
        } else {
            device_->plugIn();
            plugged_ = true;
            // The path must be set before applyBusyLocked, which finds the file to lock through
            // it.
            path_ = device_->path();
            newPath = path_;
        }
        applyBusyLocked();
    }
    changed_.notify_all();
    // Called after the mutex is released, so the callback may itself call path().
    if (!newPath.empty() && options_.onPlugIn) {
        options_.onPlugIn(newPath);
    }
}

void HidFrontEnd::handleReport(const std::vector<std::uint8_t>& report) {
    if (report.empty()) {
        return;
    }
    switch (report[0]) {
        case kDataToDevice: {
            if (report.size() < 2) {
                return;
            }
            // The announced count is cut to what arrived: a 65-byte report that claims 200 yields
            // 63 bytes.
            const std::size_t count = std::min<std::size_t>(report[1], report.size() - 2);
            if (count == 0) {
                return;
            }
            if (display_.pacing()) {
                const std::uint64_t micros = hidReportMicros(count, serialBridge_, bridgeBaud_);
                lineMicros_ += micros;
                pacer_.received(micros);
            }
            if (serialBridge_) {
                display_.receiveAt(bridgeBaud_, {report.data() + 2, count});
            } else {
                display_.receive({report.data() + 2, count});
            }
            sendAnswers();
            return;
        }
        case kBridgeInit:
            if (serialBridge_ && report.size() >= 2 && report[1] == 0x01) {
                bridgeInitialised_ = true;
            }
            return;
        case kBridgeBaud:
            if (serialBridge_ && report.size() >= 5) {
                // Bytes 00 00 4B 00 after the id give 0x4B00, which is 19200. The rate holds from
                // the next data report on.
                bridgeBaud_ = (std::uint32_t{report[1]} << 24) | (std::uint32_t{report[2]} << 16) |
                              (std::uint32_t{report[3]} << 8) | report[4];
            }
            return;
        default:
            return;
    }
}

void HidFrontEnd::sendAnswers() {
    // At least 3 leaves room for one byte after id and count; with a payload of 0 the loop below
    // would never advance. The upper limit of 255 is what the count byte can hold. With 65-byte
    // reports the payload is 63, so 150 bytes go out as 63, 63 and 24.
    const std::size_t length = std::max<std::size_t>(options_.inputReportLength, 3);
    const std::size_t payload = std::min<std::size_t>(length - 2, 255);
    const bool pacing = display_.pacing();
    std::vector<std::uint8_t> report(length, 0);
    // Each answer's delay counts from the request, not from the answer before it.
    const std::uint64_t made = LinePacer::now();
    std::uint32_t waitedMs = 0;
    const std::vector<Delivery> deliveries = display_.takeOutput();
    if (deliveries.empty()) {
        return;  // the request goes on in the next report
    }
    for (const Delivery& d : deliveries) {
        if (serialBridge_ && d.lineRate != bridgeBaud_) {
            continue;  // the bridge listens at another rate: nothing readable comes through
        }
        // Widened before multiplying, since a long delay in microseconds would overflow 32 bits.
        const std::uint64_t notBefore = made + std::uint64_t{d.delayMs} * 1000;
        // Waits only for what is still missing: delays of 30 and 50 ms pause 30, then 20. When
        // pacing, notBefore carries the delay instead.
        if (!pacing && d.delayMs > waitedMs) {
            if (!pause(d.delayMs - waitedMs)) {
                return;
            }
            waitedMs = d.delayMs;
        }
        for (std::size_t i = 0; i < d.bytes.size(); i += payload) {
            const std::size_t count = std::min(payload, d.bytes.size() - i);
            if (pacing) {
                // A report goes out once it has crossed the line, back to back with the one
                // before it.
                const std::uint64_t micros = hidReportMicros(count, serialBridge_, bridgeBaud_);
                lineMicros_ += micros;
                if (!pacer_.waitUntil(pacer_.reserve(micros, notBefore))) {
                    return;
                }
            }
            // The buffer is reused, so a short last piece would otherwise be padded with bytes of
            // the piece before.
            std::fill(report.begin(), report.end(), 0);
            report[0] = kDataFromDevice;
            report[1] = static_cast<std::uint8_t>(count);
            std::copy_n(d.bytes.begin() + static_cast<std::ptrdiff_t>(i), count,
                        report.begin() + 2);
            if (!device_->sendReport(report.data(), report.size())) {
                return;  // no host, or it stopped reading: the answer is lost
            }
        }
    }
}

void HidFrontEnd::serve() {
    std::vector<std::uint8_t> report;
    while (!stop_) {
        followDisplay();
        bool plugged = false;
        {
            // Only a copy is taken under the mutex. The receive runs without it, so path() is not
            // held up and the destructor can unplug to wake it.
            std::lock_guard lock(mutex_);
            plugged = plugged_;
        }
        if (!plugged) {
            // The result can be ignored, because the loop tests stop_ next.
            pause(kUnpluggedPollMs);
            continue;
        }
        if (device_->receiveReport(report, kReceiveMs)) {
            handleReport(report);
        } else {
            // What the display sends on its own (a monitor stream) goes out between requests.
            sendAnswers();
        }
    }
}

}  // namespace kxsim
