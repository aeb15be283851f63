/*
 * Drives the two service information strategies through a simulated display and checks the bytes
 * on the wire as well as the exceptions that come back. A test connects a display first, which
 * sets up `port_` and `display_`, and then hands `*port_` to a strategy. The direction in the
 * method names is the display's: `receiveServiceInformation` writes a record to it, and
 * `sendServiceInformation` reads one into the caller's `ServiceInfo`. Faulty answers are put in
 * place of the display's own to see which exception a given fault leads to.
 */
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "devicelib/core/NoServiceInfoMaintenanceStrategy.h"
#include "devicelib/core/ServiceInfoAwareDeviceMaintenanceStrategy.h"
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

// Must be a record that `readObject` accepts and `writeObject` gives back byte for byte, since the
// tests compare it with the bytes sent. Byte 0 is therefore not zero, and the last four bytes are.
const std::array<std::uint8_t, 20> kRecord = {0x2A, 0x34, 0x12, 3,  95, 0x55, 12, 5, 1, 100,
                                              7,    26,   0x66, 11, 99, 0x05, 0,  0, 0, 0};

ServiceInfo record() {
    ServiceInfo info;
    info.readObject(kRecord.data(), kRecord.size());
    return info;
}

// The display's answer to the read request: 0x79, type, L, 0x31, `body`, 0x16.
Bytes readAnswer(std::uint8_t type, const Bytes& body) {
    // The length byte counts the command 0x31 and the body but not the end byte: a 20-byte record
    // gives 21 (0x15). It is computed from `body`, so a shortened record still arrives in a
    // consistent frame.
    Bytes answer = {0x79, type, static_cast<std::uint8_t>(body.size() + 1), 0x31};
    answer.insert(answer.end(), body.begin(), body.end());
    answer.push_back(0x16);
    return answer;
}

class ServiceInfoStrategy : public kxtest::SimulatedDisplaysTest {
protected:
    // With the defaults the display behaves normally and holds no record; a test that needs
    // something else must pass it.
    void connect(std::uint8_t code, PortSemantics semantics, kxsim::Misbehaviour misbehaviour = {},
                 std::optional<std::array<std::uint8_t, 20>> stored = std::nullopt) {
        kxsim::DisplayConfig config = kxsim::DisplayConfig::forModel(code);
        config.misbehaviour = std::move(misbehaviour);
        config.serviceInfo = stored;
        // The qualified name is needed because the `connect` above hides the base class's function
        // of that name.
        SimulatedDisplaysTest::connect(config, semantics);
    }
};

TEST_F(ServiceInfoStrategy, RecordWrittenIsReadBack) {
    for (std::uint8_t code : {84, 129, 51}) {
        for (PortSemantics semantics : {PortSemantics::Com, PortSemantics::Hid}) {
            SCOPED_TRACE(testing::Message() << int{code} << " " << static_cast<int>(semantics));
            connect(code, semantics);
            ServiceInfoAwareDeviceMaintenanceStrategy strategy(code);
            strategy.receiveServiceInformation(*port_, record());

            Bytes frame = {0x79, code, 21, 0x30};
            frame.insert(frame.end(), kRecord.begin(), kRecord.end());
            frame.push_back(0x16);
            EXPECT_EQ(port_->written(), frame);
            EXPECT_EQ(display_->state().serviceInfo, kRecord);

            // Drops the write exchange, so that `written()` below holds the read request alone.
            port_->clearTranscript();
            ServiceInfo read;
            // Reading through a clone shows that the copy keeps the device type, which is the
            // second byte of the request.
            strategy.clone()->sendServiceInformation(*port_, read);
            EXPECT_EQ(port_->written(), (Bytes{0x79, code, 0x01, 0x31, 0x16}));
            EXPECT_EQ(read, record());
        }
    }
}

TEST_F(ServiceInfoStrategy, RecordNotAcknowledgedIsNotSent) {
    struct Case {
        const char* what;
        Bytes ack;
    };
    // Each row departs in one respect from the six bytes 0x79, 84, 0x02, 0x07, 0x7E, 0x16 or stops
    // short of them, so a row that passes shows that this one respect is checked.
    const Case cases[] = {
        {"other device type", {0x79, 85, 0x02, 0x07, 0x7E, 0x16}},
        {"wrong status", {0x79, 84, 0x02, 0x07, 0x7F, 0x16}},
        {"no end byte", {0x79, 84, 0x02, 0x07, 0x7E, 0x00}},
        {"five bytes", {0x79, 84, 0x02, 0x07, 0x7E}},
        {"nothing", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        connect(84, PortSemantics::Hid, answerInstead(kxsim::request::kServiceInfoWrite, c.ack));
        ServiceInfoAwareDeviceMaintenanceStrategy strategy(84);
        EXPECT_EQ(messageOf<ServiceInfoNotSent>(
                      [&] { strategy.receiveServiceInformation(*port_, record()); }),
                  L"");
    }
}

TEST_F(ServiceInfoStrategy, RecordNotDeliveredIsNotReceived) {
    Bytes corrupted(kRecord.begin(), kRecord.end());
    // Byte 17 lies in the tail that must be zero, so the frame stays valid and only the record is
    // bad.
    corrupted[17] = 0x01;
    Bytes nineteen(kRecord.begin(), kRecord.end() - 1);
    Bytes full = readAnswer(84, Bytes(kRecord.begin(), kRecord.end()));
    Bytes noEnd = full;
    noEnd.back() = 0x00;
    Bytes otherType = full;
    otherType[1] = 85;
    Bytes otherCommand = full;
    otherCommand[3] = 0x30;
    struct Case {
        const char* what;
        Bytes answer;
        std::wstring failure;  // the class of the failure
    };
    // Faults in the frame give `ServiceInfoNotReceived`. In the last two rows the frame is
    // consistent and the record is not, so the error is one that `readObject` raises.
    const Case cases[] = {
        {"refused", {0xFE, 84}, L"ServiceInfoNotReceived"},
        {"refused with the type code", {84, 0x00}, L"ServiceInfoNotReceived"},
        {"no end byte", noEnd, L"ServiceInfoNotReceived"},
        {"other device type", otherType, L"ServiceInfoNotReceived"},
        {"other command", otherCommand, L"ServiceInfoNotReceived"},
        {"four bytes", {0x79, 84, 0x15, 0x31}, L"ServiceInfoNotReceived"},
        {"nineteen-byte record", readAnswer(84, nineteen), L"WrongStreamSize"},
        {"corrupted byte 17", readAnswer(84, corrupted), L"ServiceInfoCorrupted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        connect(84, PortSemantics::Hid, answerInstead(kxsim::request::kServiceInfoRead, c.answer));
        ServiceInfoAwareDeviceMaintenanceStrategy strategy(84);
        ServiceInfo info;
        const ServiceInfo untouched = info;
        // Stays empty when nothing is thrown, which differs from every expected name and so fails
        // the row.
        std::wstring failure;
        try {
            strategy.sendServiceInformation(*port_, info);
        } catch (const ServiceInfoNotReceived& e) {
            failure = L"ServiceInfoNotReceived";
            EXPECT_EQ(e.getMessage(), L"");
        } catch (const WrongStreamSize&) {
            failure = L"WrongStreamSize";
        } catch (const ServiceInfoCorrupted&) {
            failure = L"ServiceInfoCorrupted";
        }
        EXPECT_EQ(failure, c.failure);
        // A failed read must leave the caller's object as it was, even when the record arrived and
        // was rejected only for its content.
        EXPECT_EQ(info, untouched);
        // A refusal and its remainder are discarded, not left for the next exchange.
        EXPECT_EQ(port_->pendingBytes(), 0u);
    }
}

TEST_F(ServiceInfoStrategy, DisplayWithoutARecordRefuses) {
    connect(84, PortSemantics::Com);
    ServiceInfoAwareDeviceMaintenanceStrategy strategy(84);
    ServiceInfo info;
    EXPECT_THROW(strategy.sendServiceInformation(*port_, info), ServiceInfoNotReceived);
}

TEST_F(ServiceInfoStrategy, SilenceIsAReadFailure) {
    for (PortSemantics semantics : {PortSemantics::Com, PortSemantics::Hid}) {
        SCOPED_TRACE(static_cast<int>(semantics));
        kxsim::Misbehaviour silent;
        silent.silent = true;
        // The display does hold a record, so its silence is the only reason for the failure.
        connect(84, semantics, silent, kRecord);
        ServiceInfoAwareDeviceMaintenanceStrategy strategy(84);
        ServiceInfo info;
        EXPECT_THROW(strategy.sendServiceInformation(*port_, info), CannotReadFromPortException);
    }
}

TEST_F(ServiceInfoStrategy, OnlyTheAwareStrategyOffersService21) {
    const ServiceInfoAwareDeviceMaintenanceStrategy aware(84);
    NoServiceInfoMaintenanceStrategy none;
    for (int code = 0; code <= 40; ++code) {
        EXPECT_EQ(aware.isServiceSupported(code), code == 21) << code;
        EXPECT_FALSE(none.isServiceSupported(code)) << code;
        EXPECT_FALSE(none.clone()->isServiceSupported(code)) << code;
    }
    connect(84, PortSemantics::Com);
    ServiceInfo info;
    const std::wstring notSupported = L"Service isn't supported for currently selected device.";
    EXPECT_EQ(messageOf<WrongProtocolVersionException>(
                  [&] { none.receiveServiceInformation(*port_, info); }),
              L"NoServiceInfoMaintenanceStrategy::receiveServiceInformation -- " + notSupported);
    EXPECT_EQ(messageOf<WrongProtocolVersionException>(
                  [&] { none.sendServiceInformation(*port_, info); }),
              L"NoServiceInfoMaintenanceStrategy::sendServiceInformation -- " + notSupported);
    // Both calls must fail before they touch the port.
    EXPECT_TRUE(port_->written().empty());
}

}  // namespace
}  // namespace ZoDor
