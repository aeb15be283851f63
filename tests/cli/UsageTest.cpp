// Each usage and settings problem as the user sees it: one line that names it, on standard
// error, and the documented exit code.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/cli/ToolFixture.h"

namespace kxtest {
namespace {

using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

class Usage : public ToolTest {};

TEST_F(Usage, EveryProblemIsOneLineWithItsExitCode) {
    // The value has three digits where four are needed. Only the runs that name this file in
    // KESTRIX_CONFIG are meant to meet it.
    std::ofstream(path("kestrix.conf")) << "vendor_id = f4e\n";
    struct Case {
        std::vector<std::string> arguments;
        Environment environment;
        int exitCode;
        // Null means that only the exit code is checked. A line that contains a path of this test
        // is put together at run time, which a plain pointer to a literal cannot hold, so that
        // case is compared after the loop.
        const char* line;  // the whole line on standard error
    };
    // The --com cases separate three kinds of problem. 0, 10000 and COM0 have the form of a port
    // number but lie outside 1 to 9999; -1 and abc do not have that form at all; COM3 and 7 are
    // good numbers of ports that this machine does not have. Paths are split in the same way:
    // /dev/ttyNOPE0 does not exist, while /dev/null exists but is no COM port. The last case has
    // no problem in it: finding no display is exit code 1, not 2.
    const Case cases[] = {
        {{"frobnicate"},
         {},
         2,
         "kestrix: unknown command 'frobnicate'; the commands are list, info, ports, firmware, "
         "files, update, tables, clock, battery, pin, reset, flash-delete and monitor (kestrix "
         "--help)"},
        {{},
         {},
         2,
         "kestrix: no command given; the commands are list, info, ports, firmware, files, "
         "update, tables, clock, battery, pin, reset, flash-delete and monitor (kestrix "
         "--help)"},
        {{"--verbose", "list"},
         {},
         2,
         "kestrix: unknown option '--verbose' before the command; the commands are list, info, "
         "ports, firmware, files, update, tables, clock, battery, pin, reset, flash-delete and "
         "monitor (kestrix --help)"},
        {{"list", "--bogus"},
         {},
         2,
         "kestrix: unknown option '--bogus' for kestrix list (kestrix list --help lists its "
         "options)"},
        {{"list", "extra"}, {}, 2, "kestrix: unexpected argument 'extra' for kestrix list"},
        {{"files"},
         {},
         2,
         "kestrix: files needs an action: list, get, put, rm, mv, mkdir or df (kestrix files "
         "--help)"},
        {{"firmware", "chek"},
         {},
         2,
         "kestrix: unknown action 'chek' for kestrix firmware; the actions are check and upload"},
        {{"files", "get", "a", "b", "c"},
         {},
         2,
         "kestrix: unexpected argument 'c' for kestrix files get"},
        {{"files", "rm", "--bogus", "x"},
         {},
         2,
         "kestrix: unknown option '--bogus' for kestrix files rm (kestrix files rm --help lists "
         "its options)"},
        {{"files", "put", "x", "--table", "10"},
         {},
         2,
         "kestrix: --table: Value 10 not in range 0 to 9"},
        {{"firmware", "check", "x.hex", "--loader", "eprom", "--model", "5"},
         {},
         2,
         "kestrix: --loader and --model cannot be given together"},
        {{"info", "--com", "0"},
         {},
         2,
         "kestrix: --com: '0' is not a COM port number; they go from 1 to 9999"},
        {{"info", "--com", "-1"},
         {},
         2,
         "kestrix: --com: '-1' is not a COM port; give its number, COMn or the path of its tty "
         "(such as /dev/ttyUSB0); kestrix ports lists them"},
        {{"info", "--com", "abc"},
         {},
         2,
         "kestrix: --com: 'abc' is not a COM port; give its number, COMn or the path of its tty "
         "(such as /dev/ttyUSB0); kestrix ports lists them"},
        {{"info", "--com", "10000"},
         {},
         2,
         "kestrix: --com: '10000' is not a COM port number; they go from 1 to 9999"},
        {{"info", "--com", "COM0"},
         {},
         2,
         "kestrix: --com: 'COM0' is not a COM port number; they go from 1 to 9999"},
        {{"info", "--com"}, {}, 2, "kestrix: --com needs a value"},
        {{"info", "--com", "3", "--hid", "x"},
         {},
         2,
         "kestrix: --com and --hid cannot be given together"},
        {{"info", "--device", "0"},
         {},
         2,
         "kestrix: --device: '0' is not the number of a display in kestrix list (1, 2, ...)"},
        {{"info", "--com", "COM3"},
         {},
         2,
         "kestrix: there is no COM3 on this machine (see kestrix ports)"},
        {{"info", "--com", "7"},
         {},
         2,
         "kestrix: there is no COM7 on this machine (see kestrix ports)"},
        {{"info", "--com", "/dev/ttyNOPE0"}, {}, 2, "kestrix: /dev/ttyNOPE0 does not exist"},
        {{"info", "--com", "/dev/null"},
         {},
         2,
         "kestrix: /dev/null is not a COM port of this machine (see kestrix ports)"},
        {{"info", "--hid", "/dev/hidraw-not-a-display"},
         {},
         2,
         "kestrix: '/dev/hidraw-not-a-display' is not the path of a supported USB-HID display "
         "(kestrix ports lists the USB-HID devices)"},
        {{"list", "--simulate", "133"},
         {},
         2,
         "kestrix: unknown model '133' (use a device-type code such as 84 or 0x54, or a model "
         "name; kestrix-sim --list-models lists them)"},
        {{"list", "--simulate", "Nonesuch"},
         {},
         2,
         "kestrix: unknown model 'Nonesuch' (use a device-type code such as 84 or 0x54, or a "
         "model name; kestrix-sim --list-models lists them)"},
        {{"list", "--simulate", "84:usb"},
         {},
         2,
         "kestrix: unknown port kind 'usb' in --simulate 84:usb (use :com or :hid)"},
        {{"list", "--simulate", "model=84,colour=red"},
         {},
         2,
         "kestrix: --simulate model=84,colour=red: display: unknown key \"colour\""},
        {{"list"},
         {{"KESTRIX_VENDOR_ID", "xyz"}},
         2,
         "kestrix: KESTRIX_VENDOR_ID: vendor_id 'xyz' is not four hexadecimal digits; no "
         "USB-HID display could be found"},
        {{"list"}, {{"KESTRIX_CONFIG", path("kestrix.conf")}}, 2, nullptr},
        {{"list"}, {}, 1, nullptr},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.arguments) {
            // The arguments joined with spaces label a failure. For the case without a command the
            // label is empty.
            shown += a + " ";
        }
        SCOPED_TRACE(shown);
        const ToolProcess::Result run = kestrix(c.arguments, c.environment);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        // A std::string must not be made from a null pointer, so the cases without a line have to
        // skip this comparison.
        if (c.line != nullptr) {
            // The whole of standard error is compared with the line and one line end, which is
            // what proves that nothing else was printed there.
            EXPECT_EQ(run.err, std::string(c.line) + "\n");
            // Checked only for cases with a line, since a plain list that finds nothing does write
            // its result to standard output.
            EXPECT_EQ(run.out, "");
        }
    }
    // The vendor id from the configuration file names the file and the line.
    const ToolProcess::Result fromFile =
        kestrix({"list"}, {{"KESTRIX_CONFIG", path("kestrix.conf")}});
    // The same kind of problem is reported by where the value came from: the variable's name for
    // KESTRIX_VENDOR_ID in the table above, the file and its line number here.
    EXPECT_EQ(fromFile.err, "kestrix: " + path("kestrix.conf") +
                                " line 1: vendor_id 'f4e' is not four hexadecimal digits; no "
                                "USB-HID display could be found\n");
    // Nothing wrong and nothing there: the one result line on standard output.
    EXPECT_EQ(kestrix({"list"}).out, "No display found.\n");
}

TEST_F(Usage, JsonErrorsAreJsonWithTheMessageAndTheCause) {
    // COM12 is well formed but not there. The object goes to standard output and standard error
    // stays empty, so a script has one stream to read in both success and failure.
    const ToolProcess::Result run = kestrix({"info", "--json", "--com", "COM12"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "");
    const nlohmann::json error = nlohmann::json::parse(run.out);
    // The message is the line a user would see, without the "kestrix: " in front.
    EXPECT_EQ(error["error"]["message"], "there is no COM12 on this machine (see kestrix ports)");
    EXPECT_EQ(error["error"]["cause"], "noSuchPort");

    // The same option with a value out of range gives another cause, so a script can tell a wrong
    // command line from a port that is missing.
    const nlohmann::json usage =
        nlohmann::json::parse(kestrix({"info", "--json", "--com", "0"}).out);
    EXPECT_EQ(usage["error"]["cause"], "usage");
}

TEST_F(Usage, WarningsNameTheFileAndTheLineAndTheToolGoesOn) {
    std::ofstream(path("kestrix.conf")) << "# mine\n"
                                           "codepage = NO-SUCH-PAGE\n"
                                           "colour = red\n"
                                           "just words\n"
                                           "codepage = WINDOWS-1252\n"
                                           "virtual_hid_dir = "
                                        << path("missing-folder") << "\n";
    const ToolProcess::Result run = kestrix({"list"}, {{"KESTRIX_CONFIG", path("kestrix.conf")},
                                                       {"KESTRIX_VIRTUAL_HID_DIR", std::nullopt}});
    // This is the exit code of a list that finds no display and has no warnings, so the warnings
    // do not change it.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "No display found.\n");
    const std::string file = path("kestrix.conf");
    EXPECT_EQ(
        linesOf(run.err),
        (std::vector<std::string>{
            "kestrix: warning: " + file + " line 4 is not \"key = value\"; the line is not used",
            "kestrix: warning: " + file +
                " line 3: unknown setting 'colour' (known: vendor_id, com_map, "
                "virtual_hid_dir, codepage); the line is not used",
            "kestrix: warning: " + file +
                " line 5: codepage is set again (first on line 2); the line is not used",
            "kestrix: warning: " + file +
                " line 2: codepage 'NO-SUCH-PAGE' is not a single-byte code page that "
                "iconv knows; WINDOWS-1252 is used",
            "kestrix: warning: " + file + " line 6: virtual HID folder " + path("missing-folder") +
                " does not exist",
        }));

    // A configuration file that was asked for by name but cannot be read gives a warning, and the
    // command still runs to its usual result.
    const ToolProcess::Result missing = kestrix({"list"}, {{"KESTRIX_CONFIG", path("nope.conf")}});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "kestrix: warning: configuration file " + path("nope.conf") +
                               " (named by KESTRIX_CONFIG) cannot be read (No such file or "
                               "directory); its settings are not used\n");

    // Here the warning also tells what is lost: without the map no COM port is searched, yet the
    // exit code is still that of finding no display.
    const ToolProcess::Result noMap = kestrix({"list"}, {{"KESTRIX_COM_MAP", path("no-map")}});
    EXPECT_EQ(noMap.exitCode, 1);
    EXPECT_EQ(noMap.err, "kestrix: warning: KESTRIX_COM_MAP: COM map " + path("no-map") +
                             " cannot be read (No such file or directory); no COM port is "
                             "searched\n");
}

TEST_F(Usage, VersionAndHelpOfBothTools) {
    // The program is passed to runToolProcess() directly, as the same checks have to run on two
    // different binaries.
    for (const char* program : {KESTRIX_BINARY, KESTRIX_SIM_BINARY}) {
        SCOPED_TRACE(program);
        const ToolProcess::Result version = runToolProcess(program, options({"--version"}));
        EXPECT_EQ(version.exitCode, 0);
        // rfind() with position 0 can match only at the start of the text, so a result of 0 means
        // that the output begins with the name. The space after "kestrix" matters: without it the
        // simulator's "kestrix-sim " would pass for the tool as well.
        EXPECT_EQ(
            version.out.rfind(
                std::string(program).ends_with("kestrix-sim") ? "kestrix-sim " : "kestrix ", 0),
            0u)
            << version.out;
        const ToolProcess::Result help = runToolProcess(program, options({"--help"}));
        EXPECT_EQ(help.exitCode, 0);
        // Any place in the help will do; only the presence of the word is checked, not the codes
        // listed there.
        EXPECT_NE(help.out.find("Exit"), std::string::npos) << "the exit codes are documented";
    }
}

TEST_F(Usage, SimulatorExitsAsItsHelpSays) {
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        // Only the beginning of the line, unlike in the table of the tool's own problems, so the
        // rest of the wording may vary.
        const char* says;
    };
    // A wrong or missing argument is exit code 2. The last case has a valid display description
    // and fails only when the display is started in a folder that does not exist, which is exit
    // code 1.
    const Case cases[] = {
        {{"--bogus"}, 2, "kestrix-sim: The following argument was not expected: --bogus"},
        {{"--display"}, 2, "kestrix-sim: --display: 1 required DISPLAY missing"},
        {{"--display", "model=999"}, 2, "kestrix-sim: model: \"999\" is not a number"},
        {{}, 2, "kestrix-sim: no display given"},
        {{"--display", "model=84,port=hid", "--hid-dir", "/nonexistent/folder"},
         1,
         "kestrix-sim: cannot start a display"},
    };
    for (const Case& c : cases) {
        // The message serves as the label because one case has no arguments to show.
        SCOPED_TRACE(c.says);
        const ToolProcess::Result run = runToolProcess(KESTRIX_SIM_BINARY, options(c.arguments));
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_EQ(run.err.rfind(c.says, 0), 0u) << run.err;
        // The beginning alone would allow more output after it, so the number of lines is checked
        // separately.
        EXPECT_EQ(linesOf(run.err).size(), 1u) << run.err;
    }
}

}  // namespace
}  // namespace kxtest
