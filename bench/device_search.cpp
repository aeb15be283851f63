// How long the device searches take over simulated displays on pseudo-terminal COM ports and
// virtual USB-HID devices, on the real clock and with the displays pacing their bytes at the
// line rate. The parallel search should take about as long as its slowest probe (a silent
// COM port's read time-outs) plus up to one polling interval; the sequential one the sum of
// all probes.
//
// Arguments of the display runs: displays on COM ports, displays on USB-HID, silent COM ports.
// The silent-port runs search N pseudo-terminals that nobody answers on, to show what the
// search itself costs as the number of ports grows.
//
// Counters of every run, per search:
//   cpu_ms         CPU time of the whole process (every thread, user and system)
//   polls          poll calls through the library's clock (in the display runs the simulated
//                  displays' own polls are counted too)
// and of the silent-port runs:
//   last_start_ms  from the start of the search to the first byte of the last probe to talk
//                  (the worst of the runs; 600 ms of it are the fixed waits of opening a port
//                  of unknown type and of clearing its buffers)
//   start_skew_ms  from the first probe's first byte to the last one's (the worst of the runs)

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "bench/ForwardingRealClock.h"
#include "devicelib/core/DeviceList.h"
#include "devicelib/platform/ComPortMap.h"
#include "sim/SimulatedDisplay.h"
#include "sim/frontends/HidFrontEnd.h"
#include "sim/frontends/PtyFrontEnd.h"
#include "sim/model/DisplayConfig.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

// Every simulated model answers it; the search keeps every display it finds.
constexpr int kReadSerialNumber = 12;

// The real clock, counting the polls that go through it.
class CountingClock final : public kxbench::ForwardingRealClock {
public:
    int poll(struct pollfd* fds, nfds_t count, std::uint32_t ms) override {
        polls_.fetch_add(1, std::memory_order_relaxed);
        return ForwardingRealClock::poll(fds, count, ms);
    }

    std::uint64_t takePolls() { return polls_.exchange(0); }

private:
    std::atomic<std::uint64_t> polls_{0};
};

double processCpuMs() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

std::string makeFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrix-bench-XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    }
    return pattern;
}

// What one search cost, measured around it.
class SearchCost {
public:
    explicit SearchCost(CountingClock& clock) : clock_(clock) {
        clock_.takePolls();
        cpuAtStart_ = processCpuMs();
    }
    void stop() {
        cpuMs_ = processCpuMs() - cpuAtStart_;
        polls_ = clock_.takePolls();
    }
    double cpuMs() const { return cpuMs_; }
    double polls() const { return static_cast<double>(polls_); }

private:
    CountingClock& clock_;
    double cpuAtStart_ = 0;
    double cpuMs_ = 0;
    std::uint64_t polls_ = 0;
};

// A machine of simulated displays: its own COM map and virtual HID folder, in force through
// the settings while it lives.
class SimulatedMachine {
public:
    SimulatedMachine(int comDisplays, int hidDisplays, int silentPorts) : folder_(makeFolder()) {
        const std::string map = folder_ + "/com.map";
        const std::string hid = folder_ + "/hid";
        std::filesystem::create_directory(hid);
        setenv("KESTRIX_COM_MAP", map.c_str(), 1);
        setenv("KESTRIX_VIRTUAL_HID_DIR", hid.c_str(), 1);

        int com = 1;
        const auto addCom = [&](kxsim::DisplayConfig config) {
            config.pacing = true;
            displays_.push_back(std::make_unique<kxsim::SimulatedDisplay>(config));
            kxsim::PtyOptions options;
            options.comNumber = com;
            options.comMapFile = map;
            ptys_.push_back(std::make_unique<kxsim::PtyFrontEnd>(*displays_.back(), options));
            comPorts_.push_back(com++);
        };
        for (int i = 0; i < comDisplays; ++i) {
            addCom(kxsim::DisplayConfig::forModel(i % 2 == 0 ? 84 : 5));
        }
        for (int i = 0; i < silentPorts; ++i) {
            kxsim::DisplayConfig silent;
            silent.misbehaviour.silent = true;
            addCom(silent);
        }
        for (int i = 0; i < hidDisplays; ++i) {
            kxsim::DisplayConfig config = kxsim::DisplayConfig::forModel(i % 2 == 0 ? 129 : 84);
            config.pacing = true;
            displays_.push_back(std::make_unique<kxsim::SimulatedDisplay>(config));
            kxsim::HidOptions options;
            options.directory = hid;
            options.name = "bench" + std::to_string(i);
            hids_.push_back(std::make_unique<kxsim::HidFrontEnd>(*displays_.back(), options));
        }
        expected_ = comDisplays + hidDisplays;
    }

    ~SimulatedMachine() {
        hids_.clear();
        ptys_.clear();
        displays_.clear();
        unsetenv("KESTRIX_COM_MAP");
        unsetenv("KESTRIX_VIRTUAL_HID_DIR");
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    SimulatedMachine(const SimulatedMachine&) = delete;
    SimulatedMachine& operator=(const SimulatedMachine&) = delete;

    const std::vector<int>& comPorts() const { return comPorts_; }
    int expected() const { return expected_; }

private:
    std::string folder_;
    std::vector<std::unique_ptr<kxsim::SimulatedDisplay>> displays_;
    std::vector<std::unique_ptr<kxsim::PtyFrontEnd>> ptys_;
    std::vector<std::unique_ptr<kxsim::HidFrontEnd>> hids_;
    std::vector<int> comPorts_;
    int expected_ = 0;
};

// N pseudo-terminals in a COM map of their own, with nobody answering. A thread notes when
// the first byte of each probe arrives, which is when that probe starts to talk.
class SilentLines {
public:
    explicit SilentLines(int count) : folder_(makeFolder()) {
        const std::string map = folder_ + "/com.map";
        for (int i = 0; i < count; ++i) {
            int master = -1;
            int slave = -1;
            char name[256] = {};
            if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
                throw std::system_error(errno, std::generic_category(), "openpty");
            }
            ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
            // Kept open, so that the master does not report a hang-up between the probe's
            // sessions; the probe opens the slave again by its name.
            masters_.push_back(master);
            slaves_.push_back(slave);
            ZoDor::registerComPort(map, i + 1, name);
            comPorts_.push_back(i + 1);
        }
        setenv("KESTRIX_COM_MAP", map.c_str(), 1);
        firstByte_.assign(masters_.size(), SteadyClock::time_point{});
    }

    ~SilentLines() {
        stopWatching();
        for (int fd : masters_) {
            ::close(fd);
        }
        for (int fd : slaves_) {
            ::close(fd);
        }
        unsetenv("KESTRIX_COM_MAP");
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    SilentLines(const SilentLines&) = delete;
    SilentLines& operator=(const SilentLines&) = delete;

    const std::vector<int>& comPorts() const { return comPorts_; }

    void startWatching() {
        stop_ = false;
        watcher_ = std::thread([this] { watch(); });
    }
    void stopWatching() {
        stop_ = true;
        if (watcher_.joinable()) {
            watcher_.join();
        }
    }

    // Milliseconds from `start` to the last first byte, and from the first to the last; -1
    // when a probe never talked.
    double lastStartMs(SteadyClock::time_point start) const {
        const auto last = std::max_element(firstByte_.begin(), firstByte_.end());
        return heard() ? millisecondsBetween(start, *last) : -1;
    }
    double startSkewMs() const {
        const auto [first, last] = std::minmax_element(firstByte_.begin(), firstByte_.end());
        return heard() ? millisecondsBetween(*first, *last) : -1;
    }

private:
    static double millisecondsBetween(SteadyClock::time_point a, SteadyClock::time_point b) {
        return std::chrono::duration<double, std::milli>(b - a).count();
    }
    bool heard() const {
        return std::none_of(firstByte_.begin(), firstByte_.end(), [](SteadyClock::time_point t) {
            return t == SteadyClock::time_point{};
        });
    }

    void watch() {
        std::vector<pollfd> fds(masters_.size());
        while (!stop_) {
            for (std::size_t i = 0; i < masters_.size(); ++i) {
                const bool done = firstByte_[i] != SteadyClock::time_point{};
                fds[i] = {done ? -1 : masters_[i], POLLIN, 0};
            }
            if (::poll(fds.data(), fds.size(), 20) <= 0) {
                continue;
            }
            const auto now = SteadyClock::now();
            for (std::size_t i = 0; i < masters_.size(); ++i) {
                std::uint8_t bytes[64];
                if ((fds[i].revents & POLLIN) != 0 &&
                    ::read(masters_[i], bytes, sizeof bytes) > 0) {
                    firstByte_[i] = now;
                }
            }
        }
    }

    std::string folder_;
    std::vector<int> masters_;
    std::vector<int> slaves_;
    std::vector<int> comPorts_;
    std::vector<SteadyClock::time_point> firstByte_;
    std::atomic<bool> stop_{false};
    std::thread watcher_;
};

template <bool Parallel>
void searchDevices(benchmark::State& state) {
    CountingClock clock;
    const ZoDor::ScopedClockOverride clockOverride(clock);
    int found = 0;
    int expected = 0;
    double cpuMs = 0;
    double polls = 0;
    for (auto _ : state) {
        // Fresh displays for every search, so that each search meets ports nobody opened yet.
        state.PauseTiming();
        auto machine = std::make_unique<SimulatedMachine>(static_cast<int>(state.range(0)),
                                                          static_cast<int>(state.range(1)),
                                                          static_cast<int>(state.range(2)));
        ZoDor::DeviceList list;
        SearchCost cost(clock);
        state.ResumeTiming();
        if (Parallel) {
            list.searchDevicesParallel({ZoDor::DeviceList::kComPorts, ZoDor::DeviceList::kUsbHid},
                                       machine->comPorts(), {kReadSerialNumber}, nullptr);
        } else {
            list.searchDevices({ZoDor::DeviceList::kComPorts, ZoDor::DeviceList::kUsbHid},
                               machine->comPorts(), {kReadSerialNumber}, nullptr);
        }
        state.PauseTiming();
        cost.stop();
        cpuMs += cost.cpuMs();
        polls += cost.polls();
        found = list.getNumberOfDevices();
        expected = machine->expected();
        list.clear();
        machine.reset();
        state.ResumeTiming();
        if (found != expected) {
            state.SkipWithError("the search did not find every simulated display");
            break;
        }
    }
    const double searches = std::max<double>(1, static_cast<double>(state.iterations()));
    state.counters["found"] = found;
    state.counters["expected"] = expected;
    state.counters["cpu_ms"] = cpuMs / searches;
    state.counters["polls"] = polls / searches;
}

void searchDevicesParallel(benchmark::State& state) { searchDevices<true>(state); }
void searchDevicesSequential(benchmark::State& state) { searchDevices<false>(state); }

void searchSilentPorts(benchmark::State& state) {
    CountingClock clock;
    const ZoDor::ScopedClockOverride clockOverride(clock);
    double cpuMs = 0;
    double polls = 0;
    double lastStart = 0;
    double skew = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto lines = std::make_unique<SilentLines>(static_cast<int>(state.range(0)));
        ZoDor::DeviceList list;
        lines->startWatching();
        SearchCost cost(clock);
        const auto start = SteadyClock::now();
        state.ResumeTiming();
        list.searchDevicesParallel({ZoDor::DeviceList::kComPorts}, lines->comPorts(),
                                   {kReadSerialNumber}, nullptr);
        state.PauseTiming();
        cost.stop();
        lines->stopWatching();
        cpuMs += cost.cpuMs();
        polls += cost.polls();
        lastStart = std::max(lastStart, lines->lastStartMs(start));
        skew = std::max(skew, lines->startSkewMs());
        const int found = list.getNumberOfDevices();
        lines.reset();
        state.ResumeTiming();
        if (found != 0) {
            state.SkipWithError("a silent line answered");
            break;
        }
    }
    const double searches = std::max<double>(1, static_cast<double>(state.iterations()));
    state.counters["cpu_ms"] = cpuMs / searches;
    state.counters["polls"] = polls / searches;
    state.counters["last_start_ms"] = lastStart;
    state.counters["start_skew_ms"] = skew;
}

void arguments(benchmark::internal::Benchmark* b) {
    b->ArgNames({"com", "hid", "silent"})
        ->Args({2, 0, 0})
        ->Args({0, 2, 0})
        ->Args({2, 2, 0})
        ->Args({4, 2, 1})
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

BENCHMARK(searchDevicesParallel)->Apply(arguments);
BENCHMARK(searchDevicesSequential)->Apply(arguments);
BENCHMARK(searchSilentPorts)
    ->ArgName("ports")
    ->Arg(16)
    ->Arg(32)
    ->Arg(64)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
