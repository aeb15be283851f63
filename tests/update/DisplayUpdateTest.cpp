// One display's update as kestrix update runs it, against the updater's fake devices: what a
// script, a terminal and JSON readers get, the questions, Cancel and the version check.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "cli/ToolFailure.h"
#include "devicelib/core/error/Exceptions.h"
#include "tests/update/UpdateFixture.h"

namespace kxtest {
namespace {

using Lines = std::vector<std::string>;

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

Lines linesStartingWith(const Lines& lines, const std::string& prefix) {
    Lines found;
    for (const std::string& line : lines) {
        if (startsWith(line, prefix)) {
            found.push_back(line);
        }
    }
    return found;
}

class DisplayUpdate : public UpdateTest {};

TEST_F(DisplayUpdate, AScriptGetsPlainLinesFromTheDisplayToTheVersions) {
    writeFolderFor(folder_, 84);
    open({});
    auto device = makeDevice(84);
    auto update = makeUpdate();
    const kestrix::UpdateOutcome outcome = update->run(*device);
    EXPECT_TRUE(outcome.success);
    const Lines lines = outLines();
    // Asserted, not expected: the range of seven and lines[7] below would reach past the end of a
    // shorter output.
    ASSERT_GE(lines.size(), 8U) << out();
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + 7),
              (Lines{"Display: Vivanta (1084A1-24001) at COM3", "Firmware version: 3.12",
                     "Folder: F", "Firmware: VIVANTA.hex", "Configuration: CONFIG.KSF",
                     "Language files: DE.KSF", "Music files: tune.KMF"}))
        << out();
    EXPECT_EQ(lines[7], "Braille processor: 8051.hex");
    EXPECT_EQ(linesStartingWith(lines, "Status: "),
              (Lines{"Status: Looking for target device...", "Status: Sending firmware data…",
                     // The configuration and the language files: one text, shown once.
                     "Status: Sending system files...", "Status: Sending music files...",
                     "Status: Braille processor is updating..."}));
    const Lines progress = linesStartingWith(lines, "Progress: ");
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), "Progress: 0 %");
    EXPECT_EQ(progress.back(), "Progress: 100 %");
    // "Progress: " is ten characters long, so substr(10) starts at the number and stoi stops at
    // the blank before the %. Numbers have to be compared, as in text order 100 comes before 49.
    // Equal neighbours pass.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end(), [](const auto& a, const auto& b) {
        return std::stoi(a.substr(10)) < std::stoi(b.substr(10));
    })) << "the bar only moves on";
    // The version is read again after the upload, and that line comes last, behind the result
    // text.
    EXPECT_EQ(Lines(lines.end() - 2, lines.end()),
              (Lines{"Sending firmware data complete.",
                     "Firmware version: 3.12 before the update, 3.13 after it"}));
    EXPECT_EQ(err(), "") << "a script sees only the output";
}

TEST_F(DisplayUpdate, ATerminalShowsABarInsteadOfProgressLinesAndErasesIt) {
    writeFolderFor(folder_, 84);
    open({.errorIsTerminal = true});
    auto device = makeDevice(84);
    auto update = makeUpdate();
    EXPECT_TRUE(update->run(*device).success);
    board_->clear();
    EXPECT_EQ(linesStartingWith(outLines(), "Progress: "), Lines{});
    EXPECT_FALSE(linesStartingWith(outLines(), "Status: ").empty());
    const std::string shown = err();
    EXPECT_NE(shown.find("[--------------------]   0 %"), std::string::npos) << shown;
    // The bar has 20 cells and rounds down: 49 % of 20 is 9.8, which fills nine and leaves eleven
    // empty.
    EXPECT_NE(shown.find("[#########-----------]  49 %"), std::string::npos) << shown;
    EXPECT_NE(shown.find("[####################] 100 %"), std::string::npos) << shown;
    // Looks for an empty bar from the first 100 % onwards. The check above makes sure that there
    // is one; otherwise the search would start at npos and find nothing in any case.
    EXPECT_EQ(shown.find("[--------------------]   0 %", shown.find("] 100 %")), std::string::npos)
        << "the result brings back no empty bar: " << shown;
    EXPECT_EQ(shown.back(), '\r') << "the bar is erased at the end";
    EXPECT_EQ(shown.find("\x1b["), std::string::npos) << "one line: no cursor movement";
}

TEST_F(DisplayUpdate, JsonGivesOneObjectPerEventWithTheDisplaysNumber) {
    writeFolderFor(folder_, 84);
    open({.json = true});
    auto device = makeDevice(84);
    auto update = makeUpdate();
    EXPECT_TRUE(update->run(*device).success);
    const std::vector<nlohmann::json> objects = outObjects();
    ASSERT_GE(objects.size(), 4U);
    std::vector<std::string> events;
    for (const nlohmann::json& o : objects) {
        EXPECT_EQ(o.at("display"), 1);
        // Runs of the same event count once, so many progress objects in a row become one entry
        // and the order of the phases can be checked without their number.
        if (events.empty() || events.back() != o.at("event")) {
            events.push_back(o.at("event"));
        }
    }
    EXPECT_EQ(events.front(), "display");
    EXPECT_EQ(events[1], "plan");
    EXPECT_EQ(events.back(), "result");
    EXPECT_EQ(objects.front().at("text"), "Vivanta (1084A1-24001) at COM3");
    EXPECT_EQ(objects.front().at("device").at("firmwareVersion"), "3.12");
    EXPECT_EQ(objects[1].at("folder"), "F");
    EXPECT_EQ(objects[1].at("files").at("languageFiles"), nlohmann::json::array({"DE.KSF"}));
    // Compares the whole object, so an extra member would fail as well.
    EXPECT_EQ(objects[2],
              (nlohmann::json{
                  {"display", 1}, {"event", "status"}, {"text", "Looking for target device..."}}));
    EXPECT_EQ(objects[3], (nlohmann::json{{"display", 1}, {"event", "progress"}, {"percent", 0}}));
    const nlohmann::json& result = objects.back();
    EXPECT_EQ(result.at("success"), true);
    EXPECT_EQ(result.at("cancelled"), false);
    EXPECT_EQ(result.at("message"), "Sending firmware data complete.");
    EXPECT_EQ(result.at("firmwareVersionBefore"), "3.12");
    EXPECT_EQ(result.at("firmwareVersionAfter"), "3.13");
    // Without a warning the key is absent, not an empty string or null.
    EXPECT_FALSE(result.contains("warning"));
}

TEST_F(DisplayUpdate, GermanTextsInAGermanLocale) {
    writeFolderFor(folder_, 5);
    open({.language = UiLanguage::German});
    auto device = makeDevice(5);
    auto update = makeUpdate();
    EXPECT_TRUE(update->run(*device).success);
    const Lines lines = outLines();
    EXPECT_EQ(lines.front(), "Display: Corvelle (1084A1-24001) an COM3");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Status: Sende Firmware-Daten..."),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Status: Meldungsdatei wird übertragen..."),
              lines.end());
    EXPECT_EQ(lines[lines.size() - 2], "Die Firmware wurde erfolgreich übertragen.");
}

TEST_F(DisplayUpdate, AnUnchangedVersionAfterTheFirmwareIsAWarning) {
    struct Case {
        std::uint8_t type;
        bool firmwareInFolder;
        bool versionStays;
        std::string warning;
    };
    // A warning needs both a firmware file in the folder and a version that stays at 3.12. The
    // third case has the unchanged version without the firmware, the second and fifth the firmware
    // with a new version, and none of them warns. The outcome counts as a success in all five,
    // warning or not.
    const Case cases[] = {
        {84, true, true, "the firmware version is still 3.12 after the firmware upload"},
        {84, true, false, ""},
        {84, false, true, ""},  // no firmware step: nothing expected to change
        // A model whose properties the updater does not read again is asked here.
        {4, true, true, "the firmware version is still 3.12 after the firmware upload"},
        {4, true, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + (c.firmwareInFolder ? " firmware" : "") +
                     (c.versionStays ? " stays" : ""));
        TempFolder folder;
        folder.file(c.firmwareInFolder ? "NEW.hex" : "DE.KSF");
        // versionStays_ and uploaded_ belong to the fixture and keep their values between cases,
        // so both are set anew before the display is made.
        versionStays_ = c.versionStays;
        *uploaded_ = false;
        open({});
        auto device = makeDevice(c.type);
        // Built directly and not with makeUpdate(), because the folder is local to the case.
        kestrix::DisplayUpdate update(shared(), 1, folder.path());
        const kestrix::UpdateOutcome outcome = update.run(*device);
        EXPECT_TRUE(outcome.success);
        EXPECT_EQ(outcome.warning, c.warning);
        EXPECT_EQ(outcome.versionBefore, L"3.12");
        EXPECT_EQ(outcome.versionAfter, c.versionStays || !c.firmwareInFolder ? L"3.12" : L"3.13");
    }
}

TEST_F(DisplayUpdate, AnEmptyPlanEndsBeforeTheWorkerWithoutTouchingTheDisplay) {
    folder_.file("unrelated.txt");
    open({});
    auto device = makeDevice(84);
    // Counted after the device is made, so that whatever setting it up opens does not count
    // against the update.
    const int opened = ports_.opened();
    auto update = makeUpdate();
    const kestrix::UpdateOutcome outcome = update->run(*device);
    // Nothing to send is a state of its own: the outcome is no success, but the update never
    // started either, and the output ends after the display's two lines with no folder or file
    // line.
    EXPECT_TRUE(update->nothingToSend());
    EXPECT_FALSE(update->started());
    EXPECT_FALSE(outcome.success);
    EXPECT_EQ(ports_.opened(), opened) << "no port opened";
    EXPECT_EQ(outLines(),
              (Lines{"Display: Vivanta (1084A1-24001) at COM3", "Firmware version: 3.12"}));
}

TEST_F(DisplayUpdate, AFailedUpdateTellsTheUpdatersMessageAndTheCause) {
    folder_.file("NEW.hex");
    script_.loadFirmware = [](ZoDor::FirmwareUploadProgressSink*) {
        throw ZoDor::CannotSwitchToEpromException(L"X::loadFirmware -- No response on reset.");
    };
    open({});
    auto device = makeDevice(84);
    auto update = makeUpdate();
    const kestrix::UpdateOutcome outcome = update->run(*device);
    EXPECT_FALSE(outcome.success);
    EXPECT_FALSE(outcome.cancelled);
    EXPECT_EQ(outLines().back(), "Error during sending firmware data. File transfer aborted. ");
    // The output gets the updater's general text, while failureLine() names the step that failed
    // and adds the exception's own message.
    EXPECT_EQ(kestrix::failureLine(outcome),
              "update failed: firmware upload failed: X::loadFirmware -- No response on reset.");
    // The missing value keeps "not asked" apart from a version that was read and had not changed.
    EXPECT_EQ(outcome.versionAfter, std::nullopt) << "no version check after a failure";
}

// ---- questions -----------------------------------------------------------------------------

TEST_F(DisplayUpdate, TheConfirmationIsAskedOnATerminalOnly) {
    struct Case {
        bool terminal;
        bool yes;
        std::string typed;
        bool confirmed;
        std::string error;  // what standard error shows (with the question)
    };
    const std::string question =
        "Do you want to update the firmware of Vivanta with serial "
        "number 1084A1-24001? [y/N] ";
    // Enter alone means No, matching the capital N in the prompt. An answer that is not understood
    // brings the hint and the question again. The end of the input also counts as No, and a line
    // end is written after it, since no Enter was echoed. With --yes nothing is asked, so standard
    // error stays empty.
    const Case cases[] = {
        {true, false, "y\n", true, question},
        {true, false, "JA\n", true, question},
        {true, false, "\n", false, question},
        {true, false, "n\n", false, question},
        {true, false, "maybe\nyes\n", true,
         question + "kestrix: please answer y or n\n" + question},
        {true, false, "", false, question + "\n"},  // the end of the input (Ctrl-D)
        {false, true, "", true, ""},
        {true, true, "", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed + (c.terminal ? " on a terminal" : "") + (c.yes ? " --yes" : ""));
        open({.inputIsTerminal = c.terminal, .yes = c.yes});
        if (c.terminal) {
            type(c.typed);
            // An empty string stands for closed input, not for a typed line. In the last case,
            // with --yes on a terminal, it also means that no answer is there to be read.
            if (c.typed.empty()) {
                endInput();
            }
        }
        auto device = makeDevice(84);
        EXPECT_EQ(makeUpdate()->confirm(*device), c.confirmed);
        EXPECT_EQ(err(), c.error);
    }
}

TEST_F(DisplayUpdate, WithoutATerminalAQuestionIsAUsageFailureNotAWait) {
    open({});
    auto device = makeDevice(84);
    const int opened = ports_.opened();
    // The second argument is false so that no folder is handed to the update and run() has to ask
    // for one.
    auto update = makeUpdate(1, false);
    try {
        update->confirm(*device);
        // FAIL() returns from the test and does not throw, so the handler below is not entered by
        // it and a missing exception is reported.
        FAIL() << "no terminal: the question cannot be asked";
    } catch (const kestrix::ToolFailure& failure) {
        EXPECT_EQ(failure.cause(), kestrix::Cause::Usage);
        EXPECT_EQ(std::string(failure.what()),
                  "the update asks \"Do you want to update the firmware of Vivanta with serial "
                  "number 1084A1-24001?\" and there is no terminal to answer; --yes answers Yes");
    }
    try {
        update->run(*device);
        FAIL() << "no terminal: the folder cannot be asked for";
    } catch (const kestrix::ToolFailure& failure) {
        EXPECT_EQ(failure.cause(), kestrix::Cause::Usage);
        EXPECT_EQ(std::string(failure.what()),
                  "no FOLDER given and none remembered; give the firmware folder: kestrix update "
                  "FOLDER");
    }
    EXPECT_EQ(ports_.opened(), opened) << "no port opened";
}

TEST_F(DisplayUpdate, TheFolderQuestionOffersTheRememberedFolderAndRemembersTheAnswer) {
    TempFolder remembered;
    remembered.file("OLD.hex");
    folder_.file("NEW.hex");
    memory_.remembered = remembered.path();
    open({.inputIsTerminal = true});
    // First a folder that does not exist, which is refused and asked for again; then a bare Enter
    // for the offered folder.
    type("/no/such/folder\n\n");
    auto device = makeDevice(84);
    auto update = makeUpdate(1, false);
    EXPECT_TRUE(update->run(*device).success);
    EXPECT_EQ(update->folder(), remembered.path()) << "Enter takes the remembered folder";
    const std::string question =
        "Select directory with firmware files [" + remembered.narrowPath() + "]: ";
    EXPECT_EQ(err(), question + "kestrix: /no/such/folder does not exist\n" + question);
    // Taking the remembered folder again still writes it once; the refused path is not written.
    EXPECT_EQ(memory_.writes, 1);

    open({.inputIsTerminal = true});
    // The slash typed at the end must not show in folder(), which is compared with the path
    // without it.
    type(folder_.narrowPath() + "/\n");
    auto second = makeUpdate(1, false);
    EXPECT_TRUE(second->run(*device).success);
    EXPECT_EQ(second->folder(), folder_.path());
    EXPECT_EQ(memory_.remembered, folder_.path());
}

TEST_F(DisplayUpdate, YesTakesTheRememberedFolderAndNeedsOne) {
    folder_.file("NEW.hex");
    // --yes answers with the remembered folder, so there has to be one: the first run fails, the
    // second succeeds once memory_ is filled.
    open({.yes = true});
    auto device = makeDevice(84);
    auto none = makeUpdate(1, false);
    EXPECT_THROW(none->run(*device), kestrix::ToolFailure);
    memory_.remembered = folder_.path();
    auto update = makeUpdate(1, false);
    EXPECT_TRUE(update->run(*device).success);
    EXPECT_EQ(update->folder(), folder_.path());
}

TEST_F(DisplayUpdate, TheChooserListsTheDisplaysByNumber) {
    struct Case {
        std::string typed;
        int chosen;  // -1: none
    };
    // The list counts from 0, the question from 1: typing 2 gives index 1. Enter chooses none and
    // returns a null pointer. 9 is out of range for two displays, so the question is still open
    // and the 1 counts.
    for (const Case& c : {Case{"2\n", 1}, Case{"\n", -1}, Case{"9\n1\n", 0}}) {
        SCOPED_TRACE(c.typed);
        open({.inputIsTerminal = true});
        type(c.typed);
        ZoDor::DeviceList list;
        auto first = makeDevice(84, 3);
        auto second = makeDevice(5, 4);
        // release() hands the devices over to the list, so that first and second do not delete
        // them at the end of the scope.
        list.addDevice(first.release());
        list.addDevice(second.release());
        auto update = makeUpdate();
        ZoDor::KestrixDevice* chosen = update->choose(list);
        EXPECT_EQ(chosen, c.chosen < 0 ? nullptr : list.getDevice(c.chosen));
        const std::string question =
            "2 displays can be updated:\n  1: Vivanta (1084A1-24001) at COM3\n  2: Corvelle "
            "(1084A1-24001) at COM4\nNumber of the display to update (1 to 2; Enter for none): ";
        EXPECT_NE(err().find(question), std::string::npos) << err();
    }
    // --yes stands for Yes to a question, not for a choice among displays: with two of them it is
    // refused, with advice on the options that settle it.
    open({.yes = true});
    ZoDor::DeviceList list;
    list.addDevice(makeDevice(84, 3).release());
    list.addDevice(makeDevice(84, 4).release());
    try {
        makeUpdate()->choose(list);
        FAIL() << "--yes does not choose for the user";
    } catch (const kestrix::ToolFailure& failure) {
        EXPECT_EQ(std::string(failure.what()),
                  "2 displays can be updated; choose one with --device N or --serial TEXT, or "
                  "update them all with --all");
    }
}

TEST_F(DisplayUpdate, TheRetryQuestionComesAfterTwentyFailuresAndItsAnswersCount) {
    struct Case {
        bool terminal;
        bool yes;
        std::string typed;
        int attempts;
        std::string error;
    };
    const std::string text =
        "Error while sending. Please check, if the target device is showing an error message. "
        "If so, press ESC till no error message is shown. Do you want to start sending again?";
    // The scripted transfer always fails, so the count shows how often the updater tried. n stops
    // after 20. Enter means Yes here, matching the capital Y, and buys five more attempts until
    // the question returns: 20 + 5 = 25. Without a terminal, and with --yes too, the answer is
    // Cancel; a standing Yes would never end with a display that keeps failing.
    const Case cases[] = {
        // The line end after an answer is the terminal's echo.
        {true, false, "n\n", 20, text + " [Y/n] "},
        {true, false, "\nn\n", 25, text + " [Y/n] " + text + " [Y/n] "},
        {false, false, "", 20,
         "kestrix: \"" + text + "\": Cancel, as there is no terminal to answer\n"},
        {true, true, "", 20, "kestrix: \"" + text + "\": Cancel (--yes)\n"},
    };
    script_.receiveFile = [](ZoDor::KestrixDevice&, ZoDor::FileTransferSink*) {
        throw ZoDor::CannotWriteToPortException(L"X::receiveFile -- Missing ACK");
    };
    // One file in the folder, so that the count of receiveFile calls is the count of attempts for
    // that file.
    folder_.file("MSG.KSF");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed + (c.terminal ? " on a terminal" : "") + (c.yes ? " --yes" : ""));
        open({.inputIsTerminal = c.terminal, .yes = c.yes});
        if (c.terminal) {
            type(c.typed);
        }
        // The log collects over all cases; without this the second case would count the first
        // one's 20 attempts too.
        script_.setup->log->clear();
        auto device = makeDevice(5);
        const kestrix::UpdateOutcome outcome = makeUpdate()->run(*device);
        EXPECT_FALSE(outcome.success);
        EXPECT_EQ(script_.setup->log->count("fileTransfer.receiveFile"), c.attempts);
        EXPECT_EQ(err(), c.error);
    }
}

// ---- Cancel ---------------------------------------------------------------------------------

TEST_F(DisplayUpdate, CancelDuringTheFirmwareEndsTheUpdateAsTheCancelButtonDoes) {
    writeFolderFor(folder_, 84);
    open({});
    // Made before the script is set, as the lambda keeps a reference to it and calls cancel()
    // through it.
    auto update = makeUpdate();
    script_.loadFirmware = [this, &update](ZoDor::FirmwareUploadProgressSink* sink) {
        sink->onStep(nullptr, ZoDor::UploadStep::SendingFirmwareData);
        // Joined before the upload goes on, so cancel() must return without waiting for the upload
        // to end. If it waited, the two would block each other.
        std::thread([&update] { update->cancel(); }).join();  // Ctrl-C on another thread
        // The upload goes on until the cancel has reached the display's strategy.
        ASSERT_TRUE(
            eventually([this] { return script_.setup->log->count("firmware.cancel") > 0; }));
    };
    auto device = makeDevice(84);
    const kestrix::UpdateOutcome outcome = update->run(*device);
    EXPECT_FALSE(outcome.success);
    EXPECT_TRUE(outcome.cancelled);
    const Lines lines = outLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Cancelling: the display stops the transfer (up to 5 s); Ctrl-C again "
                        "ends kestrix at once and can leave the display without firmware"),
              lines.end())
        << out();
    EXPECT_EQ(lines.back(), "Error during sending firmware data. File transfer aborted. ");
    EXPECT_EQ(script_.setup->log->count("fileTransfer.receiveFile"), 0)
        << "nothing is sent after Cancel";
    EXPECT_EQ(script_.setup->log->count("firmware.cancel"), 1);
}

}  // namespace
}  // namespace kxtest

namespace kxtest {
namespace {

TEST_F(DisplayUpdate, FolderIsTheChosenFolderRememberedAndMatchedToAPlanovasVariant) {
    folder_.file("Planova.hex");
    folder_.file("PlanovaBluetooth.hex");
    for (const bool bluetooth : {false, true}) {
        SCOPED_TRACE(bluetooth ? "Bluetooth" : "plain");
        // Both firmware files lie in the folder in both rounds, so it is the display's answer that
        // decides which one is planned.
        script_.setup->answers["bluetooth.isBluetoothVersion"] = [bluetooth] { return bluetooth; };
        open({});
        auto device = makeDevice(129);
        auto update = makeUpdate();
        EXPECT_TRUE(update->run(*device).success);
        const Lines lines = outLines();
        EXPECT_NE(std::find(lines.begin(), lines.end(),
                            bluetooth ? "Firmware: PlanovaBluetooth.hex" : "Firmware: Planova.hex"),
                  lines.end())
            << out();
        EXPECT_EQ(memory_.remembered, folder_.path());
    }
    // One write per run, though the second run remembers the same folder.
    EXPECT_EQ(memory_.writes, 2);
}

}  // namespace
}  // namespace kxtest

namespace kxtest {
namespace {

TEST_F(DisplayUpdate, OutputThatFailsDuringTheUpdateDoesNotStopIt) {
    writeFolderFor(folder_, 84);
    int channel[2] = {-1, -1};
    ASSERT_EQ(::pipe(channel), 0);
    // Each object owns one end of the pipe: reading is closed early by the scripted upload,
    // writing at the end of the test. The script holds reading by reference, so it has to outlive
    // the run.
    ZoDor::FileDescriptor reading(channel[0]);
    ZoDor::FileDescriptor writing(channel[1]);
    open({});
    // Output goes into the pipe, while errors still go to the fixture's err_. The board and the
    // update below have to use this same console, or the closed reader would not be noticed.
    kestrix::Console console(writing.get(), err_->fd(), false);
    kestrix::ProgressBoard board(console, false);
    // The reader goes away while the firmware is sent (a pipe into `head`).
    script_.loadFirmware = [&reading](ZoDor::FirmwareUploadProgressSink*) { reading.reset(); };
    kestrix::DisplayUpdate update(
        {{console, *prompter_, stop_, true}, board, texts_, &memory_, false, false}, 1,
        folder_.path());
    auto device = makeDevice(84);
    try {
        // A write to a pipe without a reader fails. That failure has to be held back until the
        // files are sent and then raised by run() as OutputFailed, because stopping midway would
        // leave the display half updated.
        update.run(*device);
        FAIL() << "the failed output is told at the end";
    } catch (const kestrix::ToolFailure& failure) {
        EXPECT_EQ(failure.cause(), kestrix::Cause::OutputFailed);
    }
    // The configuration, a language file, a music file, and the processor firmware it stores.
    EXPECT_EQ(script_.setup->log->count("fileTransfer.receiveFile"), 4) << "every file was sent";
    EXPECT_EQ(script_.setup->log->count("firmware.executeBrailleFirmwareUpdate"), 1);
    // Lost output must not be treated as a cancel, which would stop the transfer to the display.
    EXPECT_EQ(script_.setup->log->count("firmware.cancel"), 0);
}

}  // namespace
}  // namespace kxtest
