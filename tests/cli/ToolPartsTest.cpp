// The tool's parts on their own: reading a COM port argument, escaping device text, family
// words, the console's status line, the settings check.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "cli/ComPortArgument.h"
#include "cli/Console.h"
#include "cli/PrintableText.h"
#include "cli/SettingsCheck.h"
#include "cli/StrategyWords.h"
#include "cli/ToolFailure.h"
#include "tests/cli/ConsoleFixture.h"
#include "tests/support/ScopedEnvironmentVariable.h"

namespace kestrix {
namespace {

// Calls the tool's helpers directly in the test process and compares what they return or write.
// The parsing and wording tests walk through tables of input and expected result. The console
// tests write through a Console into pipes and then drain them, so the expected strings hold the
// exact bytes, erasing sequences included. A Console that shows a status line must be gone before
// the drain, because its end writes the last erasing sequence. The settings test captures warnings
// the same way and replaces environment variables for the length of a scope.
TEST(ComPortArgumentTest, NumbersWindowsNamesAndPaths) {
    struct Case {
        const char* text;
        int number;           // 0: a path or refused
        const char* path;     // "" unless a path
        const char* problem;  // "" when accepted
    };
    // The row of twenty nines is too large even for an unsigned 64-bit integer, yet it must get
    // the range message like 10000, not wrap round to some accepted port or be called no number.
    const Case cases[] = {
        {"7", 7, "", ""},
        {"COM7", 7, "", ""},
        {"com12", 12, "", ""},
        {"9999", 9999, "", ""},
        {"0007", 7, "", ""},
        {"/dev/ttyUSB0", 0, "/dev/ttyUSB0", ""},
        {"0", 0, "", "is not a COM port number; they go from 1 to 9999"},
        {"10000", 0, "", "is not a COM port number; they go from 1 to 9999"},
        {"99999999999999999999", 0, "", "is not a COM port number; they go from 1 to 9999"},
        {"COM", 0, "", "is not a COM port; give"},
        {"-1", 0, "", "is not a COM port; give"},
        {"abc", 0, "", "is not a COM port; give"},
        {"7x", 0, "", "is not a COM port; give"},
        {"", 0, "", "is not a COM port; give"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string problem;
        const auto argument = parseComPortArgument(c.text, problem);
        if (*c.problem == '\0') {
            ASSERT_TRUE(argument.has_value()) << problem;
            EXPECT_EQ(argument->number, c.number);
            // Exactly one of the two fields is filled: a number leaves the path empty, and a path
            // leaves the number 0.
            EXPECT_EQ(argument->ttyPath, c.path);
        } else {
            EXPECT_FALSE(argument.has_value());
            // Searching backwards from position 0 can match only at the start, so the table needs
            // just the beginning of each message.
            EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << problem;
        }
    }
    // The second argument is the upper limit: 6 is above 5, 0 is not positive, and a sign is
    // refused even before a number in range.
    EXPECT_EQ(parsePositiveNumber("3", 5), 3);
    EXPECT_EQ(parsePositiveNumber("6", 5), std::nullopt);
    EXPECT_EQ(parsePositiveNumber("0", 5), std::nullopt);
    EXPECT_EQ(parsePositiveNumber("+1", 5), std::nullopt);
}

TEST(PrintableTextTest, ControlCharactersCannotReachTheTerminal) {
    EXPECT_EQ(deviceText(L"1084A1-24001"), "1084A1-24001");
    // The length 3 is given because a plain wide string would end at the embedded zero and lose
    // the B.
    EXPECT_EQ(deviceText(std::wstring(L"A\0B", 3)), "A\\x00B");
    // The backslash is doubled so that device text which spells out an escape cannot be mistaken
    // for an escaped control character.
    EXPECT_EQ(deviceText(L"\x1b[2J\x7f\x85\\"), "\\x1B[2J\\x7F\\x85\\\\");
    EXPECT_EQ(deviceText(L"\u00e9"), "\xc3\xa9") << "printable non-ASCII text stays";
    EXPECT_EQ(oneLine(L"\n\nPort is blocked by other transfer transaction.\n\n"),
              "Port is blocked by other transfer transaction.");
    // Unlike deviceText, oneLine keeps backslashes single, so the port name in the message reads
    // as the library wrote it.
    EXPECT_EQ(oneLine(L"WinSerialPort::readByte -- Error while reading from port \"\\\\.\\COM3\"."),
              "WinSerialPort::readByte -- Error while reading from port \"\\\\.\\COM3\".")
        << "the library's words and blanks stay";
    EXPECT_EQ(oneLine(L"a\x01z"), "a\\x01z");
}

TEST(StrategyWordsTest, FamiliesInWords) {
    struct Case {
        const wchar_t* family;
        const char* words;
    };
    // A family without a version gives its name alone, two spellings share the words "not
    // available", and an unknown family comes back unchanged.
    const Case cases[] = {
        {L"BrailleSystemVersion20010FileTransferStrategy", "BrailleSystem 20010"},
        {L"BrailleSystemVersion2000MaintenanceStrategy", "BrailleSystem 2000"},
        {L"BrailleSystemVersion428MaintenanceStrategy", "BrailleSystem 428"},
        {L"DiRevAzVersion102FileTransferStrategy", "DiRevAz 1.02"},
        {L"DiRevAzIsBluetoothVersionRequestStrategy", "DiRevAz"},
        {L"EpromVersion11FirmwareUploadStrategy", "EPROM loader"},
        {L"InfoModeSerialNumberRequestStrategy", "INFO mode"},
        {L"NoMonitorModeStrategy", "not available"},
        {L"NoMonitorodeStrategy", "not available"},
        {L"NovelStrategy", "NovelStrategy"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(familyWords(c.family), c.words);
    }
    EXPECT_EQ(interfaceKey(ZoDor::StrategyInterface::ServiceInfo), "serviceInformation");
    EXPECT_EQ(interfaceKey(ZoDor::StrategyInterface::BluetoothVersion), "bluetoothVariant");
}

TEST_F(ConsoleTest, StatusLineGivesWayToWholeLines) {
    {
        Console console(out_[1], err_[1], true);
        // Without this the note below would not appear, as the next test shows.
        console.setVerbose(true);
        console.status("Searching 2 ports...");
        console.note("COM1: no display answered");
        console.status("Searching 2 ports... 1 display answered");
        console.out("result\n");
    }  // the status line goes with the console
    EXPECT_EQ(drain(out_[1], out_[0]), "result\n");
    // Erasing means return, as many blanks as the old text had characters, and return again: 20
    // for the first status, 39 for the longer one. After the note the first status is drawn again,
    // because it still holds.
    EXPECT_EQ(drain(err_[1], err_[0]),
              "Searching 2 ports..."
              "\r                    \r"
              "kestrix: COM1: no display answered\n"
              "Searching 2 ports..."
              "\r                    \r"
              "Searching 2 ports... 1 display answered"
              "\r                                       \r");
}

TEST_F(ConsoleTest, WithoutATerminalOnlyLinesAndNotesOnlyWhenVerbose) {
    {
        Console console(out_[1], err_[1], false);
        console.status("Searching 2 ports...");
        console.note("not shown");
        console.warning("a warning");
        console.error("a problem");
    }
    EXPECT_EQ(drain(err_[1], err_[0]), "kestrix: warning: a warning\nkestrix: a problem\n");
}

TEST_F(ConsoleTest, FailedOutputIsAToolFailureEveryTime) {
    // As in the tool (StopSignal), a write to a closed pipe fails instead of ending the process.
    struct IgnoredSigpipe {
        // With the default action the failed write would end the whole test process; ignored, the
        // signal leaves an error that the console can report. The destructor puts the old action
        // back for later tests.
        IgnoredSigpipe() : previous(::signal(SIGPIPE, SIG_IGN)) {}
        ~IgnoredSigpipe() { ::signal(SIGPIPE, previous); }
        void (*previous)(int);
    } ignored;
    ::close(out_[0]);
    // The system may give the closed number to another file, so the fixture must not go on holding
    // it as an open pipe end.
    out_[0] = -1;
    Console console(out_[1], err_[1], false);
    // The second round shows that the failure is reported again and not only on the first write.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            console.out("lost\n");
            ADD_FAILURE() << "no failure";
        } catch (const ToolFailure& failure) {
            EXPECT_EQ(failure.cause(), Cause::OutputFailed);
            EXPECT_STREQ(failure.what(), "cannot write the output: Broken pipe");
        }
    }
}

class SettingsCheckTest : public ConsoleTest {};

TEST_F(SettingsCheckTest, WarnsAboutTheComMapAndStopsForAVendorId) {
    const std::string map = ::testing::TempDir() + "kx-parts-map-" + std::to_string(::getpid());
    std::ofstream(map) << "1 /dev/null\n1 /dev/zero\n";
    const kxtest::ScopedEnvironmentVariable config("KESTRIX_CONFIG", map + ".none");
    const kxtest::ScopedEnvironmentVariable comMap("KESTRIX_COM_MAP", map);
    {
        // Four hexadecimal digits are accepted: an exception here would fail the test, while the
        // extra x in the second block must cause one.
        const kxtest::ScopedEnvironmentVariable vendor("KESTRIX_VENDOR_ID", "F4E5");
        Console console(out_[1], err_[1], false);
        checkSettings(console);
    }
    {
        const kxtest::ScopedEnvironmentVariable vendor("KESTRIX_VENDOR_ID", "f4e5x");
        Console console(out_[1], err_[1], false);
        try {
            checkSettings(console);
            ADD_FAILURE() << "no failure";
        } catch (const ToolFailure& failure) {
            EXPECT_EQ(failure.cause(), Cause::Settings);
            EXPECT_EQ(exitCodeOf(failure.cause()), kExitProblem);
        }
    }
    // Both consoles wrote to the same pipe, so the text is searched for the warning instead of
    // being compared as a whole.
    const std::string err = drain(err_[1], err_[0]);
    EXPECT_NE(err.find("kestrix: warning: COM map " + map +
                       " line 2 has COM1 again (first on line 1); the line is not used\n"),
              std::string::npos)
        << err;
    std::remove(map.c_str());
}

}  // namespace
}  // namespace kestrix
