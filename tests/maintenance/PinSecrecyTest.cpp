// The Bluetooth PIN is a secret: whatever goes wrong while it is set or read through a device,
// it appears in no exception text and no diagnostic line, and the caller's buffer is left
// empty.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devicelib/core/KestrixDevice.h"
#include "devicelib/core/PortFactory.h"
#include "devicelib/core/StrategySet.h"
#include "devicelib/core/error/Exceptions.h"
#include "devicelib/platform/DebugOutput.h"
#include "tests/maintenance/MaintenanceFixture.h"
#include "tests/support/ScopedEnvironmentVariable.h"

namespace ZoDor {
namespace {

using kxtest::Bytes;
using kxtest::concat;
using kxtest::packet;
using kxtest::ScriptedPort;
using Semantics = ScriptedPort::Semantics;

// Runs the PIN operations of a device over a scripted port and searches all text that comes out
// for the PIN. One test goes through a table of cases, collecting exception message, exception
// type name and diagnostic lines for each; the other does the same with a successful write and
// read. The PIN, its bytes and the scripted frames belong together: whoever changes the digits
// must also adapt the search patterns and the length bytes.
const std::wstring kPin = L"739152";
// The same six digits as kPin, one character code per byte, as they travel in the packets.
const Bytes kPinBytes = {'7', '3', '9', '1', '5', '2'};

struct Case {
    const char* what;
    bool set;  // setBluetoothPin, else getBluetoothPin
    Semantics semantics;
    Bytes answer;
    // When set, clearing the port's buffers fails, and the test expects that no request is written
    // at all.
    bool failClear = false;
    std::size_t capacity = 16;
    bool fails = true;
};

// The request each operation writes for kPin.
Bytes requestOf(bool set, std::uint8_t code) {
    if (!set) {
        return packet(code, 0x47);
    }
    // The byte before the digits makes the sum of all seven zero modulo 256. The digits add up to
    // 315, which is 0x13B and wraps to 0x3B; 0x100 - 0x3B gives 0xC5.
    std::uint8_t sum = 0;
    for (std::uint8_t b : kPinBytes) {
        sum = static_cast<std::uint8_t>(sum + b);
    }
    return packet(code, 0x46, concat({{static_cast<std::uint8_t>(0x100 - sum)}, kPinBytes}));
}

// Looks for the digits as plain text, separated by blanks and as hex codes. The two spaced forms
// need only the first three digits, so a partial dump counts too. Returning the texts themselves
// lets a failed comparison show them.
std::vector<std::wstring> textsHoldingThePin(const std::vector<std::wstring>& texts) {
    std::vector<std::wstring> holding;
    for (const std::wstring& text : texts) {
        if (text.find(kPin) != std::wstring::npos || text.find(L"7 3 9") != std::wstring::npos ||
            text.find(L"37 33 39") != std::wstring::npos) {
            holding.push_back(text);
        }
    }
    return holding;
}

class PinSecrecy : public kxtest::MaintenanceTest {};

TEST_F(PinSecrecy, NoFailureTellsThePin) {
    // The length 0x07 counts the command 0x47 and the six digits, but not the closing 0x16.
    const Bytes pinFrame = concat({{0x79, 0x54, 0x07, 0x47}, kPinBytes, {0x16}});
    const Case cases[] = {
        {"set, not acknowledged", true, Semantics::Com, {0x79, 0x54, 0x02, 0x15, 0x00, 0x16}},
        {"set, no answer on a COM port", true, Semantics::Com, {}},
        {"set, no answer on USB-HID", true, Semantics::Hid, {}},
        {"set, the input cannot be cleared", true, Semantics::Com, {}, true},
        {"get, a wrong header", false, Semantics::Com,
         concat({{0x79, 0x54, 0x07, 0x46}, kPinBytes})},
        {"get, the PIN ends early", false, Semantics::Hid,
         concat({{0x79, 0x54, 0x07, 0x47}, Bytes(kPinBytes.begin(), kPinBytes.begin() + 4)})},
        {"get, a length of 0", false, Semantics::Com, {0x79, 0x54, 0x00, 0x47}},
        {"get, no answer on a COM port", false, Semantics::Com, {}},
        {"get, the input cannot be cleared", false, Semantics::Com, {}, true},
        // Not a failure: the PIN does not fit, and the buffer stays empty.
        {"get, a buffer too small", false, Semantics::Com, pinFrame, false, 6, false},
    };
    // Switches the diagnostic output on; without it the search for the PIN in those lines could
    // succeed merely because there are none.
    const kxtest::ScopedEnvironmentVariable debugOn("KESTRIX_DEBUG", "1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kxtest::ScriptedConversation talk;
        // Without an expectation, a request written despite the failed clearing would show up as a
        // mismatch at the end.
        if (!c.failClear) {
            talk.expect(requestOf(c.set, 0x54), c.answer);
        }
        kxtest::ScriptedPortFactory ports(c.semantics);
        ports.setResponder(talk.responder());
        ports.setFailClearBuffers(c.failClear);
        // Declared after the conversation and the port factory and before the device. Destruction
        // runs in reverse, so the device goes first and the factory outlives the override that
        // refers to it.
        const ScopedPortFactoryOverride usePorts(ports);
        StrategySet strategies;
        strategies.maintenance = std::make_unique<DiRevAzMaintenanceStrategy>(0x54, false);
        const auto device = KestrixDevice::assemble(4, L"", 0x54, std::move(strategies));

        std::vector<std::wstring> texts;
        // Filled with X, so the empty text checked below exists only if the call wrote a
        // terminator at the front. In the last case six characters of room are too few for six
        // digits plus terminator.
        std::wstring buffer(c.capacity, L'X');
        {
            ScopedDebugCapture debug;
            try {
                if (c.set) {
                    device->setBluetoothPin(kPin);
                } else {
                    device->getBluetoothPin(buffer.data(), buffer.size());
                }
                EXPECT_FALSE(c.fails) << "no failure";
            } catch (const KxException& e) {
                texts.push_back(e.getMessage());
                wchar_t typeName[64] = L"";
                e.getTypeName(typeName, 64);
                texts.emplace_back(typeName);
            }
            const std::vector<std::wstring> lines = debug.lines();
            texts.insert(texts.end(), lines.begin(), lines.end());
        }
        // Keeps the search from passing on nothing: every failing case must have produced some
        // text, and the buffer that is too small must produce none.
        EXPECT_EQ(texts.empty(), !c.fails);
        EXPECT_EQ(textsHoldingThePin(texts), std::vector<std::wstring>{});
        if (!c.set) {
            EXPECT_EQ(std::wstring(buffer.c_str()), L"");
        }
        EXPECT_EQ(talk.mismatch(), "");
    }
}

// The same through a whole good exchange: the PIN reaches the device and the caller, and no
// diagnostic line on the way.
TEST_F(PinSecrecy, AGoodExchangeTellsNothingEither) {
    kxtest::ScriptedConversation talk;
    // The two exchanges are expected in this order, first the write with its acknowledgement, then
    // the read with the PIN frame.
    talk.expect(requestOf(true, 0x54), kxtest::acknowledgement(0x54))
        .expect(requestOf(false, 0x54), concat({{0x79, 0x54, 0x07, 0x47}, kPinBytes, {0x16}}));
    kxtest::ScriptedPortFactory ports;
    ports.setResponder(talk.responder());
    const ScopedPortFactoryOverride usePorts(ports);
    StrategySet strategies;
    strategies.maintenance = std::make_unique<DiRevAzMaintenanceStrategy>(0x54, false);
    const auto device = KestrixDevice::assemble(4, L"", 0x54, std::move(strategies));
    const kxtest::ScopedEnvironmentVariable debugOn("KESTRIX_DEBUG", "1");
    ScopedDebugCapture debug;
    device->setBluetoothPin(kPin);
    wchar_t buffer[16] = L"";
    device->getBluetoothPin(buffer, 16);
    EXPECT_EQ(std::wstring(buffer), kPin);
    EXPECT_EQ(textsHoldingThePin(debug.lines()), std::vector<std::wstring>{});
    // Proves that both exchanges took place, so the clean diagnostic lines above stem from a PIN
    // that really crossed the port.
    EXPECT_TRUE(talk.finished());
}

}  // namespace
}  // namespace ZoDor
