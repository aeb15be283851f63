/*
 * Plays a display's answers to a caller in the same process as a timed byte stream. A write hands
 * its bytes to the display and then collects the answers into inbound_, each byte stamped with the
 * microsecond it arrives; reads take bytes from the front whose time has come and sleep towards
 * the next stamp or their deadline. lineFreeMicros_ carries the end of the schedule from one
 * collection to the next, so stamps never go down along the queue. The transcript has its own
 * mutex, while the queue and the baud rate are unlocked and belong to the port's one thread.
 */
#include "sim/frontends/SimulatedPort.h"

#include <algorithm>

#include "devicelib/core/error/PortException.h"
#include "devicelib/platform/Clock.h"
#include "sim/frontends/LinePacing.h"

namespace kxsim {
namespace {

constexpr std::uint32_t kComConstantMs = 1000;
constexpr std::uint32_t kComStandardMultiplierMs = 100;
constexpr std::uint32_t kComSlowMultiplierMs = 300;
constexpr std::uint32_t kHidWaitMs = 2000;
constexpr std::uint32_t kPurgeWaitMs = 50;
constexpr std::wstring_view kQuote = L"\"";

ZoDor::PortType defaultType(PortSemantics semantics) {
    return semantics == PortSemantics::Com ? ZoDor::PortType::StandardSerial
                                           : ZoDor::PortType::UsbHid;
}

}  // namespace

// portType_ reads options_, which works because the class declares options_ first; the parameter
// has been moved from by then, so the body takes the name from options_ too. A busy port is
// reported before a missing one.
SimulatedPort::SimulatedPort(SimulatedDisplay& display, PortSemantics semantics,
                             SimulatedPortOptions options)
    : display_(display),
      semantics_(semantics),
      options_(std::move(options)),
      portType_(options_.portType.value_or(defaultType(semantics))) {
    const std::wstring& name = options_.name;
    if (display_.misbehaviour().busyPort) {
        ZoDor::raise<ZoDor::UnableToOpenPortException>({L"SimulatedPort::openPort -- ", L" Port ",
                                                        kQuote, name, kQuote,
                                                        L" can't be opened."});
    }
    if (!display_.connected()) {
        if (semantics_ == PortSemantics::Com) {
            ZoDor::raise<ZoDor::ErrorOnInitializationException>(
                {L"SimulatedPort::setPortParameters -- ",
                 L" Error while reading Settings for Port ", kQuote, name, kQuote, L" "});
        }
        ZoDor::raise<ZoDor::UnableToOpenPortException>({L"Can not open port"});
    }
    // Whatever the display still had to say belongs to an earlier connection.
    display_.takeOutput();
    timeline_.nowMs();
}

std::uint32_t SimulatedPort::comMultiplierMs() const {
    return portType_ == ZoDor::PortType::StandardSerial ? kComStandardMultiplierMs
                                                        : kComSlowMultiplierMs;
}

std::size_t SimulatedPort::hidPayload(std::uint16_t reportLength) const {
    // Two bytes of a report are not payload, so a length of 65 carries 63. The result is at least
    // 1, which keeps the loops that step by it moving.
    return std::max<std::size_t>(1, reportLength > 2 ? reportLength - 2U : 1U);
}

void SimulatedPort::writeBuffer(const std::uint8_t* data, std::uint32_t length) {
    // Checked before the length, so even an empty write throws once the display has dropped off.
    if (!display_.connected()) {
        if (semantics_ == PortSemantics::Hid) {
            ZoDor::raise<ZoDor::CannotWriteToPortException>({L"Error writing data to port"});
        }
        ZoDor::raise<ZoDor::CannotWriteToPortException>({L"SimulatedPort::writeBuffer -- ",
                                                         L"Error while writing Buffer to port ",
                                                         kQuote, options_.name, kQuote, L"."});
    }
    if (length == 0) {
        return;
    }
    // The caller is held for the line time before the display sees the first byte. At 19200 baud a
    // byte takes 573 us, so 10 bytes on a Com port take 5730 us; 100 bytes on a Hid port with
    // 65-byte reports go as 63 + 37, two reports of 1000 us each without a bridge.
    if (display_.pacing()) {
        if (semantics_ == PortSemantics::Com) {
            timeline_.sleepMicros(length * byteTimeMicros(baudRate_));
        } else {
            const std::size_t payload = hidPayload(options_.outputReportLength);
            for (std::size_t done = 0; done < length; done += payload) {
                const std::size_t count = std::min<std::size_t>(payload, length - done);
                timeline_.sleepMicros(hidReportMicros(count, options_.serialBridge, baudRate_));
            }
        }
    }
    {
        std::lock_guard lock(transcriptMutex_);
        transcript_.record(Direction::ToDevice, {data, length});
    }
    if (options_.serialBridge) {
        display_.receiveAt(baudRate_, {data, length});
    } else {
        display_.receive({data, length});
    }
    collectAnswers();
}

void SimulatedPort::writeByte(std::uint8_t value) { writeBuffer(&value, 1); }

// Moves the display's pending output into inbound_ and gives each byte its arrival time. Delays
// count from this call, so reads and purges call it again to pick up output made since.
void SimulatedPort::collectAnswers() {
    std::vector<Delivery> deliveries = display_.takeOutput();
    if (deliveries.empty()) {
        return;
    }
    const std::uint64_t now = timeline_.nowMicros();
    const bool pacing = display_.pacing();
    for (Delivery& d : deliveries) {
        // Skipped before any time is reserved, so a lost answer does not push back the ones after
        // it.
        if (options_.serialBridge && d.lineRate != baudRate_) {
            continue;  // sent at another rate than the bridge listens at: only noise arrives
        }
        // An answer starts after its delay or when the line is free, whichever is later. With two
        // answers both delayed 10 ms and the first taking 5730 us, the first starts at now + 10000
        // and the second at now + 15730. Without pacing the bytes of an answer all share one
        // stamp.
        std::uint64_t t = std::max(now + std::uint64_t{d.delayMs} * 1000, lineFreeMicros_);
        if (semantics_ == PortSemantics::Com) {
            const std::uint64_t step = pacing ? byteTimeMicros(baudRate_) : 0;
            for (std::uint8_t b : d.bytes) {
                t += step;
                inbound_.push_back({b, t});
            }
        } else {
            const std::size_t payload = hidPayload(options_.inputReportLength);
            for (std::size_t i = 0; i < d.bytes.size(); i += payload) {
                const std::size_t count = std::min(payload, d.bytes.size() - i);
                // A report arrives as a whole, so its bytes share the stamp of its end.
                if (pacing) {
                    t += hidReportMicros(count, options_.serialBridge, baudRate_);
                }
                for (std::size_t k = 0; k < count; ++k) {
                    inbound_.push_back({d.bytes[i + k], t});
                }
            }
        }
        lineFreeMicros_ = t;
    }
}

// Takes up to `length` bytes that have arrived, without waiting. Stopping at the first byte still
// due is enough because stamps never go down.
std::uint32_t SimulatedPort::takeArrived(std::uint8_t* data, std::uint32_t length) {
    const std::uint64_t now = timeline_.nowMicros();
    std::uint32_t n = 0;
    while (n < length && !inbound_.empty() && inbound_.front().atMicros <= now) {
        data[n++] = inbound_.front().byte;
        inbound_.pop_front();
    }
    return n;
}

// One wait of a read: returns as soon as `length` bytes are there, or with what came by the
// deadline. Arrived bytes are taken before the deadline is tested, so a byte stamped exactly at
// the deadline still counts.
std::uint32_t SimulatedPort::readOnce(std::uint8_t* data, std::uint32_t length,
                                      std::uint32_t timeoutMs) {
    const std::uint64_t deadline = timeline_.nowMicros() + std::uint64_t{timeoutMs} * 1000;
    std::uint32_t got = 0;
    for (;;) {
        collectAnswers();
        got += takeArrived(data + got, length - got);
        if (got == length) {
            return got;
        }
        const std::uint64_t now = timeline_.nowMicros();
        if (now >= deadline) {
            return got;
        }
        // Nothing queued can arrive in time, so one sleep covers the rest of the wait; output the
        // display makes meanwhile is collected in the round after it.
        if (inbound_.empty() || inbound_.front().atMicros > deadline) {
            timeline_.sleepUntilMicros(deadline);
        } else {
            timeline_.sleepUntilMicros(inbound_.front().atMicros);
        }
    }
}

void SimulatedPort::recordRead(const std::uint8_t* data, std::uint32_t count) {
    std::lock_guard lock(transcriptMutex_);
    transcript_.record(Direction::FromDevice, {data, count});
}

std::uint32_t SimulatedPort::readBuffer(std::uint8_t* data, std::uint32_t length) {
    if (length == 0) {
        return 0;
    }
    std::uint32_t got = 0;
    if (semantics_ == PortSemantics::Hid) {
        got = readOnce(data, length, kHidWaitMs);
        if (got < length) {
            got += readOnce(data + got, length - got, kHidWaitMs);
        }
        recordRead(data, got);
        return got;
    }
    // The second wait is sized for the missing bytes only. For 10 bytes on a StandardSerial port
    // the first wait is up to 1000 + 100 * 10 = 2000 ms; if 4 came, the second is up to 1000 + 100
    // * 6 = 1600 ms. A partial read is returned, and only an empty one throws.
    const std::uint32_t k = comMultiplierMs();
    got = readOnce(data, length, kComConstantMs + k * length);
    if (got < length) {
        const std::uint32_t rest = length - got;
        got += readOnce(data + got, rest, kComConstantMs + k * rest);
    }
    recordRead(data, got);
    if (got == 0) {
        ZoDor::raise<ZoDor::CannotReadFromPortException>({L"SimulatedPort::readBuffer -- ",
                                                          L" Error while reading from port ",
                                                          kQuote, options_.name, kQuote, L"."});
    }
    return got;
}

std::uint8_t SimulatedPort::readByte() {
    std::uint8_t b = 0;
    // One wait here, not the two of readBuffer. The returned 0 can also be a byte the display
    // sent.
    if (semantics_ == PortSemantics::Hid) {
        const std::uint32_t got = readOnce(&b, 1, kHidWaitMs);
        recordRead(&b, got);
        return got == 1 ? b : 0;
    }
    const std::uint32_t timeout = kComConstantMs + comMultiplierMs();
    // The second wait runs only if the first stayed empty, so a silent StandardSerial port throws
    // after 2 * 1100 ms.
    if (readOnce(&b, 1, timeout) == 1 || readOnce(&b, 1, timeout) == 1) {
        recordRead(&b, 1);
        return b;
    }
    ZoDor::raise<ZoDor::CannotReadFromPortException>(
        {L"SimulatedPort::readByte --", L" Error while reading from port ", kQuote, options_.name,
         kQuote, L". No Byte arrived."});
}

void SimulatedPort::clearBuffers() {
    ZoDor::currentClock().sleep(kPurgeWaitMs);
    // Collected after the sleep, so that answers made during it are discarded too if they are
    // already due. lineFreeMicros_ stays as it is, and later answers still queue behind the bytes
    // that remain.
    collectAnswers();
    const std::uint64_t now = timeline_.nowMicros();
    while (!inbound_.empty() && inbound_.front().atMicros <= now) {
        inbound_.pop_front();
    }
}

// Bytes already in inbound_ keep their times. The new rate applies to later writes and to answers
// not collected yet, which a bridge then compares with it.
void SimulatedPort::setBaudRate(std::uint32_t rate) { baudRate_ = rate; }

std::uint32_t SimulatedPort::getBaudRate() { return baudRate_; }

bool SimulatedPort::canSwitchBaudRate() {
    return semantics_ == PortSemantics::Hid && options_.serialBridge;
}

ZoDor::PortType SimulatedPort::getPortType() { return portType_; }

Transcript SimulatedPort::transcript() const {
    std::lock_guard lock(transcriptMutex_);
    return transcript_;
}

std::vector<std::uint8_t> SimulatedPort::written() const {
    std::lock_guard lock(transcriptMutex_);
    return transcript_.bytes(Direction::ToDevice);
}

std::vector<std::uint8_t> SimulatedPort::read() const {
    std::lock_guard lock(transcriptMutex_);
    return transcript_.bytes(Direction::FromDevice);
}

void SimulatedPort::clearTranscript() {
    std::lock_guard lock(transcriptMutex_);
    transcript_.clear();
}

// Counts only what has been collected; output still held by the display is not in it. Reads the
// queue without a lock, so it is for the port's own thread.
std::size_t SimulatedPort::pendingBytes() const { return inbound_.size(); }

}  // namespace kxsim
