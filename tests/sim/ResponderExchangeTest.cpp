// Byte-level exchanges of every responder, as the display answers them on the wire.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>

#include "DisplayExchange.h"
#include "devicelib/platform/VirtualClock.h"
#include "sim/SimulatedDisplay.h"

namespace kxsim {
namespace {

using test::Bytes;
using test::bytesOf;
using test::concat;

// code 7, number 0x1234, date1 5/1995, value5 9, date2 3/2024, date3 and date4 absent,
// value12 42, date5 absent, flag and state 1.
const Bytes kRecord = {0x07, 0x34, 0x12, 0x05, 0x5F, 0x09, 0x03, 0x18, 0x00, 0x00,
                       0x00, 0x00, 0x2A, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00};

// Turns kRecord into the fixed array that serviceInfo is assigned from. std::copy does not check
// the target, so kRecord must not grow beyond 20 bytes; a shorter one would leave zeros at the
// end.
std::array<std::uint8_t, 20> record() {
    std::array<std::uint8_t, 20> r{};
    std::copy(kRecord.begin(), kRecord.end(), r.begin());
    return r;
}

// Parentheses matter: braces would ask for a list of the elements n and 0, not for n zeros.
Bytes zeros(std::size_t n) { return Bytes(n, 0); }

// One exchange with a fresh display of the given model. The request may hold several commands in a
// row; the answer is then what they bring back, joined in order.
struct ExchangeCase {
    const char* name;
    std::uint8_t code;
    // Runs on the defaults of the model, before the display is built, and overrides what the case
    // needs.
    std::function<void(DisplayConfig&)> adjust;
    Bytes request;
    Bytes answer;  // empty: the display stays silent
};

// For cases that need no change: calling an empty std::function would throw
// std::bad_function_call.
void keep(DisplayConfig&) {}

class ResponderExchangeTest : public ::testing::TestWithParam<ExchangeCase> {
protected:
    ZoDor::VirtualClock clock_;
    // Must stay below clock_, so that the override is destroyed before the clock it was given.
    ZoDor::ScopedClockOverride override_{clock_};
};

TEST_P(ResponderExchangeTest, AnswersAsTheDeviceDoes) {
    const ExchangeCase& c = GetParam();
    DisplayConfig cfg = DisplayConfig::forModel(c.code);
    c.adjust(cfg);
    SimulatedDisplay display(cfg);
    EXPECT_EQ(test::answersTo(display, c.request), c.answer);
}

// Frames are 0x79, code, length, payload, 0x16, and the length counts the payload: 0x0D for 0x41
// and 12 characters, 0x15 for 0x30 and the 20 record bytes. Serial number writes put a checksum
// before the characters: 0x7D + 0x41 + 0x42 = 0x100, which is 0 in one byte. In the case with 41
// characters that sum is right too, so the length is what gets it refused. The INFO block fills
// the serial number up with zeros to 40 bytes, 12 + 28. The table copies kRecord while being
// initialised and must stay below it.
const ExchangeCase kExchanges[] = {
    // Identification: every code, known or not.
    {"Identify84", 84, keep, {0xFF}, {0xFE, 0x54}},
    {"IdentifyUnknown133", 133, keep, {0xFF}, {0xFE, 0x85}},
    {"IdentifyCode0", 0, keep, {0xFF}, {0xFE, 0x00}},

    // Protocol version; the PC's acknowledgement is taken without an answer.
    {"Version84", 84, keep, {0x0C}, {0x06, 0x0C, 0x01, 0x03, 0x16}},
    {"Version5WithAck", 5, keep, {0x0C, 0x06, 0x16}, {0x06, 0x0C, 0x00, 0x02, 0x16}},
    {"VersionZeroIsNotAnswered", 84, [](DisplayConfig& c) { c.protocolVersion = 0; }, {0x0C}, {}},

    // INFO mode.
    {"InfoModeEnter", 5, keep, {0xAE}, {0x4F}},
    {"InfoModeQuery", 54, [](DisplayConfig& c) { c.serialNumber = "5400A1-22007"; },
     concat({{0xAE}, bytesOf("INFO N")}),
     concat({{0x4F}, bytesOf("INFOI"), bytesOf("5400A1-22007"), zeros(28)})},
    {"InfoModeBlockHoldsAtMost40SerialBytes", 50,
     [](DisplayConfig& c) { c.serialNumber = std::string(45, 'S'); },
     concat({{0xAE}, bytesOf("INFO N")}), concat({{0x4F}, bytesOf("INFOI"), Bytes(40, 'S')})},
    {"InfoModeNotSpokenBy84", 84, keep, {0xAE}, {}},

    // Qdx and DiRevAz serial number.
    {"QdxSerial",
     129,
     [](DisplayConfig& c) { c.serialNumber = "0001A0-13000"; },
     {0x79, 0x81, 0x01, 0x41, 0x16},
     concat({{0x79, 0x81, 0x0D, 0x41}, bytesOf("0001A0-13000"), {0x16}})},
    {"DiRevAzSerial",
     84,
     keep,
     {0x79, 0x54, 0x01, 0x41, 0x16},
     concat({{0x79, 0x54, 0x0D, 0x41}, bytesOf("1084A1-24001"), {0x16}})},
    {"EmptySerialIsAnEmptyFrame",
     85,
     [](DisplayConfig& c) { c.serialNumber.clear(); },
     {0x79, 0x55, 0x01, 0x41, 0x16},
     {0x79, 0x55, 0x01, 0x41, 0x16}},
    {"SerialForAnotherCodeIsIgnored", 84, keep, {0x79, 0x55, 0x01, 0x41, 0x16}, {}},
    {"SerialNotSpokenByInfoModeModels", 54, keep, {0x79, 0x36, 0x01, 0x41, 0x16}, {}},

    // Serial-number write: checksum makes characters plus checksum sum to 0.
    {"SetSerialAB",
     84,
     keep,
     {0x79, 0x54, 0x04, 0x40, 0x7D, 0x41, 0x42, 0x16},
     {0x79, 0x54, 0x02, 0x07, 0x7E, 0x16}},
    {"SetSerialWrongChecksumIsNotAnswered",
     84,
     keep,
     {0x79, 0x54, 0x04, 0x40, 0x7C, 0x41, 0x42, 0x16},
     {}},
    {"SetSerialOver40CharactersIsNotAnswered",
     129,
     keep,
     concat(
         {{0x79, 0x81, 43, 0x40, static_cast<std::uint8_t>(-(41 * 'A'))}, Bytes(41, 'A'), {0x16}}),
     {}},

    // DiRevAz firmware version.
    {"FirmwareNormalMode",
     84,
     keep,
     {0x79, 0x54, 0x01, 0xC2, 0x16},
     {0x79, 0x54, 0x04, 0xC2, 0x03, 0x0C, 0x01, 0x16}},
    {"FirmwareIapMode",
     100,
     [](DisplayConfig& c) {
         // The three numbers appear in the answer in this order, after 0xC2.
         c.firmware = {2, 7, 0};
     },
     {0x79, 0x64, 0x01, 0xC2, 0x16},
     {0x79, 0x64, 0x04, 0xC2, 0x02, 0x07, 0x00, 0x16}},
    {"FirmwareNotSpokenBy51", 51, keep, {0x79, 0x33, 0x01, 0xC2, 0x16}, {}},

    // Bluetooth variant: 16 bytes, bit 0 of byte 11.
    {"BluetoothVariant",
     132,
     [](DisplayConfig& c) { c.bluetooth = true; },
     {0x79, 0x84, 0x01, 0xC1, 0x16},
     concat({{0x79, 0x84, 0x0C, 0xC1}, zeros(7), {0x01}, zeros(3), {0x16}})},
    {"NotBluetoothVariant",
     140,
     keep,
     {0x79, 0x8C, 0x01, 0xC1, 0x16},
     concat({{0x79, 0x8C, 0x0C, 0xC1}, zeros(11), {0x16}})},
    {"BluetoothNotSpokenBy84", 84, keep, {0x79, 0x54, 0x01, 0xC1, 0x16}, {}},

    // Service information.
    {"ServiceWriteIsAcknowledged",
     84,
     keep,
     concat({{0x79, 0x54, 0x15, 0x30}, kRecord, {0x16}}),
     {0x79, 0x54, 0x02, 0x07, 0x7E, 0x16}},
    {"ServiceWriteWithoutTwentyBytesIsNotAnswered",
     84,
     keep,
     concat({{0x79, 0x54, 0x14, 0x30}, Bytes(kRecord.begin(), kRecord.end() - 1), {0x16}}),
     {}},
    {"ServiceReadWithoutRecordIsRefused", 68, keep, {0x79, 0x44, 0x01, 0x31, 0x16}, {0xFE, 0x44}},
    {"ServiceRead",
     56,
     [](DisplayConfig& c) { c.serviceInfo = record(); },
     {0x79, 0x38, 0x01, 0x31, 0x16},
     concat({{0x79, 0x38, 0x15, 0x31}, kRecord, {0x16}})},
    {"ServiceFromVersion2", 116, keep, {0x79, 0x74, 0x01, 0x31, 0x16}, {0xFE, 0x74}},
    {"ServiceNotBelowVersion2",
     116,
     [](DisplayConfig& c) { c.protocolVersion = 1; },
     {0x79, 0x74, 0x01, 0x31, 0x16},
     {}},
    {"ServiceNotSpokenBy50", 50, keep, {0x79, 0x32, 0x01, 0x31, 0x16}, {}},

    // Vellix serial number: 8 bytes, padded with blanks.
    {"VellixSerial", 144, keep, {0x05, 0x05}, bytesOf("V1440001")},
    {"VellixShortSerialIsPadded",
     144,
     [](DisplayConfig& c) { c.serialNumber = "AB12"; },
     {0x05, 0x05},
     bytesOf("AB12    ")},
    {"VellixNotSpokenBy84", 84, keep, {0x05, 0x05}, {}},
};

// An entry added to kExchanges becomes a test of its own without further code.
INSTANTIATE_TEST_SUITE_P(Wire, ResponderExchangeTest, ::testing::ValuesIn(kExchanges),
                         test::CaseName());

// For changes that must outlive the request that made them. The write tests here keep one display
// across requests, which the table above, with a new display per case, cannot show.
class DisplayStateChangeTest : public ::testing::Test {
protected:
    ZoDor::VirtualClock clock_;
    ZoDor::ScopedClockOverride override_{clock_};
};

TEST_F(DisplayStateChangeTest, WrittenSerialNumberIsReadBack) {
    SimulatedDisplay display(DisplayConfig::forModel(97));
    // Code 97 is 0x61. Length 4 counts 0x40, the checksum 0x7D and the two characters.
    const Bytes write = {0x79, 0x61, 0x04, 0x40, 0x7D, 0x41, 0x42, 0x16};
    EXPECT_EQ(test::answersTo(display, write), (Bytes{0x79, 0x61, 0x02, 0x07, 0x7E, 0x16}));
    EXPECT_EQ(display.state().serialNumber, "AB");
    // Length 3 this time: 0x41 and the two characters. The checksum of the write is not part of
    // the answer.
    EXPECT_EQ(test::answersTo(display, {0x79, 0x61, 0x01, 0x41, 0x16}),
              (Bytes{0x79, 0x61, 0x03, 0x41, 0x41, 0x42, 0x16}));
}

TEST_F(DisplayStateChangeTest, RejectedSerialNumberWriteKeepsTheOldOne) {
    SimulatedDisplay display(DisplayConfig::forModel(97));
    // 0x00 + 0x41 + 0x42 = 0x83, not 0, so the write is refused. The table covers the missing
    // answer; here the stored value counts.
    test::answersTo(display, {0x79, 0x61, 0x04, 0x40, 0x00, 0x41, 0x42, 0x16});
    // The serial number that model 97 starts with.
    EXPECT_EQ(display.state().serialNumber, "1097A1-24001");
}

TEST_F(DisplayStateChangeTest, WrittenServiceRecordIsReadBackUnchanged) {
    SimulatedDisplay display(DisplayConfig::forModel(130));
    test::answersTo(display, concat({{0x79, 0x82, 0x15, 0x30}, kRecord, {0x16}}));
    // Confirms that the write was stored, so that a failure of the read below points to the
    // reading side.
    ASSERT_TRUE(display.state().serviceInfo.has_value());
    // The payload is again 21 bytes long; 0x31 replaces 0x30 and the record comes back byte for
    // byte, absent dates included.
    EXPECT_EQ(test::answersTo(display, {0x79, 0x82, 0x01, 0x31, 0x16}),
              concat({{0x79, 0x82, 0x15, 0x31}, kRecord, {0x16}}));
}

TEST_F(DisplayStateChangeTest, EveryCodeAnswersIdentification) {
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
    // end.
    for (int code = 0; code < 256; ++code) {
        DisplayConfig cfg = DisplayConfig::forModel(static_cast<std::uint8_t>(code));
        // A new display per code, so that nothing carries over from the code before.
        SimulatedDisplay display(cfg);
        EXPECT_EQ(test::answersTo(display, {0xFF}), (Bytes{0xFE, static_cast<std::uint8_t>(code)}))
            << "code " << code;
    }
}

}  // namespace
}  // namespace kxsim
