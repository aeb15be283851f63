#pragma once

// Test support for the maintenance strategies: every maintenance class by name, the frames the
// PC writes, and a scripted device on a virtual clock.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devicelib/core/DeviceMaintenanceStrategy.h"
#include "devicelib/core/error/KxException.h"
#include "devicelib/platform/Clock.h"
#include "devicelib/platform/Text.h"
#include "devicelib/platform/VirtualClock.h"
#include "devicelib/transfer/BrailleSystemVersion2000MaintenanceStrategy.h"
#include "devicelib/transfer/BrailleSystemVersion20010MaintenanceStrategy.h"
#include "devicelib/transfer/BrailleSystemVersion2005MaintenanceStrategy.h"
#include "devicelib/transfer/BrailleSystemVersion428MaintenanceStrategy.h"
#include "devicelib/transfer/DiRevAzMaintenanceStrategy.h"
#include "devicelib/transfer/DiRevAzVersion103MaintenanceStrategy.h"
#include "devicelib/transfer/QdxMaintenanceStrategy.h"
#include "devicelib/transfer/VellixMaintenanceStrategy.h"
#include "tests/support/ScriptedConversation.h"
#include "tests/support/ScriptedPort.h"

namespace kxtest {

using Bytes = std::vector<std::uint8_t>;

// The maintenance classes as the tables of the tests name them.
enum class Maintenance {
    BS2000,
    BS2005,
    BS20010,
    BS428,
    DiRevAz,
    DiRevAzLegacy,  // no protocol version answered
    DiRevAz103,
    DiRevAz103Legacy,
    Qdx,
    QdxLegacy,
    Vellix,
};

inline constexpr Maintenance kAllMaintenance[] = {
    Maintenance::BS2000,    Maintenance::BS2005,        Maintenance::BS20010,    Maintenance::BS428,
    Maintenance::DiRevAz,   Maintenance::DiRevAzLegacy, Maintenance::DiRevAz103, Maintenance::Qdx,
    Maintenance::QdxLegacy, Maintenance::Vellix,
};

inline const char* nameOf(Maintenance m) {
    switch (m) {
        case Maintenance::BS2000:
            return "BrailleSystem 2000";
        case Maintenance::BS2005:
            return "BrailleSystem 2005";
        case Maintenance::BS20010:
            return "BrailleSystem 20010";
        case Maintenance::BS428:
            return "BrailleSystem 428";
        case Maintenance::DiRevAz:
            return "DiRevAz";
        case Maintenance::DiRevAzLegacy:
            return "DiRevAz without protocol version";
        case Maintenance::DiRevAz103:
            return "DiRevAz version 103";
        case Maintenance::DiRevAz103Legacy:
            return "DiRevAz version 103 without protocol version";
        case Maintenance::Qdx:
            return "Qdx";
        case Maintenance::QdxLegacy:
            return "Qdx without protocol version";
        case Maintenance::Vellix:
            return "Vellix";
    }
    return "?";
}

// The device-type codes the packet families are created with here.
inline constexpr std::uint8_t kDiRevAzCode = 0x54;  // 84
inline constexpr std::uint8_t kQdxCode = 0x81;      // 129

inline std::unique_ptr<ZoDor::DeviceMaintenanceStrategy> make(Maintenance m) {
    using namespace ZoDor;
    switch (m) {
        case Maintenance::BS2000:
            return std::make_unique<BrailleSystemVersion2000MaintenanceStrategy>();
        case Maintenance::BS2005:
            return std::make_unique<BrailleSystemVersion2005MaintenanceStrategy>();
        case Maintenance::BS20010:
            return std::make_unique<BrailleSystemVersion20010MaintenanceStrategy>();
        case Maintenance::BS428:
            return std::make_unique<BrailleSystemVersion428MaintenanceStrategy>();
        case Maintenance::DiRevAz:
            return std::make_unique<DiRevAzMaintenanceStrategy>(kDiRevAzCode, false);
        case Maintenance::DiRevAzLegacy:
            return std::make_unique<DiRevAzMaintenanceStrategy>(kDiRevAzCode, true);
        case Maintenance::DiRevAz103:
            return std::make_unique<DiRevAzVersion103MaintenanceStrategy>(kDiRevAzCode, false);
        case Maintenance::DiRevAz103Legacy:
            return std::make_unique<DiRevAzVersion103MaintenanceStrategy>(kDiRevAzCode, true);
        case Maintenance::Qdx:
            return std::make_unique<QdxMaintenanceStrategy>(kQdxCode, false);
        case Maintenance::QdxLegacy:
            return std::make_unique<QdxMaintenanceStrategy>(kQdxCode, true);
        case Maintenance::Vellix:
            return std::make_unique<VellixMaintenanceStrategy>();
    }
    return nullptr;
}

// The frame of the BrailleSystem protocols: length (low byte first), payload, SYNC.
inline Bytes frame(const Bytes& payload) {
    Bytes f = {static_cast<std::uint8_t>(payload.size() & 0xFF),
               static_cast<std::uint8_t>(payload.size() >> 8)};
    f.insert(f.end(), payload.begin(), payload.end());
    f.push_back(0x16);
    return f;
}

// An extended packet: 0x79, code, 1 + data size, command, data, 0x16.
inline Bytes packet(std::uint8_t code, std::uint8_t command, const Bytes& data = {}) {
    Bytes p = {0x79, code, static_cast<std::uint8_t>(data.size() + 1), command};
    p.insert(p.end(), data.begin(), data.end());
    p.push_back(0x16);
    return p;
}

inline Bytes acknowledgement(std::uint8_t code) { return {0x79, code, 0x02, 0x07, 0x7E, 0x16}; }

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

inline Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// 256 dot patterns that differ from block to block.
inline Bytes dotPatterns() {
    Bytes dots(ZoDor::DeviceMaintenanceStrategy::kBrailleTableSize);
    for (std::size_t i = 0; i < dots.size(); ++i) {
        dots[i] = static_cast<std::uint8_t>(255 - i);
    }
    return dots;
}

inline std::span<const std::uint8_t, ZoDor::DeviceMaintenanceStrategy::kBrailleTableSize> tableOf(
    const Bytes& dots) {
    return std::span<const std::uint8_t, ZoDor::DeviceMaintenanceStrategy::kBrailleTableSize>(
        dots.data(), ZoDor::DeviceMaintenanceStrategy::kBrailleTableSize);
}

// What a call threw: the message, and whether it was of the class the case expects.
struct Thrown {
    bool threw = false;
    bool expectedClass = false;
    std::wstring message;
};

template <class E, class Call>
Thrown thrownBy(Call&& call) {
    Thrown result;
    try {
        call();
    } catch (const ZoDor::KxException& e) {
        result.threw = true;
        result.expectedClass = dynamic_cast<const E*>(&e) != nullptr;
        result.message = e.getMessage();
    }
    return result;
}

// Whether `e` is of class E, as a value for the tables of cases.
template <class E>
bool isA(const ZoDor::KxException& e) {
    return dynamic_cast<const E*>(&e) != nullptr;
}
using ClassCheck = bool (*)(const ZoDor::KxException&);

// The message of what `call` throws; a test failure when it throws nothing or an exception
// that `check` does not accept.
inline std::wstring messageChecked(const std::function<void()>& call, ClassCheck check) {
    try {
        call();
    } catch (const ZoDor::KxException& e) {
        EXPECT_TRUE(check(e)) << "another class: " << ZoDor::toUtf8(e.getMessage());
        return e.getMessage();
    }
    ADD_FAILURE() << "no exception";
    return {};
}

// A scripted device: the exchange it expects and the port it answers on.
struct ScriptedDevice {
    explicit ScriptedDevice(ScriptedPort::Semantics semantics = ScriptedPort::Semantics::Com)
        : port(semantics) {
        port.setResponder(talk.responder());
    }

    // Appends a step to the script: what the PC writes, what the device answers then.
    ScriptedDevice& expect(Bytes written, Bytes answer = {}) {
        talk.expect(std::move(written), std::move(answer));
        return *this;
    }

    // The script went as expected and ended.
    void expectDone() const {
        EXPECT_EQ(talk.mismatch(), "");
        EXPECT_TRUE(talk.finished());
    }

    ScriptedConversation talk;  // before the port, whose responder uses it
    ScriptedPort port;
};

// Maintenance tests run on a virtual clock.
class MaintenanceTest : public ::testing::Test {
protected:
    ZoDor::VirtualClock clock_;
    ZoDor::ScopedClockOverride clockOverride_{clock_};
};

}  // namespace kxtest
