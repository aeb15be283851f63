// kestrix tables, clock, battery, pin, reset --factory and flash-delete as their users run them:
// each command's result, its JSON, the line of an operation the display's maintenance family
// does not have, and arguments refused before a display is looked for; the questions before a
// factory reset or a flash deletion; and a Bluetooth PIN that never shows where it must not.
// The Vellix and Vivanta displays run in this process where their state tells the outcome.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "sim/SimulatedDisplay.h"
#include "sim/frontends/PtyFrontEnd.h"
#include "tests/cli/ToolFixture.h"

namespace kxtest {
namespace {

// A display without a model name is called by its device-type code. COM1 is where the displays of
// --simulate appear in these messages; the displays run inside this process use COM3.
constexpr const char* kVellix = "the display with device-type code 144 on COM1";
constexpr const char* kVivanta = "the Vivanta on COM1";

// A small ASC table: a title line, then the dot strings of codes 0, 1, 2, ...
constexpr const char* kAscTable = "German computer braille\n1\n12\n14\n145\n15\n";
// The same with the marker of a table that is searched backwards.
constexpr const char* kBackwardsTable = "German computer braille\n{SearchBackwards}\n1\n12\n";

struct Case {
    const char* name;
    // FILE stands for the table file of the fixture, BACKWARDS for one searched backwards
    std::vector<std::string> arguments;
    // In these cases 0 means done, 1 that the display or a missing file prevented it, and 2 that
    // the command could not be carried out as it was given.
    int exitCode;
    // The whole of standard error, or of standard output when `onOutput`.
    std::string text;
    // Errors asked for with --json are written to standard output too, so those cases set this
    // although their exit code is not 0.
    bool onOutput = false;
};

// GoogleTest uses this to print the parameter of a test; without it the struct would appear as raw
// bytes. It has to stand in the namespace of Case to be found.
std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }

class MaintenanceTool : public ToolTest, public ::testing::WithParamInterface<Case> {
protected:
    // The file's name matters as well as its content, since the tool calls the table "german"
    // after it. The temporary stream closes at the end of the statement, so the file is complete
    // before the tool is started.
    std::string tableFile() const {
        const std::string file = path("german.asc");
        std::ofstream(file) << kAscTable;
        return file;
    }
    // Works on a copy because the parameters are constant and shared. The placeholders exist
    // because the cases are built before any fixture can give a path. An argument has to equal the
    // placeholder as a whole to be replaced.
    std::vector<std::string> withFile(std::vector<std::string> arguments) const {
        for (std::string& a : arguments) {
            if (a == "FILE") {
                a = tableFile();
            } else if (a == "BACKWARDS") {
                // Has the same file name as the plain table, so the messages speak of "german" in
                // both cases.
                a = path("german.asc");
                std::ofstream(a) << kBackwardsTable;
            }
        }
        return arguments;
    }
};

TEST_P(MaintenanceTool, EndsWithItsLineAndExitCode) {
    const Case& c = GetParam();
    const ToolProcess::Result run = kestrix(withFile(c.arguments));
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    // Compares the whole stream with one line end added, so an extra line or a missing one fails.
    // Both streams are printed on failure, because the reason may be on the other one.
    EXPECT_EQ(c.onOutput ? run.out : run.err, c.text + "\n") << run.out << run.err;
    if (!c.onOutput) {
        EXPECT_EQ(run.out, "") << "a failure prints no result";
    }
}

// The defaults describe the Vellix, which most callers want. The JSON cases cut the result with
// substr(9), which drops the nine characters of "kestrix: ", as the JSON message has no such
// prefix.
std::string notSupported(const std::string& doing, const std::string& command,
                         const std::string& who = kVellix, const std::string& family = "Vellix") {
    return "kestrix: " + doing + " (" + command + ") is not supported by " + who +
           " (its maintenance: " + family + ")";
}

// Slots 1 to 9 of `tables list`, "(free)" where `names` has no name.
std::string slotLines(const std::string& who, std::vector<std::string> names) {
    // Filling up to nine entries gives the slots that are not named an empty string, which prints
    // as "(free)". {"german", "", "us"} thus gives german in slot 1, us in slot 3, and slot 2 and
    // slots 4 to 9 free. Slots count from 1, the vector from 0.
    names.resize(9);
    std::string text = "Braille tables of " + who + ":";
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += "\n  " + std::to_string(i + 1) + "  " + (names[i].empty() ? "(free)" : names[i]);
    }
    return text;
}

// Each name becomes part of a test name, so it must be unique and made of letters and digits. In a
// simulation setting, "+" separates the slots of table-names and nothing between two signs is a
// free slot: "us++french" leaves slot 2 open, where german then goes. In
// "model=84,battery=42,charging=yes" the 42 comes back as the third battery figure and the
// charging as a 1 in the fourth, which is 0 without it. Where the Vellix takes a table, "slot" is
// null and "activated" false, because it chooses among its tables itself.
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
    {"TablesListOnAVivanta",
     {"tables", "list", "--simulate", "model=84,table-names=german++us,active-table=3"},
     0,
     slotLines(kVivanta, {"german", "", "us"}) + "\nUsed tables, as the display counts them: 2, 3",
     true},
    {"TablesListOnABrailleSystem428",
     {"tables", "list", "--simulate", "model=5,version=3,table-names=+french"},
     0,
     slotLines("the Corvelle on COM1", {"", "french"}) +
         "\nUsed tables, as the display counts them: 1, 0",
     true},
    {"TablesListOnABrailleSystem2000NotSupported",
     {"tables", "list", "--simulate", "model=5,version=0"},
     1,
     notSupported("reading the braille table names", "tables list", "the Corvelle on COM1",
                  "BrailleSystem 2000")},
    {"TablesInstallIntoAFreeSlot",
     {"tables", "install", "FILE", "--simulate", "model=84,table-names=us++french"},
     0,
     std::string("Braille table german installed in slot 2 of ") + kVivanta + " and activated",
     true},
    {"TablesInstallIntoAFreeSlotJson",
     {"tables", "install", "FILE", "--json", "--simulate", "model=84"},
     0,
     "{\n  \"activated\": true,\n  \"sent\": true,\n  \"slot\": 1,\n  \"table\": \"german\"\n}",
     true},
    {"TablesInstallOfATableTheDisplayHas",
     {"tables", "install", "FILE", "--simulate", "model=84,table-names=us+german"},
     0,
     std::string("Braille table german was in slot 2 of ") + kVivanta + " already: activated it",
     true},
    {"TablesInstallWithNineFullSlots",
     {"tables", "install", "FILE", "--simulate", "model=84,table-names=a+b+c+d+e+f+g+h+i"},
     1,
     std::string("kestrix: tables install: all nine braille table slots of ") + kVivanta +
         " hold tables, so german was not sent"},
    {"TablesInstallWithNineFullSlotsJson",
     {"tables", "install", "FILE", "--json", "--simulate",
      "model=84,table-names=a+b+c+d+e+f+g+h+i"},
     1,
     std::string("{\n  \"error\": {\n    \"cause\": \"noFreeSlot\",\n    \"message\": "
                 "\"tables install: all nine braille table slots of ") +
         kVivanta + " hold tables, so german was not sent\"\n  }\n}",
     true},
    {"TablesInstallSearchedBackwardsOnABrailleSystem2000",
     {"tables", "install", "BACKWARDS", "--simulate", "model=5,version=0"},
     1,
     "kestrix: tables install: german is to be searched backwards, which the Corvelle on COM1 "
     "does not support"},
    {"TablesActivateAnEmptySlot",
     {"tables", "activate", "2", "--simulate", "model=84,table-names=us"},
     2,
     std::string("kestrix: tables activate: slot 2 of ") + kVivanta +
         " holds no table (tables list shows the slots)"},
    {"TablesActivateOnAVivanta",
     {"tables", "activate", "1", "--simulate", "model=84,table-names=us"},
     0,
     std::string("Activated the braille table us in slot 1 of ") + kVivanta,
     true},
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
    {"ClockGetOnAQdxNotSupported",
     {"clock", "get", "--simulate", "model=51"},
     1,
     notSupported("reading the clock", "clock get", "the Zelo 16 on COM1", "Qdx")},
    {"ClockSetOnAQdxNotSupported",
     {"clock", "set", "2026-12-19 08:30:00", "--simulate", "model=51"},
     1,
     notSupported("setting the clock", "clock set", "the Zelo 16 on COM1", "Qdx")},
    {"BatteryOnAVivanta",
     {"battery", "--simulate", "model=84,battery=42,charging=yes"},
     0,
     std::string("Battery of ") + kVivanta +
         ": 3950, 2600, 42, 1, 95 (the display's five figures; their meanings are the model's)",
     true},
    {"BatteryOnAVivantaJson",
     {"battery", "--json", "--simulate", "model=84,battery=42"},
     0,
     "{\n  \"battery\": [\n    3950,\n    2600,\n    42,\n    0,\n    95\n  ]\n}",
     true},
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
    {"FactoryResetOnAVivantaNotSupported",
     {"reset", "--factory", "--yes", "--simulate", "model=84"},
     1,
     notSupported("the factory reset", "reset --factory", kVivanta, "DiRevAz 1.03")},
    {"FlashDeleteOnAVivantaNotSupported",
     {"flash-delete", "--yes", "--simulate", "model=84"},
     1,
     notSupported("deleting the flash memory", "flash-delete", kVivanta, "DiRevAz 1.03")},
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

// The lambda names each test after its case instead of by a running number, so a failing command
// can be picked out and run alone with a filter.
INSTANTIATE_TEST_SUITE_P(Commands, MaintenanceTool, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) {
                             return std::string(param.param.name);
                         });

// A Vellix display in this process on COM3, so that its tables can be looked at.
class VellixDisplay : public ToolTest {
protected:
    // comMap() belongs to the base class, which is built before these members and so can be used
    // here. The 3 is the COM number that the tests pass with --com.
    VellixDisplay()
        : display_(kxsim::DisplayConfig::forModel(144)), port_(display_, {3, comMap()}) {}

    // Gives the names as the display holds them, filled up with blanks, in the order of its list.
    std::vector<std::string> tableNames() const {
        std::vector<std::string> names;
        for (const kxsim::VellixBrailleTable& table : display_.state().vellixTables) {
            names.push_back(table.name);
        }
        return names;
    }

    // Must be declared before port_: members are built in this order and destroyed in reverse, so
    // the display exists for as long as the port made from it.
    kxsim::SimulatedDisplay display_;
    kxsim::PtyFrontEnd port_;
};

TEST_F(VellixDisplay, InstalledTableArrivesWithItsDotPatterns) {
    const std::string file = path("german.asc");
    std::ofstream(file) << kAscTable;
    const ToolProcess::Result run = kestrix({"tables", "install", file, "--com", "3"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Takes a copy, so the checks below all look at the same moment.
    const std::vector<kxsim::VellixBrailleTable> tables = display_.state().vellixTables;
    ASSERT_EQ(tables.size(), 1u);
    // The name is kept at eight characters: six letters and two blanks.
    EXPECT_EQ(tables[0].name, "german  ");
    // Codes 0 to 4: dots 1; 1 2; 1 4; 1 4 5; 1 5. The rest of the file's codes are empty.
    EXPECT_EQ(std::vector<std::uint8_t>(tables[0].patterns.begin(), tables[0].patterns.begin() + 6),
              (std::vector<std::uint8_t>{0x01, 0x03, 0x09, 0x19, 0x11, 0x00}));
}

// The table put on the display beforehand is the evidence: it is gone if the flash memory was
// deleted and still there if it was not.
TEST_F(VellixDisplay, FlashDeletionAsksFirst) {
    struct Answer {
        const char* typed;
        int exitCode;
        bool deleted;
    };
    // An empty line counts as No, as the capital N in the prompt says. "maybe" is neither answer,
    // so the question comes again and the second typed line decides.
    const Answer answers[] = {
        {"n\n", 1, false},
        {"\n", 1, false},
        {"maybe\ny\n", 0, true},
    };
    for (const Answer& a : answers) {
        SCOPED_TRACE(a.typed);
        // Set anew for each answer, so that a round neither depends on what the last one left nor
        // finds the memory empty from the start.
        display_.updateState([](kxsim::DisplayState& s) { s.vellixTables = {{"kept    ", {}}}; });
        ToolProcess::Options o = options({"flash-delete", "--com", "3"});
        // Without a terminal the command refuses to go on and asks nothing, so the question can be
        // tested only with one.
        o.inputIsTerminal = true;
        ToolProcess tool(KESTRIX_BINARY, o);
        // Waits for the prompt before typing, so the answer is given to a question that has really
        // been asked. Fatal, because there is nothing to answer otherwise.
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
    // A terminal is there, so the tool could have asked; the empty standard error then shows that
    // --yes kept the question away.
    o.inputIsTerminal = true;
    const ToolProcess::Result run = runToolProcess(KESTRIX_BINARY, o);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "") << "no question";
    EXPECT_EQ(run.out, "Factory reset sent to the display with device-type code 144 on COM3\n");
}

// The PIN of these tests: it must not appear in anything the tool writes, but for pin get.
constexpr const char* kPin = "7301s3cr3t";

// Looks in both streams, because a PIN on either of them would be shown to the user or land in a
// log.
bool shows(const ToolProcess::Result& run, const std::string& text) {
    return run.out.find(text) != std::string::npos || run.err.find(text) != std::string::npos;
}

TEST_F(VellixDisplay, PinIsNeverTakenFromTheCommandLineNorRepeated) {
    // Three ways to pass a PIN: as an argument, as the value of an option, and as an argument
    // after the options. Each has to end in the same refusal, without the PIN in it.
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
    // Exit code 1 means the PIN was read and accepted and then the Vellix turned out not to
    // support the operation; 2 means the input was refused before that. The row with "\r\n"
    // therefore also shows that both characters of the line end are removed: a carriage return
    // left on the PIN is not printable ASCII and would have led to 2.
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
        // Checked in every row, including --verbose, where more is written than usual, and the
        // failing ones, where a message might quote its input.
        EXPECT_FALSE(shows(run, kPin)) << run.out << run.err;
        // A refused PIN must stay hidden as well. The literal is split because a hexadecimal
        // escape takes in all hex digits that follow, so "34" directly after \xA4 would become
        // part of it.
        EXPECT_FALSE(shows(run,
                           "12\xC3\xA4"
                           "34"));
    }
}

// The display is named in the first prompt, so it has been found before a PIN is asked for.
TEST_F(VellixDisplay, PinTypedOnATerminalIsAskedTwiceWithoutEcho) {
    struct Typed {
        std::string again;
        const char* line;
    };
    // With the same PIN twice the command goes on to the display and fails there; with two
    // different ones it stops before changing anything.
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
        // The second prompt is awaited too, so the two lines are typed as separate answers.
        ASSERT_TRUE(tool.waitForError("The same PIN again: ", 20000));
        tool.type(c.again + "\n");
        // Echo is the work of the terminal and not of the program, so a visible PIN would not be
        // in the tool's own output. What the terminal shows is therefore fetched separately,
        // before the run is finished.
        const std::string echoed = tool.inputTerminalShows(1000);
        const ToolProcess::Result run = tool.finish();
        EXPECT_TRUE(shows(run, c.line)) << run.err;
        EXPECT_FALSE(shows(run, kPin)) << run.out << run.err;
        EXPECT_EQ(echoed.find(kPin), std::string::npos) << "typed without echo: " << echoed;
        // 1 comes from the Vellix, which has no such operation, and 2 from the comparison of the
        // two PINs. `again` is a std::string, so this compares the text.
        EXPECT_EQ(run.exitCode, c.again == kPin ? 1 : 2);
    }
}

// A Vivanta in this process on COM3: what the commands leave on it is looked at, and what one
// command set is read by the next.
class VivantaDisplay : public ToolTest {
protected:
    VivantaDisplay()
        : display_(kxsim::DisplayConfig::forModel(84)), port_(display_, {3, comMap()}) {}

    // Returns a copy, which stays as it was when the display changes later.
    kxsim::MaintenanceState maintenance() const { return display_.state().maintenance; }
    // Puts names[i] into slot i+1 with empty dot patterns, so that a table sent later can be told
    // from one put here. Slots beyond the names are left alone, and at() throws if there are more
    // names than slots. Slot 1 is made the active one, so a move to slot 2 can be seen.
    void holdTables(const std::vector<std::string>& names) {
        display_.updateState([&](kxsim::DisplayState& s) {
            for (std::size_t i = 0; i < names.size(); ++i) {
                s.maintenance.tables.at(i) = kxsim::BrailleTableSlot{names[i], {}, false};
            }
            s.maintenance.activeTable = 1;
        });
    }
    std::string tableFile() const {
        std::string file = path("german.asc");
        std::ofstream(file) << kAscTable;
        return file;
    }

    // Declared before port_ for the same reason as in VellixDisplay: the port is built from it and
    // has to be destroyed first.
    kxsim::SimulatedDisplay display_;
    kxsim::PtyFrontEnd port_;
};

TEST_F(VivantaDisplay, TableGoesToTheFirstFreeSlotAndIsActivated) {
    // The entry with an empty name is present in the state, yet the tool takes it as free. It lies
    // between two used slots, so a table that was simply added at the end would be noticed.
    holdTables({"us", "", "french"});
    const ToolProcess::Result run = kestrix({"tables", "install", tableFile(), "--com", "3"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const kxsim::MaintenanceState m = maintenance();
    ASSERT_TRUE(m.tables[1].has_value());
    EXPECT_EQ(m.tables[1]->name, "german");
    EXPECT_EQ(
        std::vector<std::uint8_t>(m.tables[1]->patterns.begin(), m.tables[1]->patterns.begin() + 6),
        (std::vector<std::uint8_t>{0x01, 0x03, 0x09, 0x19, 0x11, 0x00}));
    // activeTable counts from 1 and the array from 0, so 2 is the table in tables[1]. The two
    // checks after it show that the neighbouring slots were not overwritten.
    EXPECT_EQ(m.activeTable, 2);
    EXPECT_EQ(m.tables[0]->name, "us");
    EXPECT_EQ(m.tables[2]->name, "french");
}

TEST_F(VivantaDisplay, TableOfANameTheDisplayHasIsOnlyActivated) {
    holdTables({"us", "german"});
    const ToolProcess::Result run = kestrix({"tables", "install", tableFile(), "--com", "3"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const kxsim::MaintenanceState m = maintenance();
    EXPECT_EQ(m.activeTable, 2);
    // holdTables left the patterns empty and the file has dots in its first codes, so a table sent
    // again would show here.
    EXPECT_EQ(m.tables[1]->patterns, (std::array<std::uint8_t, 256>{})) << "not sent again";
    // Still two tables, so no second copy of german went into a free slot.
    EXPECT_EQ(m.usedSlots(), 2u);
}

TEST_F(VivantaDisplay, NineFullSlotsGetNothing) {
    holdTables({"a", "b", "c", "d", "e", "f", "g", "h", "i"});
    const ToolProcess::Result run = kestrix({"tables", "install", tableFile(), "--com", "3"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const kxsim::MaintenanceState m = maintenance();
    EXPECT_EQ(m.activeTable, 1) << "nothing activated";
    for (const std::optional<kxsim::BrailleTableSlot>& slot : m.tables) {
        ASSERT_TRUE(slot.has_value());
        // The names put there have one letter each, so "german" with its six would be noticed in
        // whichever slot it had replaced.
        EXPECT_EQ(slot->name.size(), 1u) << slot->name;
        EXPECT_EQ(slot->patterns, (std::array<std::uint8_t, 256>{})) << slot->name;
    }
}

TEST_F(VivantaDisplay, ClockSetIsWhatClockGetReads) {
    // Setting and reading are two separate runs of the tool; the time is carried from one to the
    // other by the display in this process alone.
    const ToolProcess::Result set = kestrix({"clock", "set", "2026-12-19 08:30:00", "--com", "3"});
    ASSERT_EQ(set.exitCode, 0) << set.err;
    EXPECT_EQ(set.out, "Clock of the Vivanta on COM3 set to 2026-12-19 08:30:00\n");
    const ToolProcess::Result get = kestrix({"clock", "get", "--com", "3"});
    ASSERT_EQ(get.exitCode, 0) << get.err;
    // The display's clock runs on from the time it was set to; the minutes are not compared.
    EXPECT_EQ(get.out.rfind("Clock of the Vivanta on COM3: 2026-12-19 08:", 0), 0u) << get.out;
}

TEST_F(VivantaDisplay, PinSetIsWhatPinGetReadsAndNoLineOfSetShowsIt) {
    // Verbose output and JSON are the forms with the most chances to repeat the input, so they are
    // tried beside the plain one.
    const std::vector<std::string> extras[] = {{}, {"-v"}, {"--verbose", "--json"}};
    for (const std::vector<std::string>& extra : extras) {
        SCOPED_TRACE(extra.empty() ? "plain" : extra.back());
        // Put back before each round; otherwise the PIN left by the round before would satisfy the
        // check even if this one set nothing.
        display_.updateState([](kxsim::DisplayState& s) { s.maintenance.setPin("0000"); });
        std::vector<std::string> arguments = {"pin", "set", "--com", "3"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        ToolProcess::Options o = options(arguments);
        o.inputText = std::string(kPin) + "\n";
        const ToolProcess::Result set = runToolProcess(KESTRIX_BINARY, o);
        EXPECT_EQ(set.exitCode, 0) << set.err;
        EXPECT_FALSE(shows(set, kPin)) << set.out << set.err;
        // Looks at the display itself, so that set is checked without relying on get. The line end
        // of the input must not have become part of the PIN.
        EXPECT_EQ(maintenance().bluetoothPin, kPin);
        const ToolProcess::Result get = kestrix({"pin", "get", "--com", "3"});
        EXPECT_EQ(get.exitCode, 0) << get.err;
        // The one command here that is meant to show the PIN, and its output has to be exactly
        // this line.
        EXPECT_EQ(get.out, std::string("Bluetooth PIN of the Vivanta on COM3: ") + kPin + "\n");
    }
}

}  // namespace
}  // namespace kxtest
