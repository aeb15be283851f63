// kestrix tables, clock, battery, pin, reset --factory and flash-delete as their users run them:
// each command's result, its JSON, the line of an operation the display's maintenance family
// does not have, and arguments refused before a display is looked for; the questions before a
// factory reset or a flash deletion; and a Bluetooth PIN that never shows where it must not.
// The Vellix displays run in this process where their state tells the outcome.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sim/SimulatedDisplay.h"
#include "sim/frontends/PtyFrontEnd.h"
#include "tests/cli/ToolFixture.h"

namespace kxtest {
namespace {

constexpr const char* kVellix = "the display with device-type code 144 on COM1";

// A small ASC table: a title line, then the dot strings of codes 0, 1, 2, ...
constexpr const char* kAscTable = "German computer braille\n1\n12\n14\n145\n15\n";

struct Case {
    const char* name;
    std::vector<std::string> arguments;  // FILE stands for the table file of the fixture
    int exitCode;
    // The whole of standard error, or of standard output when `onOutput`.
    std::string text;
    bool onOutput = false;
};

std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }

class MaintenanceTool : public ToolTest, public ::testing::WithParamInterface<Case> {
protected:
    std::string tableFile() const {
        const std::string file = path("german.asc");
        std::ofstream(file) << kAscTable;
        return file;
    }
    std::vector<std::string> withFile(std::vector<std::string> arguments) const {
        for (std::string& a : arguments) {
            if (a == "FILE") {
                a = tableFile();
            }
        }
        return arguments;
    }
};

TEST_P(MaintenanceTool, EndsWithItsLineAndExitCode) {
    const Case& c = GetParam();
    const ToolProcess::Result run = kestrix(withFile(c.arguments));
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(c.onOutput ? run.out : run.err, c.text + "\n") << run.out << run.err;
    if (!c.onOutput) {
        EXPECT_EQ(run.out, "") << "a failure prints no result";
    }
}

std::string notSupported(const std::string& doing, const std::string& command) {
    return "kestrix: " + doing + " (" + command + ") is not supported by " + kVellix +
           " (its maintenance: Vellix)";
}

const Case kCases[] = {
    {"TablesInstallOnAVellix",
     {"tables", "install", "FILE", "--simulate", "144"},
     0,
     std::string("Braille table german installed on ") + kVellix +
         " (it keeps its tables by name and chooses the one it shows itself)",
     true},
    {"TablesInstallJson",
     {"tables", "install", "FILE", "--json", "--simulate", "144"},
     0,
     "{\n  \"activated\": false,\n  \"sent\": true,\n  \"slot\": null,\n  \"table\": \"german\"\n}",
     true},
    {"TablesInstallWithoutRoomLeft",
     {"tables", "install", "FILE", "--simulate", "model=144,tables=0"},
     1,
     std::string("kestrix: tables install: ") + kVellix +
         " holds as many braille tables as it can, so german was not kept: "
         "VellixMaintenanceStrategy::receiveBrailleTable -- Maximal number of Braille Tables "
         "loaded."},
    {"TablesInstallOfNoTableFile",
     {"tables", "install", "table.txt", "--simulate", "144"},
     2,
     "kestrix: tables install: table.txt is no braille table file (.asc or .jbt)"},
    {"TablesInstallOfAMissingFile",
     {"tables", "install", "missing.jbt", "--simulate", "144"},
     1,
     "kestrix: there is no file missing.jbt"},
    {"TablesListNotSupported",
     {"tables", "list", "--simulate", "144"},
     1,
     notSupported("reading the braille table names", "tables list")},
    {"TablesListNotSupportedJson",
     {"tables", "list", "--json", "--simulate", "144"},
     1,
     "{\n  \"error\": {\n    \"cause\": \"notSupported\",\n    \"message\": \"" +
         notSupported("reading the braille table names", "tables list").substr(9) + "\"\n  }\n}",
     true},
    {"TablesActivateNotSupported",
     {"tables", "activate", "3", "--simulate", "144"},
     1,
     notSupported("activating braille tables", "tables activate")},
    {"TablesActivateSlotOutOfRange",
     {"tables", "activate", "10", "--simulate", "144"},
     2,
     "kestrix: N: Value 10 not in range 1 to 9"},
    {"ClockGetNotSupported",
     {"clock", "get", "--simulate", "144"},
     1,
     notSupported("reading the clock", "clock get")},
    {"ClockSetNotSupported",
     {"clock", "set", "2026-12-19 08:30:00", "--simulate", "144"},
     1,
     notSupported("setting the clock", "clock set")},
    {"ClockSyncNotSupportedJson",
     {"clock", "sync", "--json", "--simulate", "144"},
     1,
     "{\n  \"error\": {\n    \"cause\": \"notSupported\",\n    \"message\": \"" +
         notSupported("setting the clock", "clock sync").substr(9) + "\"\n  }\n}",
     true},
    {"ClockSetOfNoDate",
     {"clock", "set", "2026-02-29 08:30:00", "--simulate", "144"},
     2,
     "kestrix: clock set: '2026-02-29 08:30:00' is no date and time: that month has days 01 to "
     "28"},
    {"ClockSetInAnotherForm",
     {"clock", "set", "19.12.2026 08:30", "--simulate", "144"},
     2,
     "kestrix: clock set: '19.12.2026 08:30' is no date and time: give it as YYYY-MM-DD "
     "HH:MM:SS, for example 2026-12-19 08:30:00"},
    {"BatteryNotSupported",
     {"battery", "--simulate", "144"},
     1,
     notSupported("reading the battery", "battery")},
    {"PinGetNotSupported",
     {"pin", "get", "--simulate", "144"},
     1,
     notSupported("reading the Bluetooth PIN", "pin get")},
    {"FactoryResetWithYes",
     {"reset", "--factory", "--yes", "--simulate", "144"},
     0,
     std::string("Factory reset sent to ") + kVellix,
     true},
    {"FactoryResetJson",
     {"reset", "--factory", "--yes", "--json", "--simulate", "144"},
     0,
     "{\n  \"factoryReset\": true\n}",
     true},
    {"ResetWithoutFactory",
     {"reset", "--yes", "--simulate", "144"},
     2,
     "kestrix: reset needs --factory (kestrix reset --factory): the factory reset is the reset "
     "kestrix offers"},
    {"FlashDeleteWithoutATerminalToAsk",
     {"flash-delete", "--simulate", "144"},
     2,
     std::string("kestrix: deleting the flash memory of ") + kVellix +
         " asks \"Delete the flash memory of " + kVellix +
         "?\" and there is no terminal to answer; --yes answers Yes"},
    {"FlashDeleteJson",
     {"flash-delete", "--yes", "--json", "--simulate", "144"},
     0,
     "{\n  \"flashDeleted\": true\n}",
     true},
};

INSTANTIATE_TEST_SUITE_P(Commands, MaintenanceTool, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) {
                             return std::string(param.param.name);
                         });

// A Vellix display in this process on COM3, so that its tables can be looked at.
class VellixDisplay : public ToolTest {
protected:
    VellixDisplay()
        : display_(kxsim::DisplayConfig::forModel(144)), port_(display_, {3, comMap()}) {}

    std::vector<std::string> tableNames() const {
        std::vector<std::string> names;
        for (const kxsim::VellixBrailleTable& table : display_.state().vellixTables) {
            names.push_back(table.name);
        }
        return names;
    }

    kxsim::SimulatedDisplay display_;
    kxsim::PtyFrontEnd port_;
};

TEST_F(VellixDisplay, InstalledTableArrivesWithItsDotPatterns) {
    const std::string file = path("german.asc");
    std::ofstream(file) << kAscTable;
    const ToolProcess::Result run = kestrix({"tables", "install", file, "--com", "3"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<kxsim::VellixBrailleTable> tables = display_.state().vellixTables;
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0].name, "german  ");
    // Codes 0 to 4: dots 1; 1 2; 1 4; 1 4 5; 1 5. The rest of the file's codes are empty.
    EXPECT_EQ(std::vector<std::uint8_t>(tables[0].patterns.begin(), tables[0].patterns.begin() + 6),
              (std::vector<std::uint8_t>{0x01, 0x03, 0x09, 0x19, 0x11, 0x00}));
}

TEST_F(VellixDisplay, FlashDeletionAsksFirst) {
    struct Answer {
        const char* typed;
        int exitCode;
        bool deleted;
    };
    const Answer answers[] = {
        {"n\n", 1, false},
        {"\n", 1, false},
        {"maybe\ny\n", 0, true},
    };
    for (const Answer& a : answers) {
        SCOPED_TRACE(a.typed);
        display_.updateState([](kxsim::DisplayState& s) { s.vellixTables = {{"kept    ", {}}}; });
        ToolProcess::Options o = options({"flash-delete", "--com", "3"});
        o.inputIsTerminal = true;
        ToolProcess tool(KESTRIX_BINARY, o);
        ASSERT_TRUE(tool.waitForError("[y/N] ", 20000));
        tool.type(a.typed);
        const ToolProcess::Result run = tool.finish();
        EXPECT_EQ(run.exitCode, a.exitCode) << run.err;
        EXPECT_EQ(tableNames().empty(), a.deleted) << "the flash memory holds the tables";
        if (!a.deleted) {
            EXPECT_NE(run.err.find("kestrix: deleting the flash memory of the display with "
                                   "device-type code 144 on COM3 not done: the answer was No"),
                      std::string::npos)
                << run.err;
            EXPECT_EQ(run.out, "");
        } else {
            EXPECT_NE(run.err.find("please answer y or n"), std::string::npos) << run.err;
            EXPECT_EQ(run.out,
                      "Flash memory of the display with device-type code 144 on COM3 "
                      "deleted\n");
        }
    }
}

TEST_F(VellixDisplay, FactoryResetWithYesAsksNothing) {
    ToolProcess::Options o = options({"reset", "--factory", "--yes", "--com", "3"});
    o.inputIsTerminal = true;
    const ToolProcess::Result run = runToolProcess(KESTRIX_BINARY, o);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "") << "no question";
    EXPECT_EQ(run.out, "Factory reset sent to the display with device-type code 144 on COM3\n");
}

// The PIN of these tests: it must not appear in anything the tool writes, but for pin get.
constexpr const char* kPin = "7301s3cr3t";

bool shows(const ToolProcess::Result& run, const std::string& text) {
    return run.out.find(text) != std::string::npos || run.err.find(text) != std::string::npos;
}

TEST_F(VellixDisplay, PinIsNeverTakenFromTheCommandLineNorRepeated) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"pin", "set", kPin, "--com", "3"},
          std::vector<std::string>{"pin", "set", std::string("--pin=") + kPin, "--com", "3"},
          std::vector<std::string>{"pin", "set", "--json", "--com", "3", kPin}}) {
        SCOPED_TRACE(arguments[2]);
        const ToolProcess::Result run = kestrix(arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_FALSE(shows(run, kPin)) << run.out << run.err;
        EXPECT_TRUE(shows(run, "the new PIN is never taken from the command line")) << run.err;
    }
}

TEST_F(VellixDisplay, PinFromStandardInputStaysOutOfEveryLine) {
    struct Input {
        std::string text;
        std::vector<std::string> extra;
        int exitCode;
        const char* line;  // on standard error, or in the JSON error
    };
    const Input inputs[] = {
        {std::string(kPin) + "\n", {}, 1, "(pin set) is not supported by"},
        {std::string(kPin) + "\r\n", {"--json"}, 1, "\"cause\": \"notSupported\""},
        {std::string(kPin) + "\n", {"--verbose"}, 1, "(pin set) is not supported by"},
        {"", {}, 2, "kestrix: pin set: no PIN on standard input; nothing was changed"},
        {std::string(41, '7') + "\n", {}, 2, "is longer than 40 characters"},
        {"12\xC3\xA4"
         "34\n",
         {},
         2,
         "a character that is not printable ASCII"},
    };
    for (const Input& input : inputs) {
        SCOPED_TRACE(input.line);
        std::vector<std::string> arguments = {"pin", "set", "--com", "3"};
        arguments.insert(arguments.end(), input.extra.begin(), input.extra.end());
        ToolProcess::Options o = options(arguments);
        o.inputText = input.text;
        const ToolProcess::Result run = runToolProcess(KESTRIX_BINARY, o);
        EXPECT_EQ(run.exitCode, input.exitCode) << run.err;
        EXPECT_TRUE(shows(run, input.line)) << run.out << run.err;
        EXPECT_FALSE(shows(run, kPin)) << run.out << run.err;
        EXPECT_FALSE(shows(run,
                           "12\xC3\xA4"
                           "34"));
    }
}

TEST_F(VellixDisplay, PinTypedOnATerminalIsAskedTwiceWithoutEcho) {
    struct Typed {
        std::string again;
        const char* line;
    };
    const Typed cases[] = {
        {kPin, "(pin set) is not supported by"},
        {"something else", "kestrix: pin set: the two PINs typed differ; nothing was changed"},
    };
    for (const Typed& c : cases) {
        SCOPED_TRACE(c.line);
        ToolProcess::Options o = options({"pin", "set", "--com", "3"});
        o.inputIsTerminal = true;
        ToolProcess tool(KESTRIX_BINARY, o);
        ASSERT_TRUE(
            tool.waitForError("New Bluetooth PIN for the display with device-type code "
                              "144 on COM3: ",
                              20000));
        tool.type(std::string(kPin) + "\n");
        ASSERT_TRUE(tool.waitForError("The same PIN again: ", 20000));
        tool.type(c.again + "\n");
        const std::string echoed = tool.inputTerminalShows(1000);
        const ToolProcess::Result run = tool.finish();
        EXPECT_TRUE(shows(run, c.line)) << run.err;
        EXPECT_FALSE(shows(run, kPin)) << run.out << run.err;
        EXPECT_EQ(echoed.find(kPin), std::string::npos) << "typed without echo: " << echoed;
        EXPECT_EQ(run.exitCode, c.again == kPin ? 1 : 2);
    }
}

}  // namespace
}  // namespace kxtest
