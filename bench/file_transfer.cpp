// How long 100 KiB take to the display and back, over the real ports (a pseudo-terminal COM
// port, a virtual USB-HID device) to a simulated display that paces its line, on the real
// clock, against the limit of the protocol: the line time of every byte and report the
// display saw (as its front end paces them) plus the fixed waits that the protocol and the
// ports prescribe on the transferring thread (50 ms in every clearBuffers, 100 ms after each
// change of the line speed, and the ports' waits when they open and close: 300 ms of
// settling and 50 ms of flushing for a HID port). The ratio measured/limit shows what the
// library adds; the target is within 1 %. Counters: limit_s, line_s, waits_s, measured_s,
// ratio.
//
//   BrailleSystem 2000 upload and download on COM at 19200 baud
//   DiRevAz upload over native HID (reports 1 ms apart)
//   DiRevAz upload over a serial bridge, switched to 115200 baud

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "bench/ThreadWaitClock.h"
#include "devicelib/core/KestrixDevice.h"
#include "devicelib/core/error/KxException.h"
#include "devicelib/platform/Text.h"
#include "sim/SimulatedDisplay.h"
#include "sim/frontends/HidFrontEnd.h"
#include "sim/frontends/PtyFrontEnd.h"
#include "sim/model/DisplayConfig.h"

namespace {

constexpr std::size_t kFileSize = std::size_t{100} * 1024;
enum class Link { Com, HidNative, HidBridge };

// One paced display on its front end, found and identified by the library.
class Bench {
public:
    Bench(std::uint8_t code, Link link) {
        std::string pattern = std::filesystem::temp_directory_path() / "kestrix-bench-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::system_error(errno, std::generic_category(), "mkdtemp");
        }
        folder_ = pattern;
        const std::string map = folder_ + "/com.map";
        const std::string hid = folder_ + "/hid";
        std::filesystem::create_directory(hid);
        setenv("KESTRIX_COM_MAP", map.c_str(), 1);
        setenv("KESTRIX_VIRTUAL_HID_DIR", hid.c_str(), 1);
        kxsim::DisplayConfig config = kxsim::DisplayConfig::forModel(code);
        if (code == 5) {
            config.protocolVersion = 0;  // the first generation
        }
        config.pacing = true;
        config.files.setCapacity(std::uint64_t{16} * 1024 * 1024);
        display_ = std::make_unique<kxsim::SimulatedDisplay>(config);
        if (link == Link::Com) {
            kxsim::PtyOptions options;
            options.comNumber = 1;
            options.comMapFile = map;
            pty_ = std::make_unique<kxsim::PtyFrontEnd>(*display_, options);
            device_ = std::make_unique<ZoDor::KestrixDevice>(1);
        } else {
            kxsim::HidOptions options;
            options.directory = hid;
            options.productId = link == Link::HidBridge ? 0x0003 : 0x0054;
            options.serialBridge = link == Link::HidBridge;
            hid_ = std::make_unique<kxsim::HidFrontEnd>(*display_, options);
            device_ = std::make_unique<ZoDor::KestrixDevice>(hid_->path());
        }
        std::vector<char> bytes(kFileSize);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<char>(i * 31 + i / 97);
        }
        std::ofstream(folder_ + "/bench.bin", std::ios::binary).write(bytes.data(), kFileSize);
        display_->updateState([&](kxsim::DisplayState& s) {
            s.files.put("BENCH.BIN", std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        });
    }

    ~Bench() {
        device_.reset();
        hid_.reset();
        pty_.reset();
        display_.reset();
        unsetenv("KESTRIX_COM_MAP");
        unsetenv("KESTRIX_VIRTUAL_HID_DIR");
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    ZoDor::KestrixDevice& device() { return *device_; }
    std::wstring local(const char* name) const { return ZoDor::fromUtf8(folder_ + "/" + name); }
    std::uint64_t lineTimeMicros() const {
        return pty_ ? pty_->lineTimeMicros() : hid_->lineTimeMicros();
    }

private:
    std::string folder_;
    std::unique_ptr<kxsim::SimulatedDisplay> display_;
    std::unique_ptr<kxsim::PtyFrontEnd> pty_;
    std::unique_ptr<kxsim::HidFrontEnd> hid_;
    std::unique_ptr<ZoDor::KestrixDevice> device_;
};

void transfer(benchmark::State& state, std::uint8_t code, Link link,
              const std::function<void(Bench&)>& run) {
    // Before the display's threads, which use the clock too, and after them.
    kxbench::ThreadWaitClock clock(std::this_thread::get_id());
    ZoDor::ScopedClockOverride useClock(clock);
    double measured = 0;
    double line = 0;
    double waits = 0;
    for (auto _ : state) {
        Bench bench(code, link);
        clock.resetCount();
        const std::uint64_t lineBefore = bench.lineTimeMicros();
        const auto start = std::chrono::steady_clock::now();
        try {
            run(bench);
        } catch (const ZoDor::KxException& e) {
            state.SkipWithError(ZoDor::toUtf8(e.getMessage()).c_str());
            break;
        }
        measured = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(measured);
        line = static_cast<double>(bench.lineTimeMicros() - lineBefore) / 1e6;
        waits = static_cast<double>(clock.sleptMs()) / 1000.0;
    }
    const double limit = line + waits;
    state.counters["measured_s"] = measured;
    state.counters["limit_s"] = limit;
    state.counters["line_s"] = line;
    state.counters["waits_s"] = waits;
    state.counters["ratio"] = limit > 0 ? measured / limit : 0;
}

void uploadBrailleSystem2000Com(benchmark::State& state) {
    transfer(state, 5, Link::Com, [](Bench& b) {
        b.device().receiveFile(b.local("bench.bin"), L"UP.BIN", 0, 1, nullptr);
    });
}

void downloadBrailleSystem2000Com(benchmark::State& state) {
    transfer(state, 5, Link::Com, [](Bench& b) {
        b.device().sendFile(L"BENCH.BIN", b.local("down.bin"), kFileSize, nullptr);
    });
}

void uploadDiRevAzNativeHid(benchmark::State& state) {
    transfer(state, 84, Link::HidNative, [](Bench& b) {
        b.device().receiveFile(b.local("bench.bin"), L"UP.BIN", 0, 1, nullptr);
    });
}

void uploadDiRevAzSerialBridge(benchmark::State& state) {
    transfer(state, 84, Link::HidBridge, [](Bench& b) {
        b.device().receiveFile(b.local("bench.bin"), L"UP.BIN", 0, 1, nullptr);
    });
}

BENCHMARK(uploadBrailleSystem2000Com)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(downloadBrailleSystem2000Com)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(uploadDiRevAzNativeHid)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(uploadDiRevAzSerialBridge)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
