// How long a main-firmware upload takes against a simulated display that paces its bytes at
// the line rate, on the real clock, and how close that comes to the protocol's own limit:
// the time the bytes need on the wire plus the waits the protocols mandate.
//
//  - EPROM loader on a pseudo-terminal COM port at 19200 baud (8-O-1: 11 bits a byte), two
//    banks, 64 KiB of records (32 KiB of record text per bank, 16 data bytes a record).
//  - IAP loader on a native virtual HID device (64-byte reports, one report a millisecond in
//    each direction), the same 64 KiB of records in one file; the display is back on USB
//    before the loader's first look after each restart.
//
// The waits are those the library's clock seam sees on the uploading thread (the strategies'
// waits and the ports' own); the wire time comes from the simulated display's record of what
// crossed the line. Counters: limit_s, wire_s, waits_s, ratio = measured / limit.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "bench/ThreadWaitClock.h"
#include "devicelib/core/KestrixDevice.h"
#include "devicelib/platform/Clock.h"
#include "devicelib/platform/Text.h"
#include "sim/SimulatedDisplay.h"
#include "sim/frontends/HidFrontEnd.h"
#include "sim/frontends/PtyFrontEnd.h"
#include "sim/model/DisplayConfig.h"

namespace {

constexpr std::size_t kRecordText = std::size_t{64} * 1024;
constexpr std::size_t kDataPerRecord = 16;
constexpr std::size_t kRecordChars = 1 + 2 * (kDataPerRecord + 5);  // ":" LL AAAA TT data CC
constexpr double kComByteSeconds = 11.0 / 19200.0;
constexpr double kHidReportSeconds = 0.001;
constexpr std::size_t kHidPayload = 63;  // a 64-byte report without its id and count

using CountingClock = kxbench::ThreadWaitClock;

std::string hexRecord(std::uint8_t type, std::uint32_t address, const std::uint8_t* data,
                      std::size_t count) {
    std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(count),
                                       static_cast<std::uint8_t>(address >> 8),
                                       static_cast<std::uint8_t>(address), type};
    bytes.insert(bytes.end(), data, data + count);
    unsigned sum = 0;
    for (std::uint8_t b : bytes) {
        sum += b;
    }
    bytes.push_back(static_cast<std::uint8_t>(0x100 - (sum & 0xFF)));
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text = ":";
    for (std::uint8_t b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0F];
    }
    return text + "\r\n";
}

// Record text of about `chars` characters (without line ends), ending with end-of-file.
std::string firmwareText(std::size_t chars, std::uint8_t seed) {
    std::string text;
    std::uint8_t data[kDataPerRecord];
    const std::size_t records = (chars - 11) / kRecordChars;
    for (std::size_t r = 0; r < records; ++r) {
        for (std::size_t i = 0; i < kDataPerRecord; ++i) {
            data[i] = static_cast<std::uint8_t>(r * 31 + i * 7 + seed);
        }
        text +=
            hexRecord(0x00, static_cast<std::uint32_t>(r * kDataPerRecord), data, kDataPerRecord);
    }
    return text + hexRecord(0x01, 0, nullptr, 0);
}

// A folder with the settings pointing into it while it lives.
class Workspace {
public:
    Workspace() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kestrix-fw-XXXXXX");
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::system_error(errno, std::generic_category(), "mkdtemp");
        }
        folder_ = pattern;
        std::filesystem::create_directory(folder_ + "/hid");
        setenv("KESTRIX_COM_MAP", map().c_str(), 1);
        setenv("KESTRIX_VIRTUAL_HID_DIR", (folder_ + "/hid").c_str(), 1);
    }
    ~Workspace() {
        unsetenv("KESTRIX_COM_MAP");
        unsetenv("KESTRIX_VIRTUAL_HID_DIR");
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    std::string map() const { return folder_ + "/com.map"; }
    std::wstring write(const std::string& name, const std::string& text) const {
        std::ofstream(folder_ + "/" + name, std::ios::binary) << text;
        return ZoDor::fromUtf8(folder_ + "/" + name);
    }

private:
    std::string folder_;
};

void report(benchmark::State& state, double measured, double wire, std::uint64_t waitsMs) {
    const double limit = wire + static_cast<double>(waitsMs) / 1000.0;
    state.counters["measured_s"] = measured;
    state.counters["limit_s"] = limit;
    state.counters["wire_s"] = wire;
    state.counters["waits_s"] = static_cast<double>(waitsMs) / 1000.0;
    state.counters["ratio"] = measured / limit;
}

void epromOnComPort(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        // Before the display's threads, which use the clock too, and after them.
        CountingClock clock(std::this_thread::get_id());
        ZoDor::ScopedClockOverride useClock(clock);
        Workspace workspace;
        kxsim::DisplayConfig config = kxsim::DisplayConfig::forModel(5);
        config.pacing = true;
        kxsim::SimulatedDisplay display(config);
        kxsim::PtyOptions options;
        options.comNumber = 1;
        options.comMapFile = workspace.map();
        kxsim::PtyFrontEnd pty(display, options);
        const std::wstring path = workspace.write("FW.H00", firmwareText(kRecordText / 2, 1));
        workspace.write("FW.H01", firmwareText(kRecordText / 2, 2));
        ZoDor::KestrixDevice device(1);
        display.clearTranscript();
        clock.resetCount();
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        device.loadFirmware(path, nullptr);
        const double measured =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        state.PauseTiming();
        std::size_t bytes = 0;
        const kxsim::Transcript transcript = display.transcript();
        for (const kxsim::TranscriptEntry& e : transcript.entries()) {
            bytes += e.bytes.size();
        }
        report(state, measured, static_cast<double>(bytes) * kComByteSeconds, clock.sleptMs());
        if (display.state().eprom.flashSwitches != 1) {
            state.SkipWithError("the upload did not end in flash mode");
        }
        state.ResumeTiming();
    }
}

void iapOnNativeHid(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        // Before the display's threads, which use the clock too, and after them.
        CountingClock clock(std::this_thread::get_id());
        ZoDor::ScopedClockOverride useClock(clock);
        Workspace workspace;
        kxsim::DisplayConfig config = kxsim::DisplayConfig::forModel(84);
        config.pacing = true;
        config.restartMs = 1000;
        kxsim::SimulatedDisplay display(config);
        kxsim::HidOptions options;
        options.inputReportLength = 65;
        options.outputReportLength = 65;
        kxsim::HidFrontEnd hid(display, options);
        const std::wstring path = workspace.write("KX84.hex", firmwareText(kRecordText, 3));
        ZoDor::KestrixDevice device(hid.path());
        display.clearTranscript();
        clock.resetCount();
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        device.loadFirmware(path, nullptr);
        const double measured =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        state.PauseTiming();
        // Consecutive bytes of one direction form one entry: one request, or one answer.
        std::size_t reports = 0;
        const kxsim::Transcript transcript = display.transcript();
        for (const kxsim::TranscriptEntry& e : transcript.entries()) {
            reports += (e.bytes.size() + kHidPayload - 1) / kHidPayload;
        }
        report(state, measured, static_cast<double>(reports) * kHidReportSeconds, clock.sleptMs());
        if (display.state().firmware.mode != 1 || display.state().iap.restarts != 3) {
            state.SkipWithError("the upload did not end in normal mode");
        }
        state.ResumeTiming();
    }
}

BENCHMARK(epromOnComPort)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(iapOnNativeHid)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
