/*
 * Checks how a display's answer to the firmware version request becomes text, and how the getter
 * fails when there is no text. The display tests connect a fresh simulated display, let the
 * strategy ask it over port_, and then read the text the strategy kept. The getter takes no port,
 * so requestFromDevice has to run first. Malformed answers surface in the getter, while a port
 * failure surfaces in the request itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devicelib/core/DiRevAzFirmwareVersionRequestStrategy.h"
#include "devicelib/core/NoFirmwareVersionRequestStrategy.h"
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
const std::wstring kGetterFailure =
    L"DiRevAzFirmwareVersionRequestStrategy::getFirmwareVersion -- " + kNotSupported;

using FirmwareVersion = kxtest::SimulatedDisplaysTest;

// The third firmware number picks the suffix: 1 gives _normal_mode, 0 gives _IAP_mode, and another
// value such as 7 leaves just 3.12. The 255.255 case shows that both version numbers are printed
// as unsigned decimals.
TEST_F(FirmwareVersion, TextIsVersionAndMode) {
    struct Case {
        std::uint8_t code;
        kxsim::FirmwareVersion firmware;
        std::wstring text;
    };
    const Case cases[] = {
        {84, {3, 12, 1}, L"3.12_normal_mode"},
        {97, {3, 12, 0}, L"3.12_IAP_mode"},
        {129, {3, 12, 7}, L"3.12"},
        {140, {0, 0, 1}, L"0.0_normal_mode"},
        {100, {255, 255, 1}, L"255.255_normal_mode"},
    };
    for (const Case& c : cases) {
        for (PortSemantics semantics : {PortSemantics::Com, PortSemantics::Hid}) {
            SCOPED_TRACE(toUtf8(c.text));
            kxsim::DisplayConfig config = kxsim::DisplayConfig::forModel(c.code);
            config.firmware = c.firmware;
            connect(config, semantics);
            DiRevAzFirmwareVersionRequestStrategy strategy(c.code);
            strategy.requestFromDevice(*port_);
            EXPECT_EQ(port_->written(), (Bytes{0x79, c.code, 0x01, 0xC2, 0x16}));
            EXPECT_EQ(strategy.getFirmwareVersion(), c.text);
            // A clone carries the text already read, so it can answer without asking the display
            // again.
            EXPECT_EQ(strategy.clone()->getFirmwareVersion(), c.text);
        }
    }
}

// The length byte counts what follows the command 0xC2: 0x03 covers 3, 12, 0 and 0x04 covers 3,
// 12, 1, 0x16. Those two lengths are accepted, and with four bytes the last one must be 0x16.
TEST_F(FirmwareVersion, AnswerOutsideItsLimitsIsNoAnswer) {
    struct Case {
        const char* what;
        Bytes answer;
        std::wstring text;  // empty: no version
    };
    const Case cases[] = {
        {"with end byte", {0x79, 84, 0x04, 0xC2, 3, 12, 1, 0x16}, L"3.12_normal_mode"},
        {"without end byte", {0x79, 84, 0x03, 0xC2, 3, 12, 0}, L"3.12_IAP_mode"},
        {"fourth byte not the end byte", {0x79, 84, 0x04, 0xC2, 3, 12, 1, 0x00}, L""},
        {"fourth byte 0x61", {0x79, 84, 0x04, 0xC2, 3, 12, 1, 0x61}, L""},
        {"length byte 2", {0x79, 84, 0x02, 0xC2, 3, 12}, L""},
        {"length byte 5", {0x79, 84, 0x05, 0xC2, 3, 12, 1, 0, 0x16}, L""},
        {"length byte 0", {0x79, 84, 0x00, 0xC2, 0x16}, L""},
        {"other device type", {0x79, 85, 0x04, 0xC2, 3, 12, 1, 0x16}, L""},
        {"other command", {0x79, 84, 0x04, 0xC1, 3, 12, 1, 0x16}, L""},
        {"fewer bytes than announced", {0x79, 84, 0x04, 0xC2, 3, 12}, L""},
        {"header cut short", {0x79, 84, 0x04}, L""},
        {"nothing", {}, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kxsim::DisplayConfig config;
        config.misbehaviour = answerInstead(kxsim::request::kFirmwareVersion, c.answer);
        // HID semantics matter for the short and empty answers: a missing answer does not throw
        // there, while over COM the request would fail with CannotReadFromPortException.
        connect(config, PortSemantics::Hid);
        DiRevAzFirmwareVersionRequestStrategy strategy(84);
        strategy.requestFromDevice(*port_);
        if (c.text.empty()) {
            EXPECT_EQ(
                messageOf<WrongProtocolVersionException>([&] { strategy.getFirmwareVersion(); }),
                kGetterFailure);
        } else {
            EXPECT_EQ(strategy.getFirmwareVersion(), c.text);
        }
    }
}

// The good read comes first so that there is a text to lose. After the failed request the getter
// must throw instead of returning the stale 3.12_normal_mode.
TEST_F(FirmwareVersion, PortFailureEmptiesTheTextAndIsPassedOn) {
    connect({}, PortSemantics::Com);
    DiRevAzFirmwareVersionRequestStrategy strategy(84);
    strategy.requestFromDevice(*port_);
    ASSERT_EQ(strategy.getFirmwareVersion(), L"3.12_normal_mode");
    kxsim::Misbehaviour silent;
    silent.silent = true;
    display_->setMisbehaviour(silent);
    EXPECT_THROW(strategy.requestFromDevice(*port_), CannotReadFromPortException);
    EXPECT_EQ(messageOf<WrongProtocolVersionException>([&] { strategy.getFirmwareVersion(); }),
              kGetterFailure);
}

TEST_F(FirmwareVersion, OnlyTheRealStrategyOffersService36) {
    const DiRevAzFirmwareVersionRequestStrategy real(84);
    const NoFirmwareVersionRequestStrategy none;
    // Code 0 is refused here too, although a whole KestrixDevice reports service 0 as supported.
    for (int code = 0; code <= 40; ++code) {
        EXPECT_EQ(real.isServiceSupported(code), code == 36) << code;
        EXPECT_EQ(real.clone()->isServiceSupported(code), code == 36) << code;
        EXPECT_FALSE(none.isServiceSupported(code)) << code;
    }
    EXPECT_EQ(messageOf<WrongProtocolVersionException>([&] { none.getFirmwareVersion(); }),
              L"NoFirmwareVersionRequestStrategy::getFirmwareVersion -- " + kNotSupported);
    EXPECT_THROW(none.clone()->getFirmwareVersion(), WrongProtocolVersionException);
}

}  // namespace
}  // namespace ZoDor
