// The maintenance commands from the display's side: braille table slots, the mass-storage
// lock, the service commands in extended packets and the Vellix flash commands, byte by byte.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "DisplayExchange.h"
#include "devicelib/platform/VirtualClock.h"
#include "sim/SimulatedDisplay.h"
#include "sim/model/RequestKind.h"

namespace kxsim {
namespace {

using test::Bytes;
using test::bytesOf;
using test::concat;

constexpr std::uint8_t kAck = 0x06;
// Outside the 0x79 packets a refusal is this byte plus one error number, so the tables below
// expect pairs such as kNak, 24. Inside a 0x79 packet the same value 0x15 travels as the data byte
// of a 0x07 answer, see refusal().
constexpr std::uint8_t kNak = 0x15;
constexpr std::uint8_t kSync = 0x16;

// For cases that run on the model's default configuration. The test calls adjust without looking
// whether it is set, and calling an empty std::function throws, so every row has to name a
// function.
void keep(DisplayConfig&) {}

// The lambda copies v, because it stays in the case table long after this call has returned.
std::function<void(DisplayConfig&)> version(std::uint16_t v) {
    return [v](DisplayConfig& c) { c.protocolVersion = v; };
}

// Only the name is set. The patterns keep their defaults, so a slot made this way serves for
// counting, naming and activating, not for comparing contents.
BrailleTableSlot namedTable(const std::string& name) {
    BrailleTableSlot t;
    t.name = name;
    return t;
}

// Slots 1 "DE" and 3 "EN", slot 3 active.
void twoTables(DisplayConfig& c) {
    // slot() counts from 1 as the device does, while the tables member behind it counts from 0:
    // slot(1) is tables[0]. Leaving slot 2 free gives the tests both a gap between the names and
    // an empty slot to activate.
    c.maintenance.slot(1) = namedTable("DE");
    c.maintenance.slot(3) = namedTable("EN");
    // Two slots are used and slot 3 is active, so the count and the active slot differ in the
    // answer (2, then 3) and a mix-up of the two bytes would show.
    c.maintenance.activeTable = 3;
}

// The third byte counts what stands between it and the SYNC: here 0x07 and 0x7E, hence 2. The
// other 0x79 packets count the same way, so a changed payload needs a changed length.
Bytes ack(std::uint8_t code) { return {0x79, code, 0x02, 0x07, 0x7E, kSync}; }
Bytes refusal(std::uint8_t code) { return {0x79, code, 0x02, 0x07, 0x15, kSync}; }

// A PIN request with the checksum that makes PIN and checksum add up to 0.
Bytes setPin(std::uint8_t code, const std::string& pin) {
    // Unsigned on purpose: the negation below then wraps in a defined way. For "1234" the sum is
    // 0x31 + 0x32 + 0x33 + 0x34 = 0xCA and the checksum 0x36, which is why the wrong-checksum case
    // sends 0x37.
    unsigned sum = 0;
    for (char c : pin) {
        sum += static_cast<unsigned char>(c);
    }
    // The length is the PIN plus 2, for the command byte 0x46 and the checksum; "1234" gives 6. No
    // limit is applied here, so the tests can build the 41-digit PIN that the display has to
    // refuse.
    return concat({{0x79, code, static_cast<std::uint8_t>(pin.size() + 2), 0x46,
                    static_cast<std::uint8_t>(-sum & 0xFFU)},
                   bytesOf(pin),
                   {kSync}});
}

// One request sent to a fresh display, with the complete answer expected. Rows share no state, so
// they can be added, dropped or reordered freely.
struct ExchangeCase {
    const char* name;
    std::uint8_t code;
    std::function<void(DisplayConfig&)> adjust;
    Bytes request;
    Bytes answer;  // empty: the display stays silent
};

class MaintenanceExchangeTest : public ::testing::TestWithParam<ExchangeCase> {
protected:
    ZoDor::VirtualClock clock_;
    // Declared after clock_ because it is initialised from it; members are destroyed in reverse
    // order, so the override also ends while the clock still exists. The other fixtures here
    // depend on the same order.
    ZoDor::ScopedClockOverride override_{clock_};
};

TEST_P(MaintenanceExchangeTest, AnswersAsTheDeviceDoes) {
    const ExchangeCase& c = GetParam();
    DisplayConfig cfg = DisplayConfig::forModel(c.code);
    // The adjustment has to come before the display is built, since the display gets its
    // configuration at construction.
    c.adjust(cfg);
    SimulatedDisplay display(cfg);
    // The whole answer is compared, so surplus bytes fail a case just as missing ones do, and an
    // empty answer proves silence.
    EXPECT_EQ(test::answersTo(display, c.request), c.answer);
}

const ExchangeCase kExchanges[] = {
    // Used tables: the number of slots holding a table, then the active slot.
    {"UsedTablesNone", 5, keep, {0x0F}, {kAck, 0x0F, 0, 0, kSync}},
    {"UsedTablesTwoWithAck", 84, twoTables, {0x0F, kAck, kSync}, {kAck, 0x0F, 2, 3, kSync}},
    {"UsedTablesFromVersion2On", 116, version(3), {0x0F}, {kAck, 0x0F, 0, 0, kSync}},
    {"UsedTablesNotBelowVersion2", 5, version(1), {0x0F}, {}},
    {"UsedTablesNotOnLegacyDiRevAz", 85, version(0), {0x0F}, {}},

    // Activation: ACK 0x44, then the frame slot, SYNC.
    {"ActivateSlot3",
     116,
     [](DisplayConfig& c) {
         // Both settings are needed on this model: below version 3 the command gets no answer at
         // all, and without a table in slot 3 the frame would be refused with NAK 24.
         c.protocolVersion = 3;
         twoTables(c);
     },
     {0x44, 0x03, kSync},
     {kAck, 0x44, kAck, kSync}},
    {"ActivateBuiltIn", 84, keep, {0x44, 0x00, kSync}, {kAck, 0x44, kAck, kSync}},
    {"ActivateEmptySlotIsRefused", 84, twoTables, {0x44, 0x02, kSync}, {kAck, 0x44, kNak, 24}},
    {"ActivateSlot10IsRefused", 97, keep, {0x44, 0x0A, kSync}, {kAck, 0x44, kNak, 24}},
    {"ActivateWithoutSyncIsAFrameError", 84, twoTables, {0x44, 0x01, 0x17}, {kAck, 0x44, kNak, 18}},
    {"ActivateNotBelowVersion3", 5, keep, {0x44, 0x01, kSync}, {}},

    // Names: L (low byte first), then nine length-prefixed names.
    {"NamesAllFree", 84, keep, {0x45, kAck, kSync}, concat({{kAck, 0x45, 9, 0}, Bytes(9, 0)})},
    {"NamesOfTwoSlots",
     100,
     twoTables,
     {0x45},
     {kAck, 0x45, 13, 0, 2, 'D', 'E', 0, 2, 'E', 'N', 0, 0, 0, 0, 0, 0}},
    {"NamesNotOnLegacyDiRevAz", 84, version(0), {0x45}, {}},
    {"NamesNotOnQdx", 129, keep, {0x45}, {}},

    // The mass-storage lock, at version 1.3 only: status 0 = active.
    {"MassStorageActive", 84, keep, {0x70, kAck, kSync}, {kAck, 0x70, 0, kSync}},
    {"MassStorageLocked",
     85,
     [](DisplayConfig& c) { c.maintenance.massStorageLocked = true; },
     {0x70},
     {kAck, 0x70, 1, kSync}},
    {"MassStorageLock", 84, keep, {0x71, kAck, kSync}, {kAck, 0x71, kSync}},
    {"MassStorageRelease", 84, keep, {0x72}, {kAck, 0x72, kSync}},
    {"MassStorageNotAtVersion12", 97, keep, {0x70}, {}},
    {"MassStorageNotOnBrailleSystem", 5, version(3), {0x71}, {}},

    // Bluetooth PIN.
    {"SetPin", 84, keep, setPin(0x54, "1234"), ack(0x54)},
    {"SetEmptyPin", 129, keep, {0x79, 0x81, 0x02, 0x46, 0x00, kSync}, ack(0x81)},
    {"SetPinOf40", 51, keep, setPin(0x33, std::string(40, '7')), ack(0x33)},
    {"SetPinOf41IsRefused", 84, keep, setPin(0x54, std::string(41, '7')), refusal(0x54)},
    {"SetPinWithWrongChecksumIsRefused",
     84,
     keep,
     {0x79, 0x54, 0x06, 0x46, 0x37, '1', '2', '3', '4', kSync},
     refusal(0x54)},
    {"SetPinWithoutChecksumIsNotAnswered", 84, keep, {0x79, 0x54, 0x01, 0x46, kSync}, {}},
    {"GetDefaultPin",
     84,
     keep,
     {0x79, 0x54, 0x01, 0x47, kSync},
     {0x79, 0x54, 0x05, 0x47, '0', '0', '0', '0', kSync}},
    {"GetPinOnQdx",
     140,
     [](DisplayConfig& c) { c.maintenance.setPin("98"); },
     {0x79, 0x8C, 0x01, 0x47, kSync},
     {0x79, 0x8C, 0x03, 0x47, '9', '8', kSync}},
    {"PinNotOnBrailleSystem", 116, version(3), {0x79, 0x74, 0x01, 0x47, kSync}, {}},

    // Battery: 16 data bytes (17 after the header, SYNC included).
    {"Battery",
     84,
     keep,
     {0x79, 0x54, 0x01, 0x42, kSync},
     concat({{0x79, 0x54, 0x11, 0x42, 0x0F, 0x6E, 0x0A, 0x28, 80, 0, 95, 0x00, 0x78},
             Bytes(7, 0),
             {kSync}})},
    {"BatteryCharging",
     131,
     [](DisplayConfig& c) {
         // The charge is data byte 4 and the charging status data byte 5. The status is 0 when not
         // charging and 1 while charging below 100 percent, so this row expects 41, 1.
         c.maintenance.battery.charging = true;
         c.maintenance.battery.chargePercent = 41;
     },
     {0x79, 0x83, 0x01, 0x42, kSync},
     concat({{0x79, 0x83, 0x11, 0x42, 0x0F, 0x6E, 0x0A, 0x28, 41, 1, 95, 0x00, 0x78},
             Bytes(7, 0),
             {kSync}})},
    {"BatteryCharged",
     97,
     [](DisplayConfig& c) {
         // The same flag as in the row above, but at 100 percent the status byte becomes 2 instead
         // of 1: it is worked out from the flag and the charge together.
         c.maintenance.battery.charging = true;
         c.maintenance.battery.chargePercent = 100;
     },
     {0x79, 0x61, 0x01, 0x42, kSync},
     concat({{0x79, 0x61, 0x11, 0x42, 0x0F, 0x6E, 0x0A, 0x28, 100, 2, 95, 0x00, 0x78},
             Bytes(7, 0),
             {kSync}})},
    {"BatteryTest", 84, keep, {0x79, 0x54, 0x01, 0x43, kSync}, ack(0x54)},
    {"BatteryWithDataIsNotAnswered", 84, keep, {0x79, 0x54, 0x02, 0x42, 0x00, kSync}, {}},

    // Clock: set with the year low byte first.
    {"SetClock",
     84,
     keep,
     {0x79, 0x54, 0x08, 0x44, 0xEA, 0x07, 12, 18, 23, 55, 5, kSync},
     ack(0x54)},
    {"SetClockLeapDay",
     100,
     keep,
     {0x79, 0x64, 0x08, 0x44, 0xE8, 0x07, 2, 29, 0, 0, 0, kSync},
     ack(0x64)},
    {"SetClockNotADateIsRefused",
     84,
     keep,
     {0x79, 0x54, 0x08, 0x44, 0xEA, 0x07, 2, 29, 0, 0, 0, kSync},
     refusal(0x54)},
    {"SetClockHour24IsRefused",
     84,
     keep,
     {0x79, 0x54, 0x08, 0x44, 0xEA, 0x07, 1, 1, 24, 0, 0, kSync},
     refusal(0x54)},
    {"SetClockShortIsNotAnswered",
     84,
     keep,
     {0x79, 0x54, 0x07, 0x44, 0xEA, 0x07, 1, 1, 0, 0, kSync},
     {}},
    {"ClockOnLegacyDiRevAz",
     85,
     version(0),
     {0x79, 0x55, 0x08, 0x44, 0xEA, 0x07, 1, 1, 0, 0, 0, kSync},
     ack(0x55)},
    {"ClockNotOnQdx", 129, keep, {0x79, 0x81, 0x01, 0x45, kSync}, {}},
};

INSTANTIATE_TEST_SUITE_P(Wire, MaintenanceExchangeTest, ::testing::ValuesIn(kExchanges),
                         test::CaseName());

// ---------------------------------------------------------------------------------------------
// Table uploads: a file upload whose attribute is 0x80 | slot (+0x40 backwards).

std::array<std::uint8_t, 256> patterns() {
    // The values fall from 255 to 0 and none occurs twice, so a lost, swapped or shifted block, or
    // a table stored in reverse, cannot compare equal.
    std::array<std::uint8_t, 256> p{};
    for (std::size_t i = 0; i < p.size(); ++i) {
        p[i] = static_cast<std::uint8_t>(255 - i);
    }
    return p;
}

// The length is two bytes, low byte first, and counts the payload alone, neither itself nor the
// SYNC. A full block of 78 bytes therefore starts with 0x4E 0x00 and takes 81 bytes on the line.
Bytes frame(const Bytes& payload) {
    return concat({{static_cast<std::uint8_t>(payload.size() & 0xFF),
                    static_cast<std::uint8_t>(payload.size() >> 8)},
                   payload,
                   {kSync}});
}

// The optional seven date bytes sit between the 0x05 after the name and the attribute. "Deutsch"
// makes a payload of 11 bytes without them and 18 with them. Which form a display takes depends on
// the model, hence the flag in the case table.
Bytes header(const std::string& name, std::uint8_t attribute, bool dated) {
    return frame(
        concat({{0x1C}, bytesOf(name), {0x05}, dated ? Bytes(7, 0) : Bytes{}, {attribute, 0x0F}}));
}

// RECEIVE_DATA_BLOCK and the frame of each piece of `data` (78 bytes at most).
Bytes dataBlocks(const Bytes& data) {
    Bytes out;
    // A table of 256 bytes goes out as blocks of 78, 78, 78 and 22 bytes. Empty data gives no
    // block at all.
    for (std::size_t i = 0; i < data.size(); i += 78) {
        // The template argument is spelled out because 78 is an int and the remainder a size_t,
        // from which std::min could not deduce one type.
        const std::size_t n = std::min<std::size_t>(78, data.size() - i);
        out = concat({out,
                      {0x03},
                      frame(Bytes(data.begin() + static_cast<std::ptrdiff_t>(i),
                                  data.begin() + static_cast<std::ptrdiff_t>(i + n)))});
    }
    return out;
}

// The same bytes as patterns(), so what was sent as a stream can be compared with the array stored
// in the slot.
Bytes tableBytes() {
    const auto p = patterns();
    return Bytes(p.begin(), p.end());
}

class TableUploadTest : public ::testing::Test {
protected:
    ZoDor::VirtualClock clock_;
    ZoDor::ScopedClockOverride override_{clock_};
};

struct TableCase {
    const char* name;
    std::uint8_t code;
    // Written as the model family counts: plain 0, 1 or 3 for the BrailleSystem rows, but one byte
    // each for the two parts in the DiRevAz rows, so that 0x0103 is 1.3.
    std::uint16_t version;
    bool dated;
    std::uint8_t attribute;
    // What the slot should say afterwards, which is not always what was asked for: 0xC2 has the
    // backwards bit set, yet the version 0 display of that row stores the table without it.
    bool backwardsKept;
};

class TableUploadCaseTest : public ::testing::TestWithParam<TableCase> {
protected:
    ZoDor::VirtualClock clock_;
    ZoDor::ScopedClockOverride override_{clock_};
};

TEST_P(TableUploadCaseTest, StoresTheTableInItsSlot) {
    const TableCase& c = GetParam();
    DisplayConfig cfg = DisplayConfig::forModel(c.code);
    cfg.protocolVersion = c.version;
    SimulatedDisplay display(cfg);
    // Counted first, so the comparison at the end holds whatever number of files a model starts
    // with.
    const std::size_t filesBefore = display.state().files.fileCount();
    // Two answers in a row: ACK 0x03 for the command byte, then ACK SYNC for the header frame.
    // Each data block is answered in the same four bytes.
    EXPECT_EQ(test::answersTo(display, concat({{0x03}, header("Deutsch", c.attribute, c.dated)})),
              (Bytes{kAck, 0x03, kAck, kSync}));
    Bytes expected;
    // One round for each of the four blocks that 256 bytes make (78, 78, 78 and 22). Another table
    // or block size needs another count here.
    for (int i = 0; i < 4; ++i) {
        expected = concat({expected, {kAck, 0x03, kAck, kSync}});
    }
    EXPECT_EQ(test::answersTo(display, dataBlocks(tableBytes())), expected);
    // END_OF_TRANSFER is acknowledged; the closing 0xFF gets no answer.
    EXPECT_EQ(test::answersTo(display, {0x04, 0xFF}), (Bytes{kAck, 0x04}));
    const DisplayState s = display.state();
    // The low four bits of the attribute are the slot counted from 1, the array counts from 0:
    // 0xC9 is slot 9 and thus index 8. The optional must be checked before the lines below look
    // into it.
    const auto& slot = s.maintenance.tables.at((c.attribute & 0x0F) - 1U);
    ASSERT_TRUE(slot.has_value());
    EXPECT_EQ(slot->name, "Deutsch");
    EXPECT_EQ(slot->patterns, patterns());
    EXPECT_EQ(slot->searchBackwards, c.backwardsKept);
    EXPECT_EQ(s.files.fileCount(), filesBefore);  // not a file
    // The next 0xFF is an identification again.
    EXPECT_EQ(test::answersTo(display, {0xFF}), (Bytes{0xFE, c.code}));
}

// The attribute joins 0x80, 0x40 for backwards and the slot: 0x85 is slot 5 forwards, 0xC3 slot 3
// backwards. The date goes with the DiRevAz rows only.
const TableCase kTables[] = {
    {"BrailleSystem2000", 5, 0, false, 0x81, false},
    {"BrailleSystem2000IgnoresBackwards", 114, 0, false, 0xC2, false},
    {"BrailleSystem2005Backwards", 120, 1, false, 0xC9, true},
    {"BrailleSystem428", 116, 3, false, 0x85, false},
    {"DiRevAz13Dated", 84, 0x0103, true, 0xC3, true},
    {"DiRevAzWithOlderFilesDated", 85, 0x0005, true, 0x84, false},
    {"DiRevAz12Dated", 97, 0x0102, true, 0x89, false},
};

INSTANTIATE_TEST_SUITE_P(Models, TableUploadCaseTest, ::testing::ValuesIn(kTables),
                         test::CaseName());

struct RefusedTableCase {
    const char* name;
    std::uint8_t attribute;
    // Matters only for rows that get past the header; those refused there send no data.
    std::size_t tableSize;
    Bytes endAnswer;  // to the header (refused there) or to END_OF_TRANSFER
    bool refusedAtHeader;
};

class RefusedTableTest : public ::testing::TestWithParam<RefusedTableCase> {
protected:
    ZoDor::VirtualClock clock_;
    ZoDor::ScopedClockOverride override_{clock_};
};

// Slot 1 holds a table beforehand, so the test notices both a refused upload that clears or
// overwrites an existing slot and one that leaves something in a new slot.
TEST_P(RefusedTableTest, LeavesTheSlotsAlone) {
    const RefusedTableCase& c = GetParam();
    DisplayConfig cfg = DisplayConfig::forModel(116);
    cfg.protocolVersion = 3;
    cfg.maintenance.slot(1) = namedTable("Old");
    SimulatedDisplay display(cfg);
    const Bytes headerAnswer =
        test::answersTo(display, concat({{0x03}, header("New", c.attribute, false)}));
    // Even a refused header has its command byte acknowledged first, so the refusal follows ACK
    // 0x03. Slot 0 (0x80) and slot 10 (0x8A) lie outside the nine slots and are turned down at
    // this point, before any data.
    if (c.refusedAtHeader) {
        EXPECT_EQ(headerAnswer, concat({{kAck, 0x03}, c.endAnswer}));
    } else {
        EXPECT_EQ(headerAnswer, (Bytes{kAck, 0x03, kAck, kSync}));
        const Bytes data(c.tableSize, 0x3F);
        // The answers to the blocks are deliberately not compared; what counts is the reply to
        // END_OF_TRANSFER. The short table's 100 bytes travel as blocks of 78 and 22, and its size
        // is only refused at the end, with NAK 1.
        test::answersTo(display, dataBlocks(data));
        EXPECT_EQ(test::answersTo(display, {0x04}), c.endAnswer);
    }
    const MaintenanceState m = display.state().maintenance;
    ASSERT_TRUE(m.tables[0].has_value());
    EXPECT_EQ(m.tables[0]->name, "Old");
    EXPECT_EQ(m.usedSlots(), 1U);
}

// The low four bits of the attribute pick the slot here too, so the last two rows aim at slot 2,
// which is free, and not at the "Old" table in slot 1.
const RefusedTableCase kRefused[] = {
    {"Slot0", 0x80, 256, {kNak, 4}, true},
    {"Slot10", 0x8A, 256, {kNak, 4}, true},
    {"ShortTable", 0x82, 100, {kNak, 1}, false},
    // The fifth block finds no room: the upload is dropped, END_OF_TRANSFER then has none.
    {"LongTable", 0x82, 300, {}, false},
};

INSTANTIATE_TEST_SUITE_P(Tables, RefusedTableTest, ::testing::ValuesIn(kRefused), test::CaseName());

TEST_F(TableUploadTest, NoTableUploadOnLegacyDiRevAz) {
    DisplayConfig cfg = DisplayConfig::forModel(84);
    // Version 0 is what takes the command away. Not even the 0x03 is acknowledged, so a host
    // cannot start sending the header.
    cfg.protocolVersion = 0;
    SimulatedDisplay display(cfg);
    EXPECT_EQ(test::answersTo(display, {0x03}), Bytes{});
}

TEST_F(TableUploadTest, InstalledTableIsNamedCountedAndActivated) {
    DisplayConfig cfg = DisplayConfig::forModel(84);
    cfg.maintenance.slot(1) = namedTable("DE");
    SimulatedDisplay display(cfg);
    // The whole upload goes in as one stream, closing 0xFF included, and its answers are ignored;
    // the queries that follow show whether it arrived.
    test::answersTo(
        display,
        concat({{0x03}, header("EN", 0x82, true), dataBlocks(tableBytes()), {0x04, 0xFF}}));
    // A byte other than the closing 0xFF after a table is a command of its own.
    EXPECT_EQ(test::answersTo(display, {0x0F, kAck, kSync}), (Bytes{kAck, 0x0F, 2, 0, kSync}));
    // The length 13 is nine length bytes plus the four letters of the two names. The uploaded
    // table stands second because its attribute 0x82 named slot 2, right after the preset "DE".
    EXPECT_EQ(test::answersTo(display, {0x45, kAck, kSync}),
              (Bytes{kAck, 0x45, 13, 0, 2, 'D', 'E', 2, 'E', 'N', 0, 0, 0, 0, 0, 0, 0}));
    // The count answer before this still gave 0 as the active slot: storing a table does not
    // activate it, that takes this command. The state is checked as well, since the
    // acknowledgement does not name the slot.
    EXPECT_EQ(test::answersTo(display, {0x44, 0x02, kSync}), (Bytes{kAck, 0x44, kAck, kSync}));
    EXPECT_EQ(display.state().maintenance.activeTable, 2);
}

TEST_F(TableUploadTest, ATableAfterUsedTablesSkipsTheClosingByte) {
    DisplayConfig cfg = DisplayConfig::forModel(116);
    cfg.protocolVersion = 3;
    SimulatedDisplay display(cfg);
    // Here the stream stops at 0x04. The display must not swallow the next byte while it waits for
    // the closing 0xFF, or the 0x0F below would go unanswered.
    test::answersTo(display,
                    concat({{0x03}, header("EN", 0x81, false), dataBlocks(tableBytes()), {0x04}}));
    EXPECT_EQ(test::answersTo(display, {0x0F}), (Bytes{kAck, 0x0F, 1, 0, kSync}));
}

// ---------------------------------------------------------------------------------------------
// State the service commands change.

class MaintenanceStateTest : public ::testing::Test {
protected:
    ZoDor::VirtualClock clock_;
    ZoDor::ScopedClockOverride override_{clock_};
};

TEST_F(MaintenanceStateTest, PinIsStoredAndReadBack) {
    SimulatedDisplay display(DisplayConfig::forModel(132));
    EXPECT_EQ(test::answersTo(display, setPin(0x84, "2468")), ack(0x84));
    // The stored value is checked apart from the answer, so that an error in storing cannot be
    // hidden by a matching one in reading back.
    EXPECT_EQ(display.state().maintenance.bluetoothPin, "2468");
    EXPECT_EQ(test::answersTo(display, {0x79, 0x84, 0x01, 0x47, kSync}),
              (Bytes{0x79, 0x84, 0x05, 0x47, '2', '4', '6', '8', kSync}));
}

TEST_F(MaintenanceStateTest, RefusedPinKeepsTheOldOne) {
    SimulatedDisplay display(DisplayConfig::forModel(84));
    // The checksum sent is 0x00, but "1234" needs 0x36. The PIN must then still be the default
    // "0000", not partly or wholly replaced.
    test::answersTo(display, {0x79, 0x54, 0x06, 0x46, 0x00, '1', '2', '3', '4', kSync});
    EXPECT_EQ(display.state().maintenance.bluetoothPin, "0000");
}

TEST_F(MaintenanceStateTest, BatteryTestShowsInTheStateAndTheBatteryAnswer) {
    SimulatedDisplay display(DisplayConfig::forModel(85));
    EXPECT_FALSE(display.state().maintenance.battery.testMode);
    test::answersTo(display, {0x79, 0x55, 0x01, 0x43, kSync});
    EXPECT_TRUE(display.state().maintenance.battery.testMode);
    const Bytes battery = test::answersTo(display, {0x79, 0x55, 0x01, 0x42, kSync});
    // An assertion and not an expectation, because the next line indexes into the answer. 21 bytes
    // are four up to the command, 16 of data and the SYNC.
    ASSERT_EQ(battery.size(), 21U);
    EXPECT_EQ(battery[4 + 5], 3);  // data byte 5: the test runs
}

TEST_F(MaintenanceStateTest, ClockRunsOnTheProcessClockAndIsReadYearHighByteFirst) {
    SimulatedDisplay display(DisplayConfig::forModel(84));
    // 2026-12-31 23:59:30, year low byte first.
    EXPECT_EQ(
        test::answersTo(display, {0x79, 0x54, 0x08, 0x44, 0xEA, 0x07, 12, 31, 23, 59, 30, kSync}),
        ack(0x54));
    // 45.5 seconds after 23:59:30 it is 00:00:15.5 on 1 January 2027, so one step carries into
    // minute, hour, day, month and year. The half second is cut off, giving 15, and 2027 is read
    // as 0x07 0xEB, the reverse of the byte order used for setting.
    clock_.advance(45'500);
    EXPECT_EQ(test::answersTo(display, {0x79, 0x54, 0x01, 0x45, kSync}),
              (Bytes{0x79, 0x54, 0x08, 0x45, 0x07, 0xEB, 1, 1, 0, 0, 15, kSync}));
}

TEST_F(MaintenanceStateTest, UnsetClockReadsTheLocalTime) {
    SimulatedDisplay display(DisplayConfig::forModel(100));
    // Taken from the same virtual clock just before the request. The comparison goes down to the
    // second, so nothing may move the clock on to another second in between.
    const ZoDor::SystemTime t = clock_.localTime();
    EXPECT_EQ(
        test::answersTo(display, {0x79, 0x64, 0x01, 0x45, kSync}),
        (Bytes{0x79, 0x64, 0x08, 0x45, static_cast<std::uint8_t>(t.year >> 8),
               static_cast<std::uint8_t>(t.year & 0xFF), static_cast<std::uint8_t>(t.month),
               static_cast<std::uint8_t>(t.day), static_cast<std::uint8_t>(t.hour),
               static_cast<std::uint8_t>(t.minute), static_cast<std::uint8_t>(t.second), kSync}));
}

// Each change is checked through the query, where 1 means locked and 0 active, so the lock and
// release commands are tested together with what a host would see afterwards.
TEST_F(MaintenanceStateTest, MassStorageLockAndReleaseShowInTheQuery) {
    SimulatedDisplay display(DisplayConfig::forModel(84));
    test::answersTo(display, {0x71, kAck, kSync});
    EXPECT_TRUE(display.state().maintenance.massStorageLocked);
    EXPECT_EQ(test::answersTo(display, {0x70, kAck, kSync}), (Bytes{kAck, 0x70, 1, kSync}));
    test::answersTo(display, {0x72, kAck, kSync});
    EXPECT_EQ(test::answersTo(display, {0x70, kAck, kSync}), (Bytes{kAck, 0x70, 0, kSync}));
}

// ---------------------------------------------------------------------------------------------
// Vellix flash delete and factory reset.

TEST_F(MaintenanceStateTest, VellixFlashDeleteAcknowledgesAfterTheErase) {
    DisplayConfig cfg = DisplayConfig::forModel(144);
    // A file and, further down, a table are put in first; on an empty display the zero counts at
    // the end would prove nothing.
    cfg.files.store("TEXT", StoredFile{});
    SimulatedDisplay display(cfg);
    display.updateState([](DisplayState& s) { s.vellixTables.push_back({"DEUTSCH ", {}}); });
    // Uses receive() and takeOutput() directly, because answersTo() returns bare bytes and the
    // delay of the answer would be lost.
    display.receive(Bytes{0x05, 0x03});
    const std::vector<Delivery> out = display.takeOutput();
    ASSERT_EQ(out.size(), 1U);
    EXPECT_EQ(out[0].bytes, Bytes{kAck});
    // The ACK is not withheld from the output but carries the erase time as its delay. It is
    // compared with the display's own value, so a different erase time does not break the test.
    EXPECT_EQ(out[0].delayMs, display.state().flashEraseMs);
    EXPECT_EQ(display.state().files.fileCount(), 0U);
    EXPECT_TRUE(display.state().vellixTables.empty());
}

TEST_F(MaintenanceStateTest, VellixFactoryResetAnswersNothingAndRestoresTheDefaults) {
    DisplayConfig cfg = DisplayConfig::forModel(144);
    cfg.files.store("TEXT", StoredFile{});
    // PIN, table and file all differ from the defaults before the reset, so each check below fails
    // if its part is left out of the reset.
    cfg.maintenance.setPin("9999");
    cfg.maintenance.slot(2) = namedTable("X");
    SimulatedDisplay display(cfg);
    EXPECT_EQ(test::answersTo(display, {0x05, 0x0F}), Bytes{});
    const DisplayState s = display.state();
    EXPECT_EQ(s.files.fileCount(), 0U);
    EXPECT_EQ(s.maintenance.bluetoothPin, "0000");
    EXPECT_EQ(s.maintenance.usedSlots(), 0U);
    // Still on the line and answering.
    EXPECT_EQ(test::answersTo(display, {0x05, 0x05}), bytesOf("V1440001"));
}

// ---------------------------------------------------------------------------------------------
// Faults: the usual misbehaviour, limited to one maintenance request.

struct FaultCase {
    const char* name;
    std::uint8_t code;
    Misbehaviour misbehaviour;
    Bytes request;
    Bytes answer;
};

// Builds a fault that applies to one kind of request, so the display treats other kinds as usual.
// The limit is set before change runs, which could therefore still alter it. The kind is copied
// into a string, so the view need not outlive the call.
Misbehaviour only(std::string_view kind, const std::function<void(Misbehaviour&)>& change) {
    Misbehaviour m;
    m.onlyFor = {std::string(kind)};
    change(m);
    return m;
}

class MaintenanceFaultTest : public ::testing::TestWithParam<FaultCase> {
protected:
    ZoDor::VirtualClock clock_;
    ZoDor::ScopedClockOverride override_{clock_};
};

TEST_P(MaintenanceFaultTest, ShapesTheAnswer) {
    const FaultCase& c = GetParam();
    DisplayConfig cfg = DisplayConfig::forModel(c.code);
    cfg.misbehaviour = c.misbehaviour;
    SimulatedDisplay display(cfg);
    EXPECT_EQ(test::answersTo(display, c.request), c.answer);
}

// Each row bends an otherwise normal answer. truncateTo keeps that many bytes from the front, so 4
// takes just the SYNC off the five-byte used-tables answer, and noise is sent ahead of the answer,
// which itself stays whole.
const FaultCase kFaults[] = {
    {"ActivationNakWithDeviceError",
     84,
     only(request::kActivateTable,
          [](Misbehaviour& m) {
              // An activation gets two answers, one to the command byte and one to the slot frame.
              // With replaceTimes at 1 only the first, ACK 0x44, turns into NAK 14; the frame
              // still gets its ACK SYNC.
              m.replacement = Bytes{kNak, 14};
              m.replaceTimes = 1;
          }),
     {0x44, 0x00, kSync},
     {kNak, 14, kAck, kSync}},
    {"UsedTablesWithoutSync",
     84,
     only(request::kUsedTables, [](Misbehaviour& m) { m.truncateTo = 4; }),
     {0x0F},
     {kAck, 0x0F, 0, 0}},
    {"NamesCutShort",
     84,
     only(request::kTableNames, [](Misbehaviour& m) { m.truncateTo = 8; }),
     {0x45},
     {kAck, 0x45, 9, 0, 0, 0, 0, 0}},
    {"MassStorageUnanswered",
     84,
     only(request::kMassStorage, [](Misbehaviour& m) { m.silent = true; }),
     {0x71},
     {}},
    {"PinReadWithoutSync",
     84,
     only(request::kGetPin, [](Misbehaviour& m) { m.truncateTo = 8; }),
     {0x79, 0x54, 0x01, 0x47, kSync},
     {0x79, 0x54, 0x05, 0x47, '0', '0', '0', '0'}},
    {"BatteryWithWrongHeader",
     129,
     only(request::kBattery,
          [](Misbehaviour& m) {
              // The index counts from 0 over the whole answer, so 3 is the command byte, and 0x42
              // with the lowest bit flipped is the 0x43 expected below.
              m.corruptIndex = 3;
              m.corruptXor = 0x01;
          }),
     {0x79, 0x81, 0x01, 0x42, kSync},
     concat({{0x79, 0x81, 0x11, 0x43, 0x0F, 0x6E, 0x0A, 0x28, 80, 0, 95, 0x00, 0x78},
             Bytes(7, 0),
             {kSync}})},
    {"PinSetUnanswered",
     84,
     only(request::kSetPin, [](Misbehaviour& m) { m.silent = true; }),
     setPin(0x54, "1"),
     {}},
    {"PinReadRefused",
     84,
     only(request::kGetPin, [](Misbehaviour& m) { m.replacement = refusal(0x54); }),
     {0x79, 0x54, 0x01, 0x47, kSync},
     refusal(0x54)},
    {"BatteryTestNotAcknowledged",
     84,
     only(request::kBatteryTest, [](Misbehaviour& m) { m.replacement = refusal(0x54); }),
     {0x79, 0x54, 0x01, 0x43, kSync},
     refusal(0x54)},
    {"ClockSetLate",
     84,
     only(request::kSetClock, [](Misbehaviour& m) { m.noise = {0x00}; }),
     {0x79, 0x54, 0x08, 0x44, 0xEA, 0x07, 1, 1, 0, 0, 0, kSync},
     concat({{0x00}, ack(0x54)})},
};

INSTANTIATE_TEST_SUITE_P(Requests, MaintenanceFaultTest, ::testing::ValuesIn(kFaults),
                         test::CaseName());

TEST_F(MaintenanceStateTest, FaultOfATableUploadStrikesAtItsBlock) {
    DisplayConfig cfg = DisplayConfig::forModel(84);
    // The fault is set for the third 0x03 frame, with 14 as the error number. The header counts as
    // the first, so it strikes at the second data block.
    cfg.fileFault = FileTransferFault{FileTransferFault::Kind::Nak, 3, 14};
    SimulatedDisplay display(cfg);
    const Bytes answers = test::answersTo(
        display, concat({{0x03}, header("EN", 0x81, true), dataBlocks(tableBytes())}));
    // Header, first block, then NAK 14 for the second: the rest is not taken as a table.
    EXPECT_EQ(Bytes(answers.begin(), answers.begin() + 10),
              (Bytes{kAck, 0x03, kAck, kSync, kAck, 0x03, kAck, kSync, kAck, 0x03}));
    // Bytes 0 to 3 answer the header, 4 to 7 the first block, 8 and 9 the next 0x03, and the NAK
    // follows at 10. Anything after it is left unchecked, since the remaining blocks are still
    // sent to a display that has given up the upload.
    EXPECT_EQ(Bytes(answers.begin() + 10, answers.begin() + 12), (Bytes{kNak, 14}));
    EXPECT_EQ(display.state().maintenance.usedSlots(), 0U);
}

}  // namespace
}  // namespace kxsim
