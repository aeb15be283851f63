// What every maintenance class does with the operations it does not implement itself (not
// supported, nothing, false), its services, its family and its copies.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "devicelib/core/ServiceCode.h"
#include "devicelib/core/error/Exceptions.h"
#include "devicelib/core/error/ServiceNotSupported.h"
#include "tests/maintenance/MaintenanceFixture.h"

namespace ZoDor {
namespace {

using kxtest::Maintenance;
using kxtest::make;
using kxtest::nameOf;
using kxtest::ScriptedPort;
using M = Maintenance;

// Checks the maintenance strategies by table instead of through a whole device. rows() lists pairs
// of strategy and operation with the expected outcome, run() turns an operation value into the
// matching call, and the first test executes each row on a fresh port and fresh arguments. The
// remaining tests compare the service codes each class reports and check that clone() keeps type,
// device code and legacy flag. A new operation needs an enumerator, a name, a case in run() and
// rows for the classes that do not implement it.
enum class Op {
    ReceiveBrailleTable,
    GetUsedBrailleTables,
    ActivateBrailleTable,
    GetBrailleTablesNames,
    DeleteFlash,
    DoFactoryReset,
    SetBluetoothPin,
    GetBluetoothPin,
    RequestBatteryInfo,
    StartBatteryTestMode,
    SetRealTimeClock,
    GetRealTimeClock,
    IsMassStorageProtocolActive,
    LockMassStorageProtocol,
    ReleaseMassStorageProtocol,
};

// Overloads the imported nameOf for strategies. The returned text is more than a label: the prefix
// functions build the expected exception message from it, so it must match the method name letter
// for letter.
const char* nameOf(Op op) {
    switch (op) {
        case Op::ReceiveBrailleTable:
            return "receiveBrailleTable";
        case Op::GetUsedBrailleTables:
            return "getUsedBrailleTables";
        case Op::ActivateBrailleTable:
            return "activateBrailleTable";
        case Op::GetBrailleTablesNames:
            return "getBrailleTablesNames";
        case Op::DeleteFlash:
            return "deleteFlash";
        case Op::DoFactoryReset:
            return "doFactoryReset";
        case Op::SetBluetoothPin:
            return "setBluetoothPin";
        case Op::GetBluetoothPin:
            return "getBluetoothPin";
        case Op::RequestBatteryInfo:
            return "requestBatteryInfo";
        case Op::StartBatteryTestMode:
            return "startBatteryTestMode";
        case Op::SetRealTimeClock:
            return "setRealTimeClock";
        case Op::GetRealTimeClock:
            return "getRealTimeClock";
        case Op::IsMassStorageProtocolActive:
            return "isMassStorageProtocolActive";
        case Op::LockMassStorageProtocol:
            return "lockMassStorageProtocol";
        case Op::ReleaseMassStorageProtocol:
            return "releaseMassStorageProtocol";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so compilers
    // that warn about unhandled enumerators can point at a forgotten one.
    return "?";
}

// What the caller's arguments hold afterwards, where an operation has any.
struct Arguments {
    // Every member starts with a recognisable value rather than zero, so that an operation writing
    // even a zero or an empty result into its arguments is noticed.
    int firstValue = -1;
    int secondValue = -1;
    BrailleTablesNames names;
    // Filled with X so that a terminator in the first place can only come from the call itself.
    std::wstring pinBuffer = std::wstring(8, L'X');
    BatteryInfo battery{1, 2, 3, 4, 5};
    DeviceDateTime clock{2001, 2, 3, 4, 5, 6};
};

// Runs `op` with harmless arguments; the answer of isMassStorageProtocolActive, else false.
bool run(DeviceMaintenanceStrategy& strategy, SerialPort& port, Op op, Arguments& a) {
    // Built for every operation, though only receiveBrailleTable uses it; the local keeps the
    // bytes alive for the whole call.
    const kxtest::Bytes dots = kxtest::dotPatterns();
    switch (op) {
        case Op::ReceiveBrailleTable:
            strategy.receiveBrailleTable(port, kxtest::tableOf(dots), L"DE", 1, false);
            break;
        case Op::GetUsedBrailleTables:
            strategy.getUsedBrailleTables(port, a.firstValue, a.secondValue);
            break;
        case Op::ActivateBrailleTable:
            strategy.activateBrailleTable(port, 1);
            break;
        case Op::GetBrailleTablesNames:
            strategy.getBrailleTablesNames(port, a.names);
            break;
        case Op::DeleteFlash:
            strategy.deleteFlash(port);
            break;
        case Op::DoFactoryReset:
            strategy.doFactoryReset(port);
            break;
        case Op::SetBluetoothPin:
            strategy.setBluetoothPin(port, L"1234");
            break;
        case Op::GetBluetoothPin:
            strategy.getBluetoothPin(port, a.pinBuffer.data(), a.pinBuffer.size());
            break;
        case Op::RequestBatteryInfo:
            strategy.requestBatteryInfo(port, &a.battery);
            break;
        case Op::StartBatteryTestMode:
            strategy.startBatteryTestMode(port);
            break;
        case Op::SetRealTimeClock:
            strategy.setRealTimeClock(port, a.clock);
            break;
        case Op::GetRealTimeClock:
            strategy.getRealTimeClock(port, &a.clock);
            break;
        case Op::IsMassStorageProtocolActive:
            return strategy.isMassStorageProtocolActive(port);
        case Op::LockMassStorageProtocol:
            strategy.lockMassStorageProtocol(port);
            break;
        case Op::ReleaseMassStorageProtocol:
            strategy.releaseMassStorageProtocol(port);
            break;
    }
    // Operations without a result end here, so their false says nothing. The caller checks the
    // answer only for rows with Outcome::False.
    return false;
}

// NotSupported means an exception with a fixed message, Nothing means a plain return without
// effect, and False means that the query answers no.
enum class Outcome { NotSupported, Nothing, False };

struct Row {
    Maintenance strategy;
    Op op;
    Outcome outcome;
    std::wstring prefix;  // of the not-supported message
};

// The prefixes as the classes write them: the BrailleSystem texts with one colon or two.
std::wstring oneColon(Op op) {
    // For Op::DeleteFlash this would give "BrailleSystemVersion2000MaintenanceStrategy:deleteFlash
    // -- ", and twoColons() the same with "::". The difference is part of the expected text, so
    // the two must not be merged.
    return L"BrailleSystemVersion2000MaintenanceStrategy:" + fromUtf8(nameOf(op)) + L" -- ";
}
std::wstring twoColons(Op op) {
    return L"BrailleSystemVersion2000MaintenanceStrategy::" + fromUtf8(nameOf(op)) + L" -- ";
}
std::wstring diRevAz(Op op) {
    return L"DiRevAzMaintenanceStrategy::" + fromUtf8(nameOf(op)) + L" -- ";
}
std::wstring vellix(Op op) {
    return L"VellixMaintenanceStrategy::" + fromUtf8(nameOf(op)) + L" -- ";
}

// Each helper appends one row per operation to `all`. An operation that a class really implements
// gets no row, so a gap in this table is deliberate: it marks what the test leaves out.
std::vector<Row> rows() {
    std::vector<Row> all;
    // The prefix arrives as a function and is called per operation, because the expected message
    // contains the operation's own name.
    const auto notSupported = [&](M m, std::initializer_list<Op> ops, std::wstring (*prefix)(Op)) {
        for (Op op : ops) {
            all.push_back({m, op, Outcome::NotSupported, prefix(op)});
        }
    };
    const auto nothing = [&](M m, std::initializer_list<Op> ops) {
        for (Op op : ops) {
            all.push_back({m, op, Outcome::Nothing, L""});
        }
    };
    const auto answersFalse = [&](M m) {
        all.push_back({m, Op::IsMassStorageProtocolActive, Outcome::False, L""});
    };
    // These three lists are deduced as std::initializer_list<Op>, whose elements live as long as
    // the named list. They can therefore be handed to the helpers repeatedly while rows() runs.
    const auto services = {Op::SetBluetoothPin,      Op::GetBluetoothPin,  Op::RequestBatteryInfo,
                           Op::StartBatteryTestMode, Op::SetRealTimeClock, Op::GetRealTimeClock};
    const auto commands = {Op::DeleteFlash, Op::DoFactoryReset, Op::LockMassStorageProtocol,
                           Op::ReleaseMassStorageProtocol};
    const auto tables = {Op::ReceiveBrailleTable, Op::GetUsedBrailleTables,
                         Op::ActivateBrailleTable, Op::GetBrailleTablesNames};

    // Each BrailleSystem generation implements one more table operation.
    notSupported(M::BS2000,
                 {Op::GetUsedBrailleTables, Op::ActivateBrailleTable, Op::GetBrailleTablesNames},
                 oneColon);
    notSupported(M::BS2005,
                 {Op::GetUsedBrailleTables, Op::ActivateBrailleTable, Op::GetBrailleTablesNames},
                 oneColon);
    notSupported(M::BS20010, {Op::ActivateBrailleTable, Op::GetBrailleTablesNames}, oneColon);
    // Eleven rows for each of the four classes: six services, four commands and one false answer.
    // BS428 has no rows for table operations, while the three older classes got theirs above.
    for (M m : {M::BS2000, M::BS2005, M::BS20010, M::BS428}) {
        notSupported(m, services, oneColon);
        notSupported(m, commands, twoColons);
        answersFalse(m);
    }
    for (M m : {M::DiRevAz, M::DiRevAzLegacy}) {
        // The expected text names the BrailleSystem class although the strategy is a DiRevAz one.
        // The message says which class wrote the text, not which one was called.
        notSupported(m, commands, twoColons);
        answersFalse(m);
    }
    // Only the erase and the reset are listed for these two; the three mass-storage operations
    // have no row here, unlike for the DiRevAz classes above.
    for (M m : {M::DiRevAz103, M::DiRevAz103Legacy}) {
        notSupported(m, {Op::DeleteFlash, Op::DoFactoryReset}, twoColons);
    }
    // Without a protocol version the DiRevAz firmware has no table operations.
    notSupported(M::DiRevAzLegacy, tables, diRevAz);
    notSupported(M::DiRevAz103Legacy, tables, diRevAz);
    // The legacy flag makes no difference for Qdx: both variants get the same rows. Table, clock
    // and lock operations return silently here, whereas the erase and the reset throw.
    for (M m : {M::Qdx, M::QdxLegacy}) {
        nothing(m, tables);
        notSupported(m, {Op::DeleteFlash, Op::DoFactoryReset}, twoColons);
        nothing(m, {Op::SetRealTimeClock, Op::GetRealTimeClock});
        answersFalse(m);
        nothing(m, {Op::LockMassStorageProtocol, Op::ReleaseMassStorageProtocol});
    }
    // receiveBrailleTable, deleteFlash and doFactoryReset are absent from the Vellix rows, and its
    // messages carry the class's own name.
    notSupported(M::Vellix,
                 {Op::GetUsedBrailleTables, Op::ActivateBrailleTable, Op::GetBrailleTablesNames},
                 vellix);
    notSupported(M::Vellix, services, vellix);
    answersFalse(M::Vellix);
    nothing(M::Vellix, {Op::LockMassStorageProtocol, Op::ReleaseMassStorageProtocol});
    return all;
}

// None of these outcomes talks to the device, and none leaves anything in the caller's
// arguments but the empty PIN text.
TEST(MaintenanceOperations, WhatTheClassesDoNotImplement) {
    for (const Row& row : rows()) {
        SCOPED_TRACE(std::string(nameOf(row.strategy)) + "::" + nameOf(row.op));
        // Port, arguments and strategy are new for every row, so bytes written or values changed
        // can be blamed on this one call.
        ScriptedPort port;
        Arguments arguments;
        const auto strategy = make(row.strategy);
        // Starts as true so that the false expected below must come from the call.
        bool answer = true;
        if (row.outcome == Outcome::NotSupported) {
            // Checks two things at once: the exception has to be a WrongProtocolVersionException,
            // and its whole message has to be the prefix followed by the common text.
            EXPECT_EQ(
                kxtest::messageChecked([&] { answer = run(*strategy, port, row.op, arguments); },
                                       &kxtest::isA<WrongProtocolVersionException>),
                row.prefix + std::wstring(kServiceNotSupportedText));
        } else {
            answer = run(*strategy, port, row.op, arguments);
            if (row.outcome == Outcome::False) {
                EXPECT_FALSE(answer);
            }
        }
        // Also holds for the throwing rows: the refusal must come before the port is written to or
        // cleared.
        EXPECT_TRUE(port.written().empty());
        EXPECT_EQ(port.clears(), 0);
        // A second default-constructed set serves as the reference, so the start values are
        // written down only once.
        const Arguments untouched;
        EXPECT_EQ(arguments.firstValue, untouched.firstValue);
        EXPECT_EQ(arguments.secondValue, untouched.secondValue);
        EXPECT_TRUE(arguments.names.entries().empty());
        EXPECT_EQ(arguments.battery, untouched.battery);
        EXPECT_EQ(arguments.clock, untouched.clock);
        if (row.op == Op::GetBluetoothPin) {
            EXPECT_EQ(arguments.pinBuffer[0], L'\0');  // a failure leaves the empty text
        }
    }
}

TEST(MaintenanceOperations, ServicesOfEachClass) {
    using C = ServiceCode;
    const std::set<int> bs2000 = {C::kBrailleTables};
    const std::set<int> bs2005 = {C::kBrailleTables, C::kBrailleTableBackwardSearch};
    const std::set<int> bs20010 = {C::kBrailleTables, C::kBrailleTableBackwardSearch,
                                   C::kBrailleSystem20010Maintenance19};
    const std::set<int> bs428 = {C::kBrailleTables, C::kBrailleTableBackwardSearch,
                                 C::kBrailleSystem20010Maintenance19, C::kBrailleTableNames};
    const std::set<int> qdx = {23, 24, 25, 26};
    // What a DiRevAz device offers with or without a protocol version. The versioned classes add
    // the table services of BS428 to it, and version 103 adds one more code on top. With the
    // legacy flag, even the 103 class falls back to these six.
    const std::set<int> diRevAzAlways = {23, 24, 25, 26, 27, 28};
    std::set<int> diRevAz = diRevAzAlways;
    diRevAz.insert(bs428.begin(), bs428.end());
    std::set<int> diRevAz103 = diRevAz;
    diRevAz103.insert(C::kDiRevAzVersion103Maintenance);
    const struct {
        Maintenance strategy;
        std::set<int> codes;
    } cases[] = {
        {M::BS2000, bs2000},
        {M::BS2005, bs2005},
        {M::BS20010, bs20010},
        {M::BS428, bs428},
        {M::DiRevAz, diRevAz},
        {M::DiRevAzLegacy, diRevAzAlways},
        {M::DiRevAz103, diRevAz103},
        {M::DiRevAz103Legacy, diRevAzAlways},
        {M::Qdx, qdx},
        {M::QdxLegacy, qdx},
        {M::Vellix, {2, 3, 14}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(nameOf(c.strategy));
        const auto strategy = make(c.strategy);
        std::set<int> supported;
        // Tries every number from -1 to 300 instead of just the expected codes, so a class that
        // answers yes to one code too many fails as well.
        for (int code = -1; code <= 300; ++code) {
            if (strategy->isServiceSupported(code)) {
                supported.insert(code);
            }
        }
        EXPECT_EQ(supported, c.codes);
        // Every code the class answers is a named one.
        for (int code : supported) {
            EXPECT_NE(std::find(C::kAll.begin(), C::kAll.end(), code), C::kAll.end());
        }
    }
}

TEST(MaintenanceOperations, FamilyAndCopies) {
    for (Maintenance m : kxtest::kAllMaintenance) {
        SCOPED_TRACE(nameOf(m));
        const auto strategy = make(m);
        EXPECT_EQ(strategy->isBrailleSystemFamily(), m != M::Vellix);
        const auto copy = strategy->clone();
        // An assertion that ends the test, because the lines below dereference the copy.
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy.get(), strategy.get());
        // typeid on the dereferenced pointers yields the dynamic type, so a subclass that forgot
        // to override clone() and returned its base class is caught here.
        EXPECT_EQ(typeid(*copy), typeid(*strategy));
        for (int code = 0; code <= 40; ++code) {
            EXPECT_EQ(copy->isServiceSupported(code), strategy->isServiceSupported(code)) << code;
        }
    }
}

// The packet families keep the device-type code and the legacy flag in their copies.
TEST(MaintenanceOperations, CopiesKeepCodeAndFlag) {
    for (bool legacy : {false, true}) {
        for (std::uint8_t code : {84, 97, 100}) {
            const DiRevAzMaintenanceStrategy diRevAz(code, legacy);
            const auto diRevAzCopy = diRevAz.clone();
            // The cast to a reference throws std::bad_cast if the copy has another type. The
            // reference points into the object owned by diRevAzCopy, which therefore has to stay
            // in scope.
            const auto& d = dynamic_cast<const DiRevAzMaintenanceStrategy&>(*diRevAzCopy);
            EXPECT_EQ(d.deviceType(), code);
            EXPECT_EQ(d.noProtocolVersion(), legacy);

            const DiRevAzVersion103MaintenanceStrategy version103(code, legacy);
            const auto version103Copy = version103.clone();
            const auto& v =
                dynamic_cast<const DiRevAzVersion103MaintenanceStrategy&>(*version103Copy);
            EXPECT_EQ(v.deviceType(), code);
            EXPECT_EQ(v.noProtocolVersion(), legacy);
        }
        const QdxMaintenanceStrategy qdx(131, legacy);
        const auto qdxCopy = qdx.clone();
        const auto& q = dynamic_cast<const QdxMaintenanceStrategy&>(*qdxCopy);
        EXPECT_EQ(q.deviceType(), 131);
        EXPECT_EQ(q.noProtocolVersion(), legacy);
    }
}

// A copy talks to the device with the code it was given.
TEST(MaintenanceOperations, ACopyAddressesItsDevice) {
    const DiRevAzMaintenanceStrategy original(97, false);
    kxtest::ScriptedDevice device;
    // Request and acknowledgement both carry code 97, the one given to the original, so a copy
    // with another code would write a packet that does not match.
    device.expect(kxtest::packet(97, 0x43), kxtest::acknowledgement(97));
    // The copy is a temporary that lives until the end of this statement, which is long enough for
    // the complete exchange.
    original.clone()->startBatteryTestMode(device.port);
    device.expectDone();
}

}  // namespace
}  // namespace ZoDor
