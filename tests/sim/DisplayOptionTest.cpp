// kestrix-sim's display descriptions: what each key sets, and one-line errors for bad input.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "DisplayExchange.h"
#include "sim/cli/DisplayOption.h"

namespace kxsim {
namespace {

// With only a model given, the remaining values come from that model, and the front end falls back
// to Com.
TEST(DisplayOptionTest, ModelGivesTheModelsUsualValues) {
    const DisplayOption s = parseDisplayOption("model=129");
    EXPECT_EQ(s.config.deviceType, 129);
    EXPECT_EQ(s.config.cellCount, 16);
    EXPECT_EQ(s.config.protocolVersion, 0x0100);
    EXPECT_EQ(s.config.serialNumber, "1129A1-24001");
    EXPECT_EQ(s.frontEnd, FrontEndKind::Com);
}

TEST(DisplayOptionTest, EveryKindOfKeyIsApplied) {
    // The adjacent literals join into one comma-separated text. Because the comma ends a key's
    // value, lists inside a value use a plus sign, as in only=serial+identify.
    const DisplayOption s = parseDisplayOption(
        "port=hid,model=Vivanta,version=1.2,serial=0042A1-23007,firmware=4.1,mode=iap,"
        "bluetooth=yes,pid=0x55,interface=none,in=33,bridge=yes,com=12,"
        "delay=1500,noise=00 13,wrong=FE00,only=serial+identify,drop-after=2,come-back=3000,"
        "busy=yes,answer-after=3,truncate=4,corrupt=1,corrupt-xor=0x0F,pacing=yes");
    // A model may be given by name as well as by code; this name resolves to 84.
    EXPECT_EQ(s.config.deviceType, 84);
    EXPECT_EQ(s.frontEnd, FrontEndKind::Hid);
    // The dotted form puts the part before the dot in the high byte and the part after it in the
    // low byte: 1.2 becomes 0x0102.
    EXPECT_EQ(s.config.protocolVersion, 0x0102);
    EXPECT_EQ(s.config.serialNumber, "0042A1-23007");
    EXPECT_EQ(s.config.firmware.major, 4);
    EXPECT_EQ(s.config.firmware.minor, 1);
    EXPECT_EQ(s.config.firmware.mode, 0);
    EXPECT_TRUE(s.config.bluetooth);
    EXPECT_TRUE(s.config.pacing);
    EXPECT_EQ(s.hid.productId, 0x55);
    // The word none is stored as -1, which cannot clash with a real interface number.
    EXPECT_EQ(s.hid.interfaceNumber, -1);
    EXPECT_EQ(s.hid.inputReportLength, 33);
    EXPECT_EQ(s.hid.serialBridge, true);
    EXPECT_EQ(s.pty.comNumber, 12);
    const Misbehaviour& m = s.config.misbehaviour;
    EXPECT_EQ(m.delayMs, 1500U);
    // Hex bytes may be separated by blanks, as here, or run together, as in the FE00 of the next
    // check.
    EXPECT_EQ(m.noise, (test::Bytes{0x00, 0x13}));
    EXPECT_EQ(m.replacement, (test::Bytes{0xFE, 0x00}));
    // The names are kept in the order they were written.
    EXPECT_EQ(m.onlyFor, (std::vector<std::string>{"serial", "identify"}));
    EXPECT_EQ(m.dropOffAfterRequests, 2U);
    EXPECT_EQ(m.comeBackAfterMs, 3000U);
    EXPECT_TRUE(m.busyPort);
    EXPECT_EQ(m.unansweredAttempts, 3U);
    EXPECT_EQ(m.truncateTo, 4U);
    EXPECT_EQ(m.corruptIndex, 1U);
    EXPECT_EQ(m.corruptXor, 0x0F);
}

// A version without a dot is taken as the whole 16-bit value, so 2 stays 0x0002 and does not
// become 0x0200. Hex is accepted too, and 0 is a valid version.
TEST(DisplayOptionTest, VersionForms) {
    EXPECT_EQ(parseDisplayOption("model=5,version=2").config.protocolVersion, 2);
    EXPECT_EQ(parseDisplayOption("model=84,version=0x0103").config.protocolVersion, 0x0103);
    EXPECT_EQ(parseDisplayOption("model=84,version=0").config.protocolVersion, 0);
}

struct BadOption {
    const char* name;
    const char* text;
    // Only a part of the message is compared, so the wording around it may change freely.
    const char* mentions;  // the error names the problem
};

class BadDisplayOptionTest : public ::testing::TestWithParam<BadOption> {};

TEST_P(BadDisplayOptionTest, IsRejectedWithAMessageNamingTheProblem) {
    // A try block is used in place of EXPECT_THROW because the message itself is examined. An
    // exception of another type is not caught here, and the test framework reports it as a
    // failure.
    try {
        parseDisplayOption(GetParam().text);
        FAIL() << "accepted";
    } catch (const std::invalid_argument& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find(GetParam().mentions), std::string::npos) << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
}

// Several entries sit just past a limit: ten table names where nine fit, a PIN of 41 characters
// against 40, a battery charge of 101. The ambiguous model name must be answered with the codes it
// could mean, so the user can pick one.
const BadOption kBadOptions[] = {
    {"NoModel", "port=hid", "no model="},
    {"UnknownModelName", "model=Nonesuch", "unknown model \"Nonesuch\""},
    {"AmbiguousModelName", "model=Tessano 24", "1, 2, 128, 137"},
    {"CodeOutOfRange", "model=300", "0 to 255"},
    {"UnknownKey", "model=84,colour=red", "unknown key \"colour\""},
    {"NotKeyValue", "model=84,hid", "\"hid\" is not key=value"},
    {"BadPort", "model=84,port=usb", "not com or hid"},
    {"BadNumber", "model=84,delay=soon", "delay"},
    {"BadHex", "model=84,noise=XYZ", "not a list of hex bytes"},
    {"ShortServiceRecord", "model=84,service-info=0102", "exactly 20 bytes"},
    {"UnknownRequest", "model=84,only=serial+reboot", "unknown request \"reboot\""},
    {"ComZero", "model=84,com=0", "start at 1"},
    {"BadYesNo", "model=84,bluetooth=maybe", "not yes or no"},
    {"TenTableNames", "model=84,table-names=a+b+c+d+e+f+g+h+i+j", "more than 9 names"},
    {"LongTableName",
     "model=84,table-names="
     "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn",
     "74 bytes"},
    {"ActiveTableInAnEmptySlot", "model=84,table-names=a++c,active-table=2", "slot 2 holds no"},
    {"ActiveTableAboveNine", "model=84,active-table=10", "0 to 9"},
    {"LongPin", "model=84,pin=12345678901234567890123456789012345678901", "40 characters"},
    {"BatteryOver100", "model=84,battery=101", "0 to 100"},
};

INSTANTIATE_TEST_SUITE_P(Inputs, BadDisplayOptionTest, ::testing::ValuesIn(kBadOptions),
                         test::CaseName());

TEST(DisplayOptionTest, MaintenanceKeys) {
    // The two plus signs in a row leave the second slot empty instead of moving the third name up.
    // The literal is split after \xa7 because a hex escape takes in every hex digit that follows,
    // and the "a" of "ais" is one.
    const DisplayOption s = parseDisplayOption(
        "model=84,table-names=Deutsch++Fran\xc3\xa7"
        "ais,active-table=3,pin=4711,battery=35,"
        "charging=yes,only=activate-table+get-clock,silent=yes");
    const MaintenanceState& m = s.config.maintenance;
    ASSERT_TRUE(m.tables[0].has_value());
    EXPECT_EQ(m.tables[0]->name, "Deutsch");
    EXPECT_FALSE(m.tables[1].has_value());
    ASSERT_TRUE(m.tables[2].has_value());
    // The name is given in UTF-8, where the c with cedilla is the two bytes C3 A7, and is stored
    // as the single byte E7. The literal is split for the same reason as above.
    EXPECT_EQ(m.tables[2]->name,
              "Fran\xe7"
              "ais");  // in the display's code page
    // Counts filled slots, not the highest one in use: slots 1 and 3 make 2.
    EXPECT_EQ(m.usedSlots(), 2U);
    // Table numbers start at 1 while the array starts at 0, so active table 3 is tables[2].
    EXPECT_EQ(m.activeTable, 3);
    EXPECT_EQ(m.bluetoothPin, "4711");
    EXPECT_EQ(m.battery.chargePercent, 35);
    EXPECT_TRUE(m.battery.charging);
    EXPECT_EQ(s.config.misbehaviour.onlyFor,
              (std::vector<std::string>{"activate-table", "get-clock"}));
    // The state a display starts with.
    EXPECT_EQ(s.config.initialState().maintenance.bluetoothPin, "4711");
}

TEST(DisplayOptionTest, FileStoreKeys) {
    char pattern[] = "/tmp/kxspec-XXXXXX";
    // mkdtemp replaces the X characters in place, so the pattern has to be a writable array, and
    // the folder name may be read from it only after this call.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    std::filesystem::create_directory(folder + "/KXSYS");
    std::ofstream(folder + "/MSG.KSF") << "message";
    std::ofstream(folder + "/KXSYS/HELP.KSF") << "help";
    // The fault reads as kind:code@block, so nak:14@3 gives kind Nak, code 14 and block 3. Files
    // keep their path below the given folder, with a leading slash.
    const DisplayOption dirrevaz = parseDisplayOption(
        "model=84,disk=100000,files=" + folder + ",max-files=7,tables=3," + "file-fault=nak:14@3");
    EXPECT_EQ(dirrevaz.config.files.capacity(), 100000U);
    // An ASSERT, since the next line dereferences the pointer and must not run when the file is
    // absent.
    ASSERT_NE(dirrevaz.config.files.file("/MSG.KSF"), nullptr);
    EXPECT_EQ(dirrevaz.config.files.file("/MSG.KSF")->content, test::bytesOf("message"));
    ASSERT_NE(dirrevaz.config.files.file("/KXSYS/HELP.KSF"), nullptr);
    EXPECT_EQ(dirrevaz.config.maxFiles, 7U);
    EXPECT_EQ(dirrevaz.config.maxVellixTables, 3U);
    ASSERT_TRUE(dirrevaz.config.fileFault.has_value());
    EXPECT_EQ(dirrevaz.config.fileFault->kind, FileTransferFault::Kind::Nak);
    EXPECT_EQ(dirrevaz.config.fileFault->code, 14);
    EXPECT_EQ(dirrevaz.config.fileFault->block, 3U);
    // A display without folders takes only the files at the top.
    const DisplayOption flat = parseDisplayOption("model=5,files=" + folder + ",file-fault=drop");
    // The folder holds two files, but the one under KXSYS is left out for this model, which leaves
    // MSG.KSF alone.
    EXPECT_EQ(flat.config.files.fileCount(), 1U);
    EXPECT_EQ(flat.config.fileFault->kind, FileTransferFault::Kind::DropOff);
    // Without an @ part the fault applies to block 1.
    EXPECT_EQ(flat.config.fileFault->block, 1U);
    // An unknown fault kind, a folder that does not exist and files too big for the disk are each
    // refused while the text is parsed. In the last case the 7 bytes of "message" do not fit a
    // disk of 3.
    EXPECT_THROW(parseDisplayOption("model=5,file-fault=burn@2"), std::invalid_argument);
    EXPECT_THROW(parseDisplayOption("model=5,files=" + folder + "/none"), std::invalid_argument);
    EXPECT_THROW(parseDisplayOption("model=5,disk=3,files=" + folder), std::invalid_argument);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kxsim
