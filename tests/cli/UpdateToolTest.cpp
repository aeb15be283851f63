// kestrix update as users run it: usage problems and "nothing to update" from the tool itself,
// and whole updates of embedded simulated displays (a Vivanta on virtual USB-HID, Corvelles
// on pseudo-terminal COM ports) from the sample folder, by the tool on the virtual clock: on a
// terminal with its questions and bar, in a script, as JSON, with Ctrl-C, and --all.

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/cli/ToolFixture.h"

namespace kxtest {
namespace {

using Lines = std::vector<std::string>;

// gtest builds a new fixture object for each TEST_F, so the constructor below makes the sample
// firmware again before every test of this suite, the ones that only look at usage problems
// included.
class Update : public ToolTest {
protected:
    Update() {
        // The single quotes keep the target folder one word for the shell. Only standard output is
        // dropped, so a failing script can still explain itself on standard error in the test log.
        const std::string command = std::string(KX_SOURCE_DIR) +
                                    "/scripts/make-sample-firmware.sh '" + path("fw") +
                                    "' >/dev/null";
        // EXPECT is needed here because the ASSERT macros contain a return with a value, which a
        // constructor does not allow. A failed script is therefore recorded and the test body
        // still runs, so look at this failure first when others follow it.
        EXPECT_EQ(std::system(command.c_str()), 0);
        // The music, tutorial and demo files wait for the display to be free: the maintenance
        // family that answers that is not there yet, and without it the update stops there.
        for (const char* name : {"tune.KMF", "intro.KTF", "demo.txt"}) {
            // remove() returns false for a file that is not there, so a sample folder without one
            // of these names does no harm.
            std::filesystem::remove(std::filesystem::path(vivanta()) / name);
        }
    }
    std::string vivanta() const { return path("fw") + "/vivanta"; }
    std::string corvelle() const { return path("fw") + "/corvelle"; }

    // The tool on the virtual clock.
    ToolProcess::Result fast(std::vector<std::string> arguments) const {
        // Waits for the tool to end. A test that has to type or send a signal while the tool runs
        // builds a ToolProcess on the same binary itself.
        return runToolProcess(KESTRIX_VIRTUAL_CLOCK_BINARY, options(std::move(arguments)));
    }
    // Compares whole lines, not parts of them: "Sending firmware data complete." is not found in a
    // line that starts with "[1] ", which is why the --all test looks for the numbered form.
    static bool has(const std::string& text, const std::string& line) {
        const Lines lines = linesOf(text);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // The size is compared first because text.size() - end.size() would wrap round for a shorter
    // text, and compare() would then throw.
    static bool endsWith(const std::string& text, const std::string& end) {
        return text.size() >= end.size() &&
               text.compare(text.size() - end.size(), end.size(), end) == 0;
    }
};

TEST_F(Update, UsageProblemsAreOneLineAndTouchNoDisplay) {
    // A name of 250 characters stays below the 255 that Linux file systems usually allow for one
    // name, so the folder can really be made, while the whole path with the folders above it is
    // longer than 260.
    std::filesystem::create_directories(path("long") + "/" + std::string(250, 'a'));
    const std::string longFolder = path("long") + "/" + std::string(250, 'a');
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before the tool looks at it.
    std::ofstream(path("a-file")) << "x";
    struct Case {
        std::vector<std::string> arguments;
        std::string line;
    };
    // In the last two cases the folder is a good one, so the extra word or the pair of options is
    // the only thing left to complain about.
    const Case cases[] = {
        {{"update", "--all"},
         "kestrix: --all needs the firmware FOLDER (kestrix update --all FOLDER)\n"},
        {{"update", "/no/such/folder"}, "kestrix: FOLDER: /no/such/folder does not exist\n"},
        {{"update", path("a-file")}, "kestrix: FOLDER: " + path("a-file") + " is not a folder\n"},
        {{"update", longFolder},
         "kestrix: FOLDER: " + longFolder + " is longer than the updater's 260 characters\n"},
        {{"update", vivanta(), "more"}, "kestrix: unexpected argument 'more' for kestrix update\n"},
        {{"update", "--all", "--com", "3", vivanta()},
         "kestrix: --com and --all cannot be given together\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        const ToolProcess::Result run = kestrix(c.arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        // The whole of standard error is compared, line end included, so a second line would fail
        // the test as well.
        EXPECT_EQ(run.err, c.line);
    }
}

TEST_F(Update, NothingToUpdateIsExitTwoInTheUpdatersOwnWords) {
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::string> locale;
        std::string line;
    };
    // The first two cases have no display at all and differ only in language. The third has one
    // that cannot take firmware, and gets its own line with the same exit code. The simulated
    // serial numbers follow the model code: 68 gives 1068A1-24001, as 84 gives 1084A1-24001 and 5
    // gives 1005A1-24001.
    const Case cases[] = {
        {{"update", vivanta(), "--yes"},
         std::nullopt,
         "kestrix: No Kestrix device found, which can be updated.\n"},
        {{"update", vivanta(), "--yes"},
         "de_DE.UTF-8",
         "kestrix: Es wurde kein Kestrix Gerät gefunden, das eine Firmwareaktualisierung "
         "unterstützt.\n"},
        {{"update", vivanta(), "--yes", "--simulate", "68"},
         std::nullopt,
         "kestrix: Unknown (1068A1-24001) at COM1 does not support firmware upload (kestrix info "
         "lists what it supports)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const ToolProcess::Result run =
            c.locale ? kestrix(c.arguments, {{"LC_ALL", c.locale}}) : kestrix(c.arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.line);
    }
    // With --json the error is an object on standard output. The test checks its cause, which does
    // not depend on the language as the sentence does.
    const ToolProcess::Result json = kestrix({"update", vivanta(), "--yes", "--json"});
    EXPECT_EQ(json.exitCode, 2);
    EXPECT_EQ(nlohmann::json::parse(json.out).at("error").at("cause"), "noUpdatableDisplay");
}

TEST_F(Update, InAScriptAQuestionIsAnErrorLineNotAWait) {
    // The display is found, but without --yes the update stops at its first question, before any
    // output.
    const ToolProcess::Result confirmation = kestrix({"update", vivanta(), "--simulate", "84"});
    EXPECT_EQ(confirmation.exitCode, 2);
    EXPECT_EQ(confirmation.out, "");
    EXPECT_EQ(confirmation.err,
              "kestrix: the update asks \"Do you want to update the firmware of Vivanta with "
              "serial number 1084A1-24001?\" and there is no terminal to answer; --yes answers "
              "Yes\n");
    // --yes answers only the confirmation. The folder question has no answer to fall back on,
    // because this test writes no Updater.conf with a remembered folder.
    const ToolProcess::Result folder = kestrix({"update", "--simulate", "84", "--yes"});
    EXPECT_EQ(folder.exitCode, 2);
    EXPECT_EQ(folder.err,
              "kestrix: no FOLDER given and none remembered; give the firmware folder: kestrix "
              "update FOLDER\n");
}

TEST_F(Update, AScriptGetsPlainLinesAndTheResult) {
    const ToolProcess::Result run = fast({"update", vivanta(), "--simulate", "84", "--yes"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const Lines lines = linesOf(run.out);
    EXPECT_EQ(lines.front(), "Display: Vivanta (1084A1-24001) at USB-HID");
    EXPECT_TRUE(has(run.out, "Status: Sending firmware data…")) << run.out;
    EXPECT_TRUE(has(run.out, "Progress: 100 %"));
    // The end of the output is checked by position and the lines before it by content, so the
    // number of status and progress lines is free to change.
    EXPECT_EQ(lines[lines.size() - 2], "Sending firmware data complete.");
    // The two versions differ only if the tool asks the display again after the upload: 3.12 comes
    // from before it and 3.13 from after it.
    EXPECT_EQ(lines.back(),
              "Firmware version: 3.12_normal_mode before the update, 3.13_normal_mode after it");
}

TEST_F(Update, OnATerminalTheQuestionsAreAskedAndTheBarIsShown) {
    // The folder used last time, as the desktop program keeps it.
    std::filesystem::create_directories(path("home") + "/.config/Kestrix");
    // This value becomes the default that the folder question shows in brackets.
    std::ofstream(path("home") + "/.config/Kestrix/Updater.conf")
        << "[General]\nlastUpdaterPath=" << corvelle() << "\n";
    // Neither a folder nor --yes is given, so that both questions have to be asked.
    ToolProcess::Options o = options({"update", "--simulate", "5:com"});
    // Questions and bar are expected on standard error, the status lines on standard output. Only
    // input and standard error are made terminals here.
    o.inputIsTerminal = true;
    o.errorIsTerminal = true;
    ToolProcess tool(KESTRIX_VIRTUAL_CLOCK_BINARY, o);
    // The answer is typed only once its question has appeared, and ASSERT ends the test if it
    // never does.
    ASSERT_TRUE(tool.waitForError(
        "Do you want to update the firmware of Corvelle with serial number 1005A1-24001? [y/N] ",
        20000));
    tool.type("y\n");
    ASSERT_TRUE(
        tool.waitForError("Select directory with firmware files [" + corvelle() + "]: ", 20000));
    // An empty line accepts the folder in brackets; the "Folder: " line checked below shows that
    // it was taken.
    tool.type("\n");
    const ToolProcess::Result run = tool.finish();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(has(run.out, "Folder: " + corvelle())) << run.out;
    EXPECT_TRUE(has(run.out, "Status: Switching to EPROM mode..."));
    EXPECT_FALSE(run.out.find("Progress:") != std::string::npos) << "the bar instead";
    EXPECT_NE(run.err.find("[####################] 100 %"), std::string::npos) << run.err;
    EXPECT_TRUE(endsWith(run.err, "\r")) << "the bar is erased at the end";
    EXPECT_TRUE(has(run.out, "Sending firmware data complete."));
}

TEST_F(Update, JsonGivesOneObjectPerLine) {
    const ToolProcess::Result run =
        fast({"update", vivanta(), "--simulate", "84", "--yes", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<nlohmann::json> objects;
    for (const std::string& line : linesOf(run.out)) {
        // parse() throws on anything that is not JSON, so a plain status line among the objects
        // fails the test.
        objects.push_back(nlohmann::json::parse(line));
    }
    // That is the display first, the result last and at least one event between them.
    ASSERT_GE(objects.size(), 3U);
    EXPECT_EQ(objects.front().at("event"), "display");
    EXPECT_EQ(objects.front().at("device").at("model"), "Vivanta");
    const nlohmann::json& result = objects.back();
    EXPECT_EQ(result.at("event"), "result");
    EXPECT_EQ(result.at("success"), true);
    EXPECT_EQ(result.at("firmwareVersionAfter"), "3.13_normal_mode");
}

TEST_F(Update, AnUnchangedFirmwareVersionEndsWithAWarningAndExitOne) {
    // new-firmware=3.12 makes the display report its old version after a complete upload, so 3.12
    // is compared with 3.12 and the exit code is 1 although the transfer went through.
    const ToolProcess::Result run =
        fast({"update", vivanta(), "--simulate", "model=84,port=hid,new-firmware=3.12", "--yes"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(has(run.out, "Sending firmware data complete.")) << run.out;
    EXPECT_EQ(run.err,
              "kestrix: warning: the firmware version is still 3.12_normal_mode after the firmware "
              "upload\n");
}

TEST_F(Update, CtrlCCancelsAsTheCancelButtonDoes) {
    ToolProcess::Options o = options({"update", corvelle(), "--simulate", "5:com", "--yes"});
    ToolProcess tool(KESTRIX_VIRTUAL_CLOCK_BINARY, o);
    // The signal must arrive during the transfer; sent earlier, it would not test the cancelling
    // of an upload.
    ASSERT_TRUE(tool.waitForOutput("Status: Sending firmware data…", 20000));
    tool.sendSignal(SIGINT);
    const ToolProcess::Result run = tool.finish();
    // 130 is the shell's convention for Ctrl-C: 128 plus 2, the number of SIGINT. Here the tool
    // ends by itself with that code.
    EXPECT_EQ(run.exitCode, 130);
    EXPECT_TRUE(has(run.out,
                    "Cancelling: the display stops the transfer (up to 5 s); Ctrl-C again ends "
                    "kestrix at once and can leave the display without firmware"))
        << run.out;
    // The space at the end belongs to the expected text.
    EXPECT_EQ(linesOf(run.out).back(),
              "Error during sending firmware data. File transfer aborted. ");
    EXPECT_EQ(run.err, "kestrix: stopped by Ctrl-C\n");
    EXPECT_EQ(leftInTmp(), std::vector<std::string>{});
}

TEST_F(Update, ASecondCtrlCEndsAtOnce) {
    ToolProcess::Options o = options({"update", corvelle(), "--simulate", "5:com", "--yes"});
    ToolProcess tool(KESTRIX_VIRTUAL_CLOCK_BINARY, o);
    ASSERT_TRUE(tool.waitForOutput("Status: Sending firmware data…", 20000));
    tool.sendSignal(SIGINT);
    // The first signal must have been handled before the second is sent, as two pending signals of
    // the same kind can merge into one.
    ASSERT_TRUE(tool.waitForOutput("Cancelling:", 20000));
    tool.sendSignal(SIGINT);
    const ToolProcess::Result run = tool.finish();
    // Unlike after a single Ctrl-C, the process is ended by the signal itself, so the signal is
    // checked and not an exit code.
    EXPECT_EQ(run.signal, SIGINT);
    EXPECT_EQ(leftInTmp(), std::vector<std::string>{});
}

TEST_F(Update, AllDisplaysOfOneModelAtOnce) {
    // The second display needs a serial number of its own, as 5:com already stands for
    // 1005A1-24001. Lines of the two updates are told apart by the [1] and [2] in front.
    const ToolProcess::Result run =
        fast({"update", "--all", corvelle(), "--yes", "--simulate", "5:com", "--simulate",
              "model=5,port=com,serial=1005A1-24002"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(has(run.out, "[1] Display: Corvelle (1005A1-24001) at COM1")) << run.out;
    EXPECT_TRUE(has(run.out, "[2] Display: Corvelle (1005A1-24002) at COM2"));
    EXPECT_TRUE(has(run.out, "[1] Sending firmware data complete."));
    EXPECT_TRUE(has(run.out, "[2] Sending firmware data complete."));
    EXPECT_EQ(linesOf(run.out).back(), "Updated 2 of 2 displays.");

    // One Corvelle and one Vivanta: the whole run is refused, with exit code 2. The line names the
    // Vivanta first although it is given second.
    const ToolProcess::Result mixed =
        fast({"update", "--all", corvelle(), "--yes", "--simulate", "5:com", "--simulate", "84"});
    EXPECT_EQ(mixed.exitCode, 2);
    EXPECT_EQ(mixed.err,
              "kestrix: --all updates displays of one model, as one folder holds the firmware of "
              "one model; found Vivanta (1084A1-24001) at USB-HID, Corvelle (1005A1-24001) at "
              "COM1 (update each one with --device N)\n");
}

}  // namespace
}  // namespace kxtest
