/*
 * Runs the serial number strategies against simulated displays and checks the bytes sent, the
 * number kept and the errors raised. Work is split in two: requestFromDevice talks to the port and
 * stores what it gets, and the getters and checks then use the stored number. The two packet
 * strategies share one framed exchange, while INFO mode and Vellix each have their own. Port
 * failures during a request differ too: a packet strategy passes them on, the other two return
 * without a number.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "devicelib/core/DiRevAzSerialNumberRequestStrategy.h"
#include "devicelib/core/InfoModeSerialNumberRequestStrategy.h"
#include "devicelib/core/NoSerialNumberRequestStrategy.h"
#include "devicelib/core/QdxSerialNumberRequestStrategy.h"
#include "devicelib/core/VellixSerialNumberRequestStrategy.h"
#include "devicelib/core/error/Exceptions.h"
#include "sim/model/DisplayConfig.h"
#include "sim/model/RequestKind.h"
#include "tests/support/DisplayMisbehaviour.h"
#include "tests/support/ExceptionMessage.h"
#include "tests/support/FaultyPort.h"
#include "tests/support/SimulatedDisplaysTest.h"

namespace ZoDor {
namespace {

using Bytes = std::vector<std::uint8_t>;
using kxsim::PortSemantics;
using kxtest::answerInstead;
using kxtest::messageOf;
using kxtest::silentFor;

const std::wstring kNotSupported = L"Service isn't supported for currently selected device.";

// Picks one of the two strategies that use the same frames, so that a single table can drive both.
enum class Packet { Qdx, DiRevAz };

// The type given here is the second byte of the frames. It has to match the model of the simulated
// display, since an answer with another type byte is not accepted.
std::unique_ptr<PacketSerialNumberRequestStrategy> make(Packet kind, std::uint8_t type) {
    if (kind == Packet::Qdx) {
        return std::make_unique<QdxSerialNumberRequestStrategy>(type);
    }
    return std::make_unique<DiRevAzSerialNumberRequestStrategy>(type);
}

// Needed where an expected message names the concrete class but the test holds only a pointer to
// the common base.
std::wstring className(Packet kind) {
    return kind == Packet::Qdx ? L"QdxSerialNumberRequestStrategy"
                               : L"DiRevAzSerialNumberRequestStrategy";
}

class SerialNumber : public kxtest::SimulatedDisplaysTest {
protected:
    // A display of model `code` with `serial`, on its own port.
    struct Line {
        Line(std::uint8_t code, std::string serial, PortSemantics semantics,
             kxsim::Misbehaviour misbehaviour = {}) {
            kxsim::DisplayConfig config = kxsim::DisplayConfig::forModel(code);
            // The configuration has to be complete before the display is built from it two lines
            // below. Later changes go through the display itself, as in setMisbehaviour.
            config.serialNumber = std::move(serial);
            config.misbehaviour = std::move(misbehaviour);
            display = std::make_unique<kxsim::SimulatedDisplay>(config);
            port = std::make_unique<kxsim::SimulatedPort>(*display, semantics);
        }
        // Declared before the port that is built on it: members are destroyed in reverse order, so
        // the port goes first.
        std::unique_ptr<kxsim::SimulatedDisplay> display;
        std::unique_ptr<kxsim::SimulatedPort> port;
    };
};

TEST_F(SerialNumber, PacketModelsAnswerTheirNumber) {
    struct Case {
        Packet kind;
        std::uint8_t code;
    };
    for (const Case& c : {Case{Packet::Qdx, 51}, Case{Packet::Qdx, 129}, Case{Packet::DiRevAz, 84},
                          Case{Packet::DiRevAz, 100}}) {
        for (PortSemantics semantics : {PortSemantics::Com, PortSemantics::Hid}) {
            SCOPED_TRACE(testing::Message() << int{c.code} << " " << static_cast<int>(semantics));
            Line line(c.code, "1234A0-13000", semantics);
            auto strategy = make(c.kind, c.code);
            strategy->requestFromDevice(*line.port);
            // Start byte, device type, length, command and end byte. The length counts what lies
            // between the length byte and the end byte, here the command alone, so it is 1.
            EXPECT_EQ(line.port->written(), (Bytes{0x79, c.code, 0x01, 0x41, 0x16}));
            EXPECT_EQ(strategy->getSerialNumber(), L"1234A0-13000");
            // A clone takes the stored number with it and can answer without a request of its own.
            EXPECT_EQ(strategy->clone()->getSerialNumber(), L"1234A0-13000");
        }
    }
}

TEST_F(SerialNumber, MalformedPacketAnswerLeavesNoNumber) {
    // Well formed except for its length: 41 stands for the command and 40 characters, one more
    // than an answer may hold. Only the length limit can therefore be the cause of the refusal.
    Bytes tooLong = {0x79, 84, 41, 0x41};
    tooLong.insert(tooLong.end(), 40, 'A');
    tooLong.push_back(0x16);
    struct Case {
        const char* what;
        Bytes answer;
    };
    // A good frame here is 0x79, 84, length, 0x41, the characters, 0x16, with a length of 0x03 for
    // 'A' and 'B'. Most rows break a single part of it. In the "one short" row, 0x0C announces 11
    // characters, so the byte in the end position is the last '1' and not 0x16.
    const Case cases[] = {
        {"nothing", {}},
        {"three header bytes", {0x79, 84, 0x05}},
        {"header only", {0x79, 84, 0x05, 0x41}},
        {"length byte 0", {0x79, 84, 0x00, 0x41, 0x16}},
        {"length byte 41", tooLong},
        {"length byte 1: no number", {0x79, 84, 0x01, 0x41, 0x16}},
        {"other device type", {0x79, 85, 0x03, 0x41, 'A', 'B', 0x16}},
        {"other command", {0x79, 84, 0x03, 0x42, 'A', 'B', 0x16}},
        {"no start byte", {0x78, 84, 0x03, 0x41, 'A', 'B', 0x16}},
        {"fewer bytes than announced", {0x79, 84, 0x05, 0x41, 'A', 'B'}},
        // The last digit would pass for the end byte: "1084A1-2400" instead of "1084A1-24001".
        {"length byte one short",
         {0x79, 84, 0x0C, 0x41, '1', '0', '8', '4', 'A', '1', '-', '2', '4', '0', '0', '1', 0x16}},
        {"end byte not 0x16", {0x79, 84, 0x03, 0x41, 'A', 'B', 0x17}},
        {"end byte 0", {0x79, 84, 0x03, 0x41, 'A', 'B', 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Line line(84, "1234A0-13000", PortSemantics::Hid,
                  answerInstead(kxsim::request::kSerialNumber, c.answer));
        DiRevAzSerialNumberRequestStrategy strategy(84);
        // A malformed answer is not a port failure: the request returns normally, and the refusal
        // shows only when the number is asked for.
        strategy.requestFromDevice(*line.port);
        EXPECT_EQ(messageOf<WrongProtocolVersionException>([&] { strategy.getSerialNumber(); }),
                  L"DiRevAzSerialNumberRequestStrategy::getSerialNumber -- " + kNotSupported);
    }
}

TEST_F(SerialNumber, LongestPacketAnswerIsKept) {
    // The upper limit of the length byte: 40 is the command plus 39 characters. One more is
    // refused, as the "length byte 41" row shows.
    Bytes answer = {0x79, 129, 40, 0x41};
    answer.insert(answer.end(), 39, 'S');
    answer.push_back(0x16);
    Line line(129, "", PortSemantics::Hid, answerInstead(kxsim::request::kSerialNumber, answer));
    QdxSerialNumberRequestStrategy strategy(129);
    strategy.requestFromDevice(*line.port);
    EXPECT_EQ(strategy.getSerialNumber(), std::wstring(39, L'S'));
}

// The library keeps a number as the device sent it; whoever shows it escapes what it must.
TEST_F(SerialNumber, ControlCharactersAreKeptAsSent) {
    const Bytes answer = {0x79, 84, 0x06, 0x41, 'A', 0x00, 0x1B, 0x7F, 'B', 0x16};
    Line line(84, "", PortSemantics::Hid, answerInstead(kxsim::request::kSerialNumber, answer));
    DiRevAzSerialNumberRequestStrategy strategy(84);
    strategy.requestFromDevice(*line.port);
    // The expected text is built from a list of characters, so its zero doesn't end it. Length
    // 0x06 is the command plus five characters; a strategy that treated them as a C string would
    // keep only the 'A'.
    EXPECT_EQ(strategy.getSerialNumber(), (std::wstring{L'A', L'\0', L'\x1B', L'\x7F', L'B'}));
}

TEST_F(SerialNumber, PortFailureEmptiesThePacketNumberAndIsPassedOn) {
    Line line(129, "1234A0-13000", PortSemantics::Com);
    QdxSerialNumberRequestStrategy strategy(129);
    strategy.requestFromDevice(*line.port);
    // Makes sure there is an old number to lose; otherwise the last check would pass without
    // showing anything.
    ASSERT_EQ(strategy.getSerialNumber(), L"1234A0-13000");

    kxsim::Misbehaviour silent;
    silent.silent = true;
    line.display->setMisbehaviour(silent);
    // The port has COM semantics here, where a read that gets no answer throws. The exception has
    // to leave requestFromDevice, so the caller learns of the failure.
    EXPECT_THROW(strategy.requestFromDevice(*line.port), CannotReadFromPortException);
    // The earlier number must be gone as well, or it would pass for the answer of a display that
    // no longer responds.
    EXPECT_THROW(strategy.getSerialNumber(), WrongProtocolVersionException);
}

TEST_F(SerialNumber, WritingSendsTheChecksumAndKeepsAtMost40Characters) {
    const std::wstring long45(45, L'Z');
    struct Case {
        Packet kind;
        std::uint8_t code;
        std::wstring serial;
        std::wstring kept;
        Bytes frame;
    };
    // The length 42 counts the command, the checksum and the 40 characters that are kept. 'Z' is
    // 90, so the sum is 3600, which leaves 16 modulo 256, and the checksum is 256 - 16 = 0xF0.
    Bytes frame45 = {0x79, 130, 42, 0x40, static_cast<std::uint8_t>(0x100 - (40 * 'Z') % 256)};
    frame45.insert(frame45.end(), 40, 'Z');
    frame45.push_back(0x16);
    // For "AB" the sum is 0x41 + 0x42 = 0x83 and the checksum 0x100 - 0x83 = 0x7D; length 0x04 is
    // the command, the checksum and two characters. An empty number still makes a full frame, with
    // length 0x02 and checksum 0x00.
    const Case cases[] = {
        {Packet::Qdx, 129, L"AB", L"AB", {0x79, 129, 0x04, 0x40, 0x7D, 0x41, 0x42, 0x16}},
        {Packet::DiRevAz, 97, L"AB", L"AB", {0x79, 97, 0x04, 0x40, 0x7D, 0x41, 0x42, 0x16}},
        {Packet::Qdx, 130, long45, long45.substr(0, 40), frame45},
        {Packet::DiRevAz, 84, L"", L"", {0x79, 84, 0x02, 0x40, 0x00, 0x16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.serial));
        Line line(c.code, "1234A0-13000", PortSemantics::Com);
        auto strategy = make(c.kind, c.code);
        strategy->requestFromDevice(*line.port);
        // Drops the bytes of the request above, so written() holds only the frame that sets the
        // number.
        line.port->clearTranscript();
        strategy->setSerialNumber(*line.port, c.serial);
        EXPECT_EQ(line.port->written(), c.frame);
        // The row with the empty number compares the frame alone.
        if (!c.kept.empty()) {
            // After a write the strategy has to hold the shortened text and not the full argument,
            // so that it agrees with what the display stored.
            EXPECT_EQ(strategy->getSerialNumber(), c.kept);
            EXPECT_EQ(line.display->state().serialNumber, toUtf8(c.kept));
        }
    }
}

TEST_F(SerialNumber, ChecksumMakesTheSumZero) {
    struct Case {
        Bytes serial;
        std::uint8_t checksum;
    };
    // The checksum is what brings the byte sum to a multiple of 256. {0x80, 0x80} already adds up
    // to 0x100, so it needs 0x00; {0xFF, 0xFF, 0x03} gives 0x201, whose low byte 0x01 needs 0xFF.
    for (const Case& c : {Case{{'A', 'B'}, 0x7D}, Case{{}, 0x00}, Case{{0x80, 0x80}, 0x00},
                          Case{{0x01}, 0xFF}, Case{{0xFF, 0xFF, 0x03}, 0xFF}}) {
        SCOPED_TRACE(testing::PrintToString(c.serial));
        EXPECT_EQ(PacketSerialNumberRequestStrategy::checksum(c.serial), c.checksum);
    }
}

TEST_F(SerialNumber, UnacknowledgedWriteKeepsTheOldNumber) {
    struct Case {
        const char* what;
        Bytes ack;
        bool accepted;
    };
    // Acceptance depends on the fourth and fifth bytes, which must be 0x07 and 0x7E. The "cut
    // short" answer ends before the fifth, so it can't count as an acknowledgement.
    const Case cases[] = {
        {"wrong status", {0x79, 84, 0x02, 0x07, 0x7F, 0x16}, false},
        {"wrong command", {0x79, 84, 0x02, 0x06, 0x7E, 0x16}, false},
        {"cut short", {0x79, 84, 0x02, 0x07}, false},
        // Only the command and status bytes are looked at.
        {"other header bytes", {0x00, 0x00, 0x00, 0x07, 0x7E, 0x00}, true},
    };
    for (Packet kind : {Packet::Qdx, Packet::DiRevAz}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // Only the answer to the write is replaced; the request for the number is answered
            // normally and gives the strategy the old number that a refused write must keep.
            Line line(84, "1234A0-13000", PortSemantics::Hid,
                      answerInstead(kxsim::request::kSetSerialNumber, c.ack));
            auto strategy = make(kind, 84);
            strategy->requestFromDevice(*line.port);
            if (c.accepted) {
                strategy->setSerialNumber(*line.port, L"NEW");
                EXPECT_EQ(strategy->getSerialNumber(), L"NEW");
                continue;
            }
            EXPECT_EQ(messageOf<ErrorOnSettingSerialNumber>(
                          [&] { strategy->setSerialNumber(*line.port, L"NEW"); }),
                      className(kind) + L"::setSerialNumber -- ");
            // The stored number may change only once the display has acknowledged the write. This
            // differs from a failed request, which empties it.
            EXPECT_EQ(strategy->getSerialNumber(), L"1234A0-13000");
        }
    }
}

TEST_F(SerialNumber, ChecksOnTheNumber) {
    struct Case {
        Packet kind;
        std::uint8_t code;
        std::string serial;
        bool valid;
        bool isDefault;
        // The two digits after the first dash, as a number: "1100A0-1400" gives 14 and "-07" gives
        // 7. What follows the two digits plays no part.
        int year;  // -1: no delivery year
    };
    // Valid and default are separate questions. A DiRevAz number that starts with XXX, in capitals
    // or not, is invalid, and "xXx4A0-10000" is a default all the same. Which number is a default
    // also depends on the model: for 97 it is "1097A0-16000", while "1097A0-10000" is an ordinary
    // number.
    const Case cases[] = {
        {Packet::Qdx, 129, "1234A0-13000", true, true, 13},
        {Packet::Qdx, 51, "1234a0-13000", true, true, 13},
        {Packet::Qdx, 129, "1234A0-10000", true, false, 10},
        {Packet::DiRevAz, 84, "XXX-99", false, false, 99},
        {Packet::DiRevAz, 85, "xXx4A0-10000", false, true, 10},
        {Packet::DiRevAz, 84, "1084A0-10000", true, true, 10},
        {Packet::DiRevAz, 97, "1097A0-16000", true, true, 16},
        {Packet::DiRevAz, 97, "1097A0-10000", true, false, 10},
        {Packet::DiRevAz, 100, "1100A0-14000", true, true, 14},
        {Packet::DiRevAz, 100, "1100A0-1400", true, false, 14},  // too short for the default
        {Packet::Qdx, 129, "12345678", true, false, -1},         // no dash
        {Packet::Qdx, 129, "1234A0-1", true, false, -1},         // one character after it
        {Packet::Qdx, 129, "1234A0-1x", true, false, -1},        // not two digits
        {Packet::Qdx, 129, "12-x-34", true, false, -1},          // only the first dash counts
        {Packet::Qdx, 129, "-07", true, false, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serial);
        Line line(c.code, c.serial, PortSemantics::Hid);
        auto strategy = make(c.kind, c.code);
        strategy->requestFromDevice(*line.port);
        // An ASSERT, because the checks below say nothing about the row if another number arrived.
        // It ends the whole test, so later rows aren't run.
        ASSERT_EQ(strategy->getSerialNumber(), fromUtf8(c.serial));
        EXPECT_EQ(strategy->hasValidSerialNumber(), c.valid);
        EXPECT_EQ(strategy->hasDefaultSerialNumber(), c.isDefault);
        if (c.year < 0) {
            EXPECT_EQ(messageOf<DeliveryYearNotAvailable>([&] { strategy->getDeliveryYear(); }),
                      L"");
        } else {
            EXPECT_EQ(strategy->getDeliveryYear(), c.year);
        }
    }
}

TEST_F(SerialNumber, InfoModeExchange) {
    // What is written after a successful start: 0xAE enters INFO mode and the text asks for the
    // number. A completed exchange adds 0xFF, which leaves the mode.
    const Bytes query = {0xAE, 'I', 'N', 'F', 'O', ' ', 'N'};
    Bytes queryAndLeave = query;
    queryAndLeave.push_back(0xFF);
    struct Case {
        const char* what;
        std::string serial;
        kxsim::Misbehaviour misbehaviour;
        PortSemantics semantics;
        std::wstring expected;  // empty: no number
        Bytes written;
    };
    kxsim::Misbehaviour silent;
    silent.silent = true;
    // Except in the silent COM row, 0xFF is sent even when the display isn't ready or replies
    // wrongly, so that it doesn't stay in INFO mode. A number ends after twelve characters or at a
    // zero byte, whichever comes first. The explicit length 7 is needed to get the zero and the
    // "DEF" behind it into the test string.
    const Case cases[] = {
        {"twelve characters",
         "1005A1-24001",
         {},
         PortSemantics::Com,
         L"1005A1-24001",
         queryAndLeave},
        {"cut to twelve",
         "ABCDEFGHIJKLMNOP",
         {},
         PortSemantics::Hid,
         L"ABCDEFGHIJKL",
         queryAndLeave},
        {"ends at a zero byte",
         std::string("ABC\0DEF", 7),
         {},
         PortSemantics::Com,
         L"ABC",
         queryAndLeave},
        {"not ready",
         "1005A1-24001",
         answerInstead(kxsim::request::kInfoMode, {0x4E}),
         PortSemantics::Com,
         L"",
         {0xAE, 0xFF}},
        {"wrong reply", "1005A1-24001",
         answerInstead(kxsim::request::kInfoQuery, {'I', 'N', 'F', 'O', 'X'}), PortSemantics::Hid,
         L"", queryAndLeave},
        // A read time-out while entering INFO mode ends the exchange at once.
        {"silent COM port", "1005A1-24001", silent, PortSemantics::Com, L"", {0xAE}},
        {"silent HID device", "1005A1-24001", silent, PortSemantics::Hid, L"", {0xAE, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Line line(5, c.serial, c.semantics, c.misbehaviour);
        InfoModeSerialNumberRequestStrategy strategy;
        strategy.requestFromDevice(*line.port);  // never throws
        EXPECT_EQ(line.port->written(), c.written);
        // Without a number the request itself stays quiet, and the failure appears here, at the
        // getter.
        if (c.expected.empty()) {
            EXPECT_EQ(messageOf<WrongProtocolVersionException>([&] { strategy.getSerialNumber(); }),
                      L"InfoModeSerialNumberRequestStrategy::getSerialNumber -- " + kNotSupported);
        } else {
            EXPECT_EQ(strategy.getSerialNumber(), c.expected);
            EXPECT_EQ(strategy.clone()->getSerialNumber(), c.expected);
        }
    }
}

TEST_F(SerialNumber, InfoModeFailuresAfterTheNumber) {
    struct Case {
        const char* what;
        // Counted from 1; a 0 in this or the next field means that no such call fails.
        unsigned failingWrite;  // writes: 0xAE, "INFO N", 0xFF
        unsigned failingClear;  // clears: opening, closing
        std::wstring expected;
    };
    // Write 3 fails after the reply has arrived, and the number is still dropped. Only the closing
    // clear comes late enough for its failure to be ignored.
    const Case cases[] = {
        {"closing clearBuffers is ignored", 0, 2, L"1005A1-24001"},
        {"leaving INFO mode fails", 3, 0, L""},
        {"the query fails", 2, 0, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No serial number is set here: the first row relies on forModel(5) supplying
        // "1005A1-24001". The port is built by hand because Line can't make a FaultyPort.
        kxsim::SimulatedDisplay display(kxsim::DisplayConfig::forModel(5));
        kxtest::FaultyPort port(display, PortSemantics::Com, c.failingWrite, c.failingClear);
        InfoModeSerialNumberRequestStrategy strategy;
        strategy.requestFromDevice(port);  // never throws
        if (c.expected.empty()) {
            EXPECT_THROW(strategy.getSerialNumber(), WrongProtocolVersionException);
        } else {
            EXPECT_EQ(strategy.getSerialNumber(), c.expected);
        }
    }
}

TEST_F(SerialNumber, InfoModeNumberIsReadOnly) {
    Line line(5, "1005A1-24001", PortSemantics::Com);
    InfoModeSerialNumberRequestStrategy strategy;
    strategy.requestFromDevice(*line.port);
    EXPECT_TRUE(strategy.hasValidSerialNumber());
    EXPECT_FALSE(strategy.hasDefaultSerialNumber());
    // Taken from the "24" after the dash, as for the packet strategies.
    EXPECT_EQ(strategy.getDeliveryYear(), 24);
    line.port->clearTranscript();
    EXPECT_EQ(messageOf<WrongProtocolVersionException>(
                  [&] { strategy.setSerialNumber(*line.port, L"X"); }),
              L"InfoModeSerialNumberRequestStrategy::setSerialNumber -- " + kNotSupported);
    // The transcript was cleared just before the attempt, so this shows that the refusal comes
    // before anything is sent.
    EXPECT_TRUE(line.port->written().empty());
}

TEST_F(SerialNumber, VellixAsksUpToFiveTimes) {
    struct Case {
        const char* what;
        kxsim::Misbehaviour misbehaviour;
        PortSemantics semantics;
        std::wstring expected;
        std::size_t requests;
    };
    kxsim::Misbehaviour fourUnanswered;
    // Four lost attempts are the most that can still end well, since the fifth is the last one
    // made. One more, as set below, leaves no number.
    fourUnanswered.unansweredAttempts = 4;
    kxsim::Misbehaviour fiveUnanswered;
    fiveUnanswered.unansweredAttempts = 5;
    kxsim::Misbehaviour seven;
    // One byte less than the eight of "V1440001". A short answer counts as none: it isn't kept in
    // part, and the strategy asks again until its five attempts are used up.
    seven.truncateTo = 7;
    kxsim::Misbehaviour silent;
    silent.silent = true;
    const Case cases[] = {
        {"first answer", {}, PortSemantics::Com, L"V1440001", 1},
        {"fifth answer", fourUnanswered, PortSemantics::Hid, L"V1440001", 5},
        {"no answer in five", fiveUnanswered, PortSemantics::Hid, L"", 5},
        {"seven bytes only", seven, PortSemantics::Hid, L"", 5},
        // On a COM port the first silent read throws, which ends the request.
        {"silent COM port", silent, PortSemantics::Com, L"", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Line line(144, "V1440001", c.semantics, c.misbehaviour);
        VellixSerialNumberRequestStrategy strategy;
        strategy.requestFromDevice(*line.port);  // never throws
        Bytes written;
        // Each attempt writes 0x05 twice, so a request that uses all five puts ten bytes on the
        // port.
        for (std::size_t i = 0; i < c.requests; ++i) {
            written.insert(written.end(), {0x05, 0x05});
        }
        EXPECT_EQ(line.port->written(), written);
        // Without a number this getter returns an empty string, where those of the packet and INFO
        // mode strategies throw. Callers have to test for it.
        EXPECT_EQ(strategy.getSerialNumber(), c.expected);
    }
}

TEST_F(SerialNumber, VellixNumberHasNoYearAndCannotBeWritten) {
    Line line(144, "V1440001", PortSemantics::Com);
    VellixSerialNumberRequestStrategy strategy;
    strategy.requestFromDevice(*line.port);
    EXPECT_TRUE(strategy.hasValidSerialNumber());
    EXPECT_FALSE(strategy.hasDefaultSerialNumber());
    // The Vellix messages put a single space between the method name and the text, not " -- ", and
    // they are compared exactly.
    EXPECT_EQ(messageOf<WrongProtocolVersionException>([&] { strategy.getDeliveryYear(); }),
              L"VellixSerialNumberRequestStrategy::getDeliveryYear " + kNotSupported);
    EXPECT_EQ(messageOf<WrongProtocolVersionException>(
                  [&] { strategy.setSerialNumber(*line.port, L"X"); }),
              L"VellixSerialNumberRequestStrategy::setSerialNumber " + kNotSupported);
    EXPECT_EQ(strategy.clone()->getSerialNumber(), L"V1440001");
}

TEST_F(SerialNumber, ServicesOfEachStrategy) {
    const auto qdx = std::make_unique<QdxSerialNumberRequestStrategy>(129);
    const auto dirAz = std::make_unique<DiRevAzSerialNumberRequestStrategy>(84);
    const auto infoMode = std::make_unique<InfoModeSerialNumberRequestStrategy>();
    const auto vellix = std::make_unique<VellixSerialNumberRequestStrategy>();
    const auto none = std::make_unique<NoSerialNumberRequestStrategy>();
    struct Case {
        // Doesn't own the strategy: the unique_ptrs above do, and they outlive the table.
        const SerialNumberRequestStrategy* strategy;
        std::set<int> services;
    };
    // The strategies that can write a number list 12 and 13; the two that only read one list 12
    // alone, and the null strategy lists nothing.
    const Case cases[] = {
        {qdx.get(), {12, 13}}, {dirAz.get(), {12, 13}}, {infoMode.get(), {12}},
        {vellix.get(), {12}},  {none.get(), {}},
    };
    for (const Case& c : cases) {
        // Goes well past the listed codes, so a strategy that claims a service too many fails just
        // like one that lacks a service.
        for (int code = 0; code <= 40; ++code) {
            EXPECT_EQ(c.strategy->isServiceSupported(code), c.services.contains(code))
                << "service " << code;
            // A clone has to report the same services as the strategy it was made from.
            EXPECT_EQ(c.strategy->clone()->isServiceSupported(code), c.services.contains(code));
        }
    }
}

TEST_F(SerialNumber, NullStrategyRefusesEveryOperation) {
    NoSerialNumberRequestStrategy none;
    kxsim::SimulatedDisplay display;
    kxsim::SimulatedPort port(display, PortSemantics::Com);
    struct Case {
        std::wstring prefix;
        std::function<void()> call;
    };
    // The two has... prefixes end in a space and not in " -- ", so the separator belongs to each
    // row and can't be added in the loop.
    const Case cases[] = {
        {L"NoSerialNumberRequestStrategy::getSerialNumber -- ", [&] { none.getSerialNumber(); }},
        {L"NoSerialNumberRequestStrategy::setSerialNumber -- ",
         [&] { none.setSerialNumber(port, L"X"); }},
        {L"NoSerialNumberRequestStrategy::hasValidSerialNumber ",
         [&] { none.hasValidSerialNumber(); }},
        {L"NoSerialNumberRequestStrategy::hasDefaultSerialNumber ",
         [&] { none.hasDefaultSerialNumber(); }},
        {L"NoSerialNumberRequestStrategy::getDeliveryYear -- ", [&] { none.getDeliveryYear(); }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(messageOf<WrongProtocolVersionException>(c.call), c.prefix + kNotSupported);
    }
    // Of the five calls only setSerialNumber is given the port, and it has to refuse before it
    // writes a byte.
    EXPECT_TRUE(port.written().empty());
}

}  // namespace
}  // namespace ZoDor
