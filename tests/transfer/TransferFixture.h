#pragma once

// Test support for the file transfer tests: a virtual clock, displays reachable as COM ports
// and USB-HID devices (native or behind a serial bridge) through in-process ports, a local
// folder for the files that go to and come from them, and a sink that records progress.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devicelib/core/FileTransferSink.h"
#include "devicelib/core/KestrixDevice.h"
#include "devicelib/core/PortFactory.h"
#include "devicelib/core/error/Exceptions.h"
#include "devicelib/platform/Clock.h"
#include "devicelib/platform/HidDeviceInfo.h"
#include "devicelib/platform/HidVendorId.h"
#include "devicelib/platform/Text.h"
#include "devicelib/platform/VirtualClock.h"
#include "sim/SimulatedDisplay.h"
#include "sim/frontends/SimulatedPort.h"

namespace kxtest {

using Bytes = std::vector<std::uint8_t>;

// How the PC reaches a display.
enum class Link { Com, HidNative, HidBridge };

inline const char* linkName(Link link) {
    switch (link) {
        case Link::Com:
            return "COM";
        case Link::HidNative:
            return "native HID";
        case Link::HidBridge:
            return "serial bridge";
    }
    return "?";
}

inline kxsim::SimulatedPortOptions portOptions(Link link) {
    kxsim::SimulatedPortOptions options;
    options.serialBridge = link == Link::HidBridge;
    return options;
}

inline kxsim::PortSemantics semanticsOf(Link link) {
    return link == Link::Com ? kxsim::PortSemantics::Com : kxsim::PortSemantics::Hid;
}

// Opens SimulatedPorts on the displays attached to COM numbers and HID paths.
class TransferPorts final : public ZoDor::PortFactory {
public:
    void attachCom(int number, kxsim::SimulatedDisplay& display) {
        std::lock_guard<std::mutex> lock(mutex_);
        com_[number] = &display;
    }

    // A path that passes the device-path check: a native product id, or a bridge's.
    std::wstring attachHid(kxsim::SimulatedDisplay& display, bool bridge) {
        const std::uint16_t productId = bridge ? 0x0003 : 0x0054;
        const std::wstring path =
            ZoDor::fromUtf8("virtual:/sim/" +
                            ZoDor::hidPathIdentity(ZoDor::configuredHidVendorId(), productId, -1) +
                            "#transfer" + std::to_string(++hidCount_));
        std::lock_guard<std::mutex> lock(mutex_);
        hid_[path] = {&display, bridge};
        return path;
    }

    std::unique_ptr<ZoDor::SerialPort> openComPort(int number) override {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = com_.find(number);
        if (it == com_.end()) {
            ZoDor::raise<ZoDor::ErrorOnInitializationException>(
                {L"TransferPorts -- ", L"no such COM port"});
        }
        return std::make_unique<kxsim::SimulatedPort>(*it->second, kxsim::PortSemantics::Com,
                                                      portOptions(Link::Com));
    }

    std::unique_ptr<ZoDor::SerialPort> openHidPort(std::wstring_view path) override {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = hid_.find(std::wstring(path));
        if (it == hid_.end()) {
            ZoDor::raise<ZoDor::UnableToOpenPortException>({L"Can not open port"});
        }
        return std::make_unique<kxsim::SimulatedPort>(
            *it->second.display, kxsim::PortSemantics::Hid,
            portOptions(it->second.bridge ? Link::HidBridge : Link::HidNative));
    }

private:
    struct Hid {
        kxsim::SimulatedDisplay* display = nullptr;
        bool bridge = false;
    };
    std::mutex mutex_;
    std::map<int, kxsim::SimulatedDisplay*> com_;
    std::map<std::wstring, Hid> hid_;
    int hidCount_ = 0;
};

// A port that passes everything to another and keeps each write apart, for exchanges whose
// split into writes matters.
class WriteRecorder final : public ZoDor::SerialPort {
public:
    explicit WriteRecorder(ZoDor::SerialPort& port) : port_(port) {}
    void writeBuffer(const std::uint8_t* data, std::uint32_t length) override {
        writes.emplace_back(data, data + length);
        port_.writeBuffer(data, length);
    }
    std::uint32_t readBuffer(std::uint8_t* data, std::uint32_t length) override {
        return port_.readBuffer(data, length);
    }
    std::uint8_t readByte() override { return port_.readByte(); }
    void writeByte(std::uint8_t value) override { writeBuffer(&value, 1); }
    void clearBuffers() override { port_.clearBuffers(); }
    void setBaudRate(std::uint32_t rate) override { port_.setBaudRate(rate); }
    std::uint32_t getBaudRate() override { return port_.getBaudRate(); }
    bool canSwitchBaudRate() override { return port_.canSwitchBaudRate(); }
    ZoDor::PortType getPortType() override { return port_.getPortType(); }

    std::vector<Bytes> writes;

private:
    ZoDor::SerialPort& port_;
};

// One progress report.
struct Progress {
    std::wstring fileName;
    std::uint32_t fileNumber;
    std::uint32_t fileCount;
    std::uint64_t total;
    std::uint64_t secondTotal;
    std::uint64_t done;
    std::uint64_t secondDone;
};

// Records every report; can run an action at the n-th one (1 = the first).
class RecordingSink final : public ZoDor::FileTransferSink {
public:
    void onProgress(ZoDor::KestrixDevice* sender, std::wstring_view fileName,
                    std::uint32_t fileNumber, std::uint32_t fileCount, std::uint64_t total,
                    std::uint64_t secondTotal, std::uint64_t done,
                    std::uint64_t secondDone) override {
        senders.push_back(sender);
        reports.push_back(
            {std::wstring(fileName), fileNumber, fileCount, total, secondTotal, done, secondDone});
        if (reports.size() == actionAt && action) {
            action();
        }
    }

    std::vector<std::uint64_t> done() const {
        std::vector<std::uint64_t> values;
        for (const Progress& p : reports) {
            values.push_back(p.done);
        }
        return values;
    }

    std::vector<Progress> reports;
    std::vector<ZoDor::KestrixDevice*> senders;
    std::size_t actionAt = 0;
    std::function<void()> action;
};

// Deterministic file content of `size` bytes.
inline Bytes contentOf(std::size_t size, std::uint8_t seed = 0) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>((i * 7 + seed + i / 251) & 0xFF);
    }
    return bytes;
}

inline Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

// The message of the exception E that `call` throws; a test failure when it throws none.
template <class E, class Call>
std::wstring thrownMessage(Call call) {
    try {
        call();
    } catch (const E& e) {
        return e.getMessage();
    }
    ADD_FAILURE() << "no exception of the expected class";
    return {};
}

// The virtual clock, the simulated ports and a local folder for the whole test.
class TransferTest : public ::testing::Test {
protected:
    TransferTest() {
        char pattern[] = "/tmp/kxtransfer-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            throw std::runtime_error("mkdtemp");
        }
        folder_ = pattern;
    }
    ~TransferTest() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // A fresh display of `config` behind a fresh in-process port (port_) on `link`, and a
    // device of its type (device_) for the strategies' device argument.
    void connect(const kxsim::DisplayConfig& config, Link link = Link::Com) {
        port_.reset();
        display_ = std::make_unique<kxsim::SimulatedDisplay>(config);
        port_ =
            std::make_unique<kxsim::SimulatedPort>(*display_, semanticsOf(link), portOptions(link));
        device_ = ZoDor::KestrixDevice::assemble(1, L"", config.deviceType, {});
    }

    // A display of `config` that the library finds and identifies on `link`, as a device.
    std::unique_ptr<ZoDor::KestrixDevice> identify(const kxsim::DisplayConfig& config, Link link) {
        display_ = std::make_unique<kxsim::SimulatedDisplay>(config);
        if (link == Link::Com) {
            ports_.attachCom(3, *display_);
            return std::make_unique<ZoDor::KestrixDevice>(3);
        }
        return std::make_unique<ZoDor::KestrixDevice>(
            ports_.attachHid(*display_, link == Link::HidBridge));
    }

    std::wstring localPath(const std::string& name) const {
        return ZoDor::fromUtf8(folder_ + "/" + name);
    }

    std::wstring writeLocal(const std::string& name, const Bytes& content) const {
        std::ofstream out(folder_ + "/" + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(content.data()),
                  static_cast<std::streamsize>(content.size()));
        return localPath(name);
    }

    Bytes readLocal(const std::string& name) const {
        std::ifstream in(folder_ + "/" + name, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Every name in the local folder (temporary files included).
    std::vector<std::string> localNames() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // A copy of the display's state: keep it in a variable to hold pointers into it.
    kxsim::DisplayState state() const { return display_->state(); }

    ZoDor::VirtualClock clock_;
    ZoDor::ScopedClockOverride clockOverride_{clock_};
    TransferPorts ports_;
    ZoDor::ScopedPortFactoryOverride portsOverride_{ports_};
    std::string folder_;
    std::unique_ptr<kxsim::SimulatedDisplay> display_;
    std::unique_ptr<kxsim::SimulatedPort> port_;
    std::unique_ptr<ZoDor::KestrixDevice> device_;
};

}  // namespace kxtest
