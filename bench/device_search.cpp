// How long the device searches take over simulated displays on pseudo-terminal COM ports and
// virtual USB-HID devices, on the real clock and with the displays pacing their bytes at the
// line rate. The parallel search should take about as long as its slowest probe (a silent
// COM port's read time-outs) plus up to one polling interval; the sequential one the sum of
// all probes.
//
// Arguments of each run: displays on COM ports, displays on USB-HID, silent COM ports.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "devicelib/core/DeviceList.h"
#include "sim/SimulatedDisplay.h"
#include "sim/frontends/HidFrontEnd.h"
#include "sim/frontends/PtyFrontEnd.h"
#include "sim/model/DisplayConfig.h"

namespace {

// Every simulated model answers it; the search keeps every display it finds.
constexpr int kReadSerialNumber = 12;

// A machine of simulated displays: its own COM map and virtual HID folder, in force through
// the settings while it lives.
class SimulatedMachine {
public:
    SimulatedMachine(int comDisplays, int hidDisplays, int silentPorts) {
        std::string pattern = (std::filesystem::temp_directory_path() / "kestrix-bench-XXXXXX");
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::system_error(errno, std::generic_category(), "mkdtemp");
        }
        folder_ = pattern;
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

template <bool Parallel>
void searchDevices(benchmark::State& state) {
    int found = 0;
    int expected = 0;
    for (auto _ : state) {
        // Fresh displays for every search, so that each search meets ports nobody opened yet.
        state.PauseTiming();
        auto machine = std::make_unique<SimulatedMachine>(static_cast<int>(state.range(0)),
                                                          static_cast<int>(state.range(1)),
                                                          static_cast<int>(state.range(2)));
        ZoDor::DeviceList list;
        state.ResumeTiming();
        if (Parallel) {
            list.searchDevicesParallel({ZoDor::DeviceList::kComPorts, ZoDor::DeviceList::kUsbHid},
                                       machine->comPorts(), {kReadSerialNumber}, nullptr);
        } else {
            list.searchDevices({ZoDor::DeviceList::kComPorts, ZoDor::DeviceList::kUsbHid},
                               machine->comPorts(), {kReadSerialNumber}, nullptr);
        }
        state.PauseTiming();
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
    state.counters["found"] = found;
    state.counters["expected"] = expected;
}

void searchDevicesParallel(benchmark::State& state) { searchDevices<true>(state); }
void searchDevicesSequential(benchmark::State& state) { searchDevices<false>(state); }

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

}  // namespace

BENCHMARK_MAIN();
