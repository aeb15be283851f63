/*
 * Checks how a display is asked whether it is the Bluetooth variant, and what the strategy says
 * when it has no usable answer. Each display test connects a simulated display, lets the strategy
 * send its request through port_ and then reads the result from the getter. The request has to
 * come first, because the getter only reports what the last request left behind and throws
 * WrongProtocolVersionException when that is nothing. The last test needs no display and compares
 * the real strategy with the one that offers no such service.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "devicelib/core/DiRevAzIsBluetoothVersionRequestStrategy.h"
#include "devicelib/core/NoIsBluetoothVersionRequestStrategy.h"
#include "devicelib/core/error/Exceptions.h"
#include "sim/model/DisplayConfig.h"
#include "sim/model/RequestKind.h"
#include "tests/support/DisplayMisbehaviour.h"
#include "tests/support/ExceptionMessage.h"
#include "tests/support/SimulatedDisplaysTest.h"

namespace ZoDor {
namespace {

using Bytes = std::vector<std::uint8_t>;
using kxsim::PortSemantics;
using kxtest::answerInstead;
using kxtest::messageOf;

const std::wstring kNotSupported = L"Service isn't supported for currently selected device.";
// Built from the constant above, which works because objects of one source file are initialised in
// the order of their definition.
const std::wstring kGetterFailure =
    L"DiRevAzIsBluetoothVersionRequestStrategy::isBluetoothVersion -- " + kNotSupported;

// A 16-byte variant answer of a code-129 display with `variant` in byte 11.
Bytes variantAnswer(std::uint8_t variant) {
    // The bytes beside the variant have low bits set, 7 before it and 9 after it. A strategy that
    // read one place too early or too late would therefore report Bluetooth for a variant of 0x00
    // and fail the "no bits" case.
    Bytes answer = {0x79, 129, 0x0C, 0xC1, 1, 2, 3, 4, 5, 6, 7, variant, 9, 10, 11, 0x16};
    return answer;
}

using Bluetooth = kxtest::SimulatedDisplaysTest;

TEST_F(Bluetooth, DisplayTellsItsVariant) {
    for (bool bluetooth : {false, true}) {
        for (PortSemantics semantics : {PortSemantics::Com, PortSemantics::Hid}) {
            SCOPED_TRACE(testing::Message() << bluetooth << " " << static_cast<int>(semantics));
            kxsim::DisplayConfig config = kxsim::DisplayConfig::forModel(135);
            config.bluetooth = bluetooth;
            connect(config, semantics);
            DiRevAzIsBluetoothVersionRequestStrategy strategy(135);
            strategy.requestFromDevice(*port_);
            // The second byte is the device type given to the strategy, and the request is the
            // same on both kinds of port.
            EXPECT_EQ(port_->written(), (Bytes{0x79, 135, 0x01, 0xC1, 0x16}));
            EXPECT_EQ(strategy.isBluetoothVersion(), bluetooth);
            // A copy carries the answer with it and needs no request of its own.
            EXPECT_EQ(strategy.clone()->isBluetoothVersion(), bluetooth);
        }
    }
}

TEST_F(Bluetooth, VariantBitsAndMalformedAnswers) {
    // Each broken answer starts from one that means Bluetooth and differs in a single respect, so
    // a rejection can only come from that change.
    Bytes otherType = variantAnswer(0x01);
    otherType[1] = 130;
    Bytes otherCommand = variantAnswer(0x01);
    otherCommand[3] = 0xC2;
    Bytes noStart = variantAnswer(0x01);
    noStart[0] = 0x7A;
    Bytes fifteen = variantAnswer(0x01);
    fifteen.pop_back();
    struct Case {
        const char* what;
        Bytes answer;
        std::optional<bool> bluetooth;  // none: not answered
    };
    // Either of the two lowest bits means Bluetooth. 0xFC is 1111 1100 in binary, every bit except
    // those two, and so has to give false.
    const Case cases[] = {
        {"no bits", variantAnswer(0x00), false},
        {"bit 0", variantAnswer(0x01), true},
        {"bit 1", variantAnswer(0x02), true},
        {"both bits", variantAnswer(0x03), true},
        {"other bits only", variantAnswer(0xFC), false},
        {"fifteen bytes", fifteen, std::nullopt},
        {"other device type", otherType, std::nullopt},
        {"other command", otherCommand, std::nullopt},
        {"no start byte", noStart, std::nullopt},
        {"nothing", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kxsim::DisplayConfig config = kxsim::DisplayConfig::forModel(129);
        config.misbehaviour = answerInstead(kxsim::request::kBluetooth, c.answer);
        connect(config, PortSemantics::Hid);
        DiRevAzIsBluetoothVersionRequestStrategy strategy(129);
        // A malformed answer does not make the request itself throw; it shows only when the getter
        // is called.
        strategy.requestFromDevice(*port_);
        if (c.bluetooth) {
            EXPECT_EQ(strategy.isBluetoothVersion(), *c.bluetooth);
        } else {
            EXPECT_EQ(
                messageOf<WrongProtocolVersionException>([&] { strategy.isBluetoothVersion(); }),
                kGetterFailure);
        }
    }
}

TEST_F(Bluetooth, PortFailureForgetsTheAnswerAndIsPassedOn) {
    kxsim::DisplayConfig config = kxsim::DisplayConfig::forModel(129);
    config.bluetooth = true;
    connect(config, PortSemantics::Com);
    DiRevAzIsBluetoothVersionRequestStrategy strategy(129);
    strategy.requestFromDevice(*port_);
    // Makes sure there is an answer to forget, otherwise the last check would prove nothing.
    ASSERT_TRUE(strategy.isBluetoothVersion());
    kxsim::Misbehaviour silent;
    silent.silent = true;
    // The display falls silent only now, so that the first request could still be answered.
    display_->setMisbehaviour(silent);
    EXPECT_THROW(strategy.requestFromDevice(*port_), CannotReadFromPortException);
    // The earlier true must not survive the failed request, or a caller would take an old answer
    // for a new one.
    EXPECT_EQ(messageOf<WrongProtocolVersionException>([&] { strategy.isBluetoothVersion(); }),
              kGetterFailure);
}

TEST_F(Bluetooth, OnlyTheRealStrategyOffersService37) {
    const DiRevAzIsBluetoothVersionRequestStrategy real(129);
    const NoIsBluetoothVersionRequestStrategy none;
    // The range goes past 37 on both sides, so a strategy that accepted a neighbouring code would
    // be noticed.
    for (int code = 0; code <= 40; ++code) {
        EXPECT_EQ(real.isServiceSupported(code), code == 37) << code;
        EXPECT_FALSE(none.isServiceSupported(code)) << code;
        EXPECT_FALSE(none.clone()->isServiceSupported(code)) << code;
    }
    EXPECT_EQ(messageOf<WrongProtocolVersionException>([&] { none.isBluetoothVersion(); }),
              L"NoIsBluetoothVersionRequestStrategy::isBluetoothVersion -- " + kNotSupported);
}

}  // namespace
}  // namespace ZoDor
