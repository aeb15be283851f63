/*
 * Checks what an update sends, in which order, and how it answers failures, by running it to its
 * end and comparing the recorded device calls and dialog events. The device type, the files in the
 * folder and the listed services decide what is sent; hooks and answers make single device calls
 * fail or reply differently, and must be set before the update starts. Tests that loop over cases
 * give each case its own folder, and where old calls or events would disturb the checks, also its
 * own script and dialogs or a cleared log.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "devicelib/core/error/Exceptions.h"
#include "devicelib/core/error/ServiceNotSupported.h"
#include "tests/app/WorkerFixture.h"

namespace {

using Strings = std::vector<std::string>;

class Worker : public kxtest::WorkerTest {};

TEST_F(Worker, EmptyPlanEndsWithSuccessAfterTheStartWaits) {
    update(4);
    EXPECT_TRUE(succeeded());
    EXPECT_TRUE(calls().empty());
    // With nothing to send there are no progress reports, so the bar makes a single move, straight
    // to its end.
    EXPECT_EQ(dialogs_.barPositions(), std::vector<int>{100});
    EXPECT_GE(clock_.elapsed(), 4000U);  // 1000 start, 2000 after firmware, 1000 at the end
    EXPECT_TRUE(dialogs_.saw("progress:Pelion at COM3"));
    EXPECT_TRUE(dialogs_.saw("end:0"));
}

// One file for each list. Music, tutorial and demo files are each preceded by a poll and a lock of
// the mass storage protocol; the system, language and Hangman files are sent without them.
TEST_F(Worker, FileSystemDeviceSendsEachListIntoItsFolder) {
    folder_.file("CONFIG.KSF");
    folder_.file("DE.KSF");
    folder_.file("de_hangman.lst");
    folder_.file("a.KMF");
    folder_.file("t.KTF");
    folder_.file("demo.txt");
    update(84);
    EXPECT_TRUE(succeeded());
    const std::string sink = ",0,1,sink)";
    // Both subfolders are made before the first file goes out, and each list changes into its
    // target folder before it sends. The return to the root and the restart come once, after the
    // last file.
    EXPECT_EQ(calls(), (Strings{
                           "device.requestProtocolVersion()",
                           "fileTransfer.makePath(/KXSYS/LANGUAGE)",
                           "fileTransfer.makePath(/KXSYS/TUTORIALS)",
                           "fileTransfer.changeDirectory(/KXSYS)",
                           "fileTransfer.receiveFile(F/CONFIG.KSF,CONFIG.KSF" + sink,
                           "fileTransfer.changeDirectory(/KXSYS/LANGUAGE)",
                           "fileTransfer.receiveFile(F/DE.KSF,DE.KSF" + sink,
                           "fileTransfer.changeDirectory(/KXSYS/LANGUAGE)",
                           "fileTransfer.receiveFile(F/de_hangman.lst,de_hangman.lst" + sink,
                           "fileTransfer.changeDirectory(/KXSYS)",
                           "maintenance.isMassStorageProtocolActive()",
                           "maintenance.lockMassStorageProtocol()",
                           "fileTransfer.receiveFile(F/a.KMF,a.KMF" + sink,
                           "fileTransfer.changeDirectory(/KXSYS/TUTORIALS)",
                           "maintenance.isMassStorageProtocolActive()",
                           "maintenance.lockMassStorageProtocol()",
                           "fileTransfer.receiveFile(F/t.KTF,t.KTF" + sink,
                           "fileTransfer.changeDirectory(/KXSYS)",
                           "maintenance.isMassStorageProtocolActive()",
                           "maintenance.lockMassStorageProtocol()",
                           "fileTransfer.receiveFile(F/demo.txt,demo.txt" + sink,
                           "fileTransfer.changeDirectory(/)",
                           "firmware.restartSystem(yes)",
                       }));
    // 174 has no English text: the status line is emptied for tutorials and demos.
    EXPECT_EQ(dialogs_.statuses(),
              (std::vector<std::wstring>{L"Sending system files...", L"Sending system files...",
                                         L"Sending Hangman files…", L"Sending music files...", L"",
                                         L""}));
}

TEST_F(Worker, AvailabilityIsAskedPerModel) {
    struct Case {
        std::uint8_t type;
        int polls;
    };
    // Five files, one per list. The first three models poll only for music, tutorials and demos,
    // which gives 3; model 100 polls five times, as often as there are files.
    for (const Case c : {Case{84, 3}, Case{85, 3}, Case{97, 3}, Case{100, 5}}) {
        kxtest::TempFolder folder;
        for (const char* name : {"DE.KSF", "x_hangman.lst", "a.KMF", "t.KTF", "demo.1"}) {
            folder.file(name);
        }
        // The cases share script_ and so its log; without clearing it the second case would count
        // 6 polls instead of 3.
        script_.setup->log->clear();
        auto device = kxtest::UpdaterTestDevice::make(c.type, script_);
        FirmwareUploadControler controler(dialogs_, texts_, memory_);
        controler.setCommandLineFolder(folder.path());
        controler.updateDevice(*device);
        // The type is cast to int for the message because a uint8_t would be printed as a
        // character.
        EXPECT_EQ(script_.setup->log->count("maintenance.isMassStorageProtocolActive"), c.polls)
            << int(c.type);
        // The first poll already succeeds here, so each wait locks once and the two counts agree.
        EXPECT_EQ(script_.setup->log->count("maintenance.lockMassStorageProtocol"), c.polls);
    }
}

TEST_F(Worker, AvailabilityPollsUpToSixtyTimesAndBlocksOnlyBeforeTheLast) {
    struct Case {
        int availableAtPoll;  // 0: never
        int polls;
        int blocks;
    };
    // The lock follows a successful poll, except when that is the 60th: success at poll 59 still
    // locks, success at poll 60 doesn't. After 60 refusals the worker gives up waiting without a
    // lock.
    for (const Case c : {Case{3, 3, 1}, Case{59, 59, 1}, Case{60, 60, 0}, Case{0, 60, 0}}) {
        kxtest::TempFolder folder;
        folder.file("a.KMF");
        kxtest::WorkerScript script;
        auto polls = std::make_shared<int>(0);
        // The counter is raised before the comparison, so it starts at 1 and an availableAtPoll of
        // 0 never matches: the device stays unavailable.
        script.setup->answers["maintenance.isMassStorageProtocolActive"] = [polls, c] {
            return ++*polls == c.availableAtPoll;
        };
        auto device = kxtest::UpdaterTestDevice::make(84, script);
        FirmwareUploadControler controler(dialogs_, texts_, memory_);
        controler.setCommandLineFolder(folder.path());
        // The virtual clock runs on from case to case, so only the difference belongs to this
        // update.
        const std::uint64_t before = clock_.elapsed();
        controler.updateDevice(*device);
        EXPECT_EQ(script.setup->log->count("maintenance.isMassStorageProtocolActive"), c.polls);
        EXPECT_EQ(script.setup->log->count("maintenance.lockMassStorageProtocol"), c.blocks);
        // The file is sent in the last case too: a device that never becomes available delays the
        // transfer but doesn't prevent it.
        EXPECT_EQ(script.setup->log->count("fileTransfer.receiveFile"), 1);
        const int negative = c.availableAtPoll == 0 ? 60 : c.availableAtPoll - 1;
        // Each refused poll costs at least a second on top of a fixed 18000 ms. Success at poll 3
        // means 2 refusals and at least 20000 ms; no success means 60 refusals and at least 78000
        // ms.
        EXPECT_GE(clock_.elapsed() - before, 1000U * static_cast<unsigned>(negative) + 18000U);
    }
}

TEST_F(Worker, SingleFilesInTheirOrderWithTheSystemFolderAfterTheFirstFive) {
    // Written in a different order from the one expected below, so the sending order can't come
    // from the order of creation. Each file has a title and a value line because x.asc is read as
    // a Braille table.
    for (const char* name :
         {"HANGMAN.LST", "HELP.KSF", "x.asc", "PRINTERS.KSF", "KBDLYOUT.KSF", "MSG.KSF"}) {
        folder_.file(name, "title\n1\n");
    }
    script_.setup->services = {22};
    update(5);
    EXPECT_TRUE(succeeded());
    const std::string sink = ",0,1,sink)";
    // The folder change follows each of the first five items, the table included, and is left out
    // after the Hangman file. The table is named x after its file, not after its title line, and
    // takes slot 1 because the device reports no tables.
    EXPECT_EQ(calls(), (Strings{
                           "device.requestProtocolVersion()",
                           "fileTransfer.receiveFile(F/MSG.KSF,MSG.KSF" + sink,
                           "fileTransfer.changeDirectory(/KXSYS)",
                           "fileTransfer.receiveFile(F/KBDLYOUT.KSF,KBDLYOUT.KSF" + sink,
                           "fileTransfer.changeDirectory(/KXSYS)",
                           "fileTransfer.receiveFile(F/PRINTERS.KSF,PRINTERS.KSF" + sink,
                           "fileTransfer.changeDirectory(/KXSYS)",
                           "device.requestProtocolVersion()",
                           "maintenance.getBrailleTablesNames()",
                           "maintenance.receiveBrailleTable(0,x,1,no)",
                           "maintenance.activateBrailleTable(1)",
                           "fileTransfer.changeDirectory(/KXSYS)",
                           "fileTransfer.receiveFile(F/HELP.KSF,HELP.KSF" + sink,
                           "fileTransfer.changeDirectory(/KXSYS)",
                           "fileTransfer.receiveFile(F/HANGMAN.LST,HANGMAN.LST" + sink,
                       }));
    EXPECT_EQ(
        dialogs_.statuses(),
        (std::vector<std::wstring>{L"Sending message file...", L"Sending keyboard layout…",
                                   L"Sending printer definition file…", L"Sending Braille table…",
                                   L"Sending help file…", L"Sending Hangman files…"}));
}

TEST_F(Worker, ADeviceWithoutFoldersRefusingTheFolderChangeGoesOn) {
    folder_.file("MSG.KSF");
    folder_.file("HELP.KSF");
    // Only the exception for an unsupported service is passed over. The same call failing with a
    // protocol error ends the update, as the next test shows with the same device type.
    script_.setup->hooks["fileTransfer.changeDirectory"] = [] {
        ZoDor::throwServiceNotSupported(L"NoFileTransferStrategy::changeDirectory -- ");
    };
    update(116);
    EXPECT_TRUE(succeeded());
    EXPECT_EQ(callsOf("fileTransfer.receiveFile").size(), 2U);
}

TEST_F(Worker, AnyOtherFailureOutsideTheGuardedStepsEndsAsFailed) {
    struct Case {
        std::uint8_t type;
        const char* hook;
    };
    // Each case breaks a call that its device type reaches with these files: the folder change
    // after MSG.KSF, the making of folders, the poll before a.KMF, and the restart. The restart
    // comes after all files are sent, yet its failure still makes the whole update fail.
    for (const Case c :
         {Case{116, "fileTransfer.changeDirectory"}, Case{84, "fileTransfer.makePath"},
          Case{84, "maintenance.isMassStorageProtocolActive"},
          Case{84, "firmware.restartSystem"}}) {
        kxtest::TempFolder folder;
        folder.file("MSG.KSF");
        folder.file("HELP.KSF");
        folder.file("a.KMF");
        kxtest::WorkerScript script;
        script.setup->hooks[c.hook] = [] {
            ZoDor::raise<ZoDor::ErrorInProtocolException>({L"Fake -- ", L"broken"});
        };
        // Events add up in the dialogs, so a shared object would let an earlier case's end:-1
        // satisfy a later one.
        kxtest::FakeUpdateDialogs dialogs;
        auto device = kxtest::UpdaterTestDevice::make(c.type, script);
        FirmwareUploadControler controler(dialogs, texts_, memory_);
        controler.setCommandLineFolder(folder.path());
        controler.updateDevice(*device);
        EXPECT_TRUE(dialogs.saw("end:-1")) << c.hook;
        EXPECT_TRUE(dialogs.saw("info:Update Firmware|Error during sending")) << c.hook;
    }
}

TEST_F(Worker, TwentyFailuresAskTheRetryQuestionAndRetryAllowsFiveMore) {
    folder_.file("MSG.KSF");
    folder_.file("HELP.KSF");
    script_.setup->hooks["fileTransfer.receiveFile"] = [] {
        ZoDor::raise<ZoDor::ErrorOnDeviceException>({L"Fake -- ", L"busy"});
    };
    // The first answer grants more attempts, the second gives up. 20 failures lead to question
    // one, 5 more to question two, which makes 25 attempts and 2 questions.
    dialogs_.retryAnswers = {true, false};
    update(116);
    EXPECT_TRUE(failed());
    EXPECT_EQ(dialogs_.retryQuestions(), 2);
    EXPECT_TRUE(dialogs_.saw(
        "retry:Update Firmware|Error while sending. Please check, if the target device is "
        "showing an error message."));
    const Strings attempts = callsOf("fileTransfer.receiveFile");
    ASSERT_EQ(attempts.size(), 25U);
    // The last attempt is still for MSG.KSF: giving up on one file ends the update, so HELP.KSF is
    // never tried, nor is the folder change that would follow a sent file.
    EXPECT_EQ(attempts.back(), "fileTransfer.receiveFile(F/MSG.KSF,MSG.KSF,0,1,sink)");
    EXPECT_TRUE(callsOf("fileTransfer.changeDirectory").empty());
}

TEST_F(Worker, ACancelledTransferEndsTheFileWithoutAQuestion) {
    folder_.file("MSG.KSF");
    // This exception type isn't retried, unlike the device error in the test above: one attempt,
    // no question, and the update ends as failed.
    script_.setup->hooks["fileTransfer.receiveFile"] = [] {
        throw ZoDor::TransmissionCanceledByUserException(L"Transmission cancelled by User");
    };
    update(116);
    EXPECT_TRUE(failed());
    EXPECT_EQ(dialogs_.retryQuestions(), 0);
    EXPECT_EQ(callsOf("fileTransfer.receiveFile").size(), 1U);
}

TEST_F(Worker, BrailleTableGoesIntoItsSlotOrAFreeOne) {
    struct Case {
        std::vector<std::pair<std::uint8_t, std::wstring>> onDevice;
        Strings expected;
        bool noSpace;
    };
    std::vector<std::pair<std::uint8_t, std::wstring>> full;
    for (std::uint8_t slot = 1; slot <= 9; ++slot) {
        full.emplace_back(slot, L"T" + std::to_wstring(slot));
    }
    // A table whose name is already on the device is only activated in its slot, here 4. Otherwise
    // the lowest free slot is used: with 1 and 3 taken that is 2. With slots 1 to 9 taken by other
    // names nothing is sent.
    const std::vector<Case> cases = {
        {{{4, L"German"}}, {"maintenance.activateBrailleTable(4)"}, false},
        {{{1, L"English"}, {3, L"French"}},
         {"maintenance.receiveBrailleTable(128,German,2,yes)",
          "maintenance.activateBrailleTable(2)"},
         false},
        {full, {}, true},
    };
    for (const Case& c : cases) {
        kxtest::TempFolder folder;
        // The header line shows up as the yes in the expected receiveBrailleTable call; a table
        // without it, such as x.asc in the test of single files, is sent with no.
        std::string table = "{SearchBackwards}\n";
        for (int i = 0; i < 256; ++i) {
            table += "8\n";
        }
        folder.file("German.asc", table);
        kxtest::WorkerScript script;
        script.setup->services = {22};
        // Fills in the names the device reports. Capturing c by reference works because cases
        // outlives the update.
        script.setup->tableNames = [&c](ZoDor::BrailleTablesNames& names) {
            for (const auto& [slot, name] : c.onDevice) {
                names.setName(slot, name);
            }
        };
        kxtest::FakeUpdateDialogs dialogs;
        auto device = kxtest::UpdaterTestDevice::make(116, script);
        FirmwareUploadControler controler(dialogs, texts_, memory_);
        controler.setCommandLineFolder(folder.path());
        controler.updateDevice(*device);
        Strings tableCalls;
        for (const std::string& entry : script.setup->log->entries()) {
            // The opening bracket keeps getBrailleTablesNames out, so only sending and activating
            // are compared.
            if (entry.find("BrailleTable(") != std::string::npos) {
                tableCalls.push_back(entry);
            }
        }
        EXPECT_EQ(tableCalls, c.expected);
        EXPECT_EQ(dialogs.saw("info:Update Firmware|No space for the new Braille table."),
                  c.noSpace);
        // Holds for the full device too: a lack of space is reported, but doesn't make the update
        // fail.
        EXPECT_TRUE(dialogs.saw("info:Update Firmware|Sending firmware data complete."));
    }
}

TEST_F(Worker, BrailleTableWithoutTheServiceIsNotSent) {
    folder_.file("German.asc", "t\n1\n");
    update(116);
    EXPECT_TRUE(succeeded());
    // The service is checked before the device is asked for anything about tables, so even the
    // query for their names is absent.
    EXPECT_TRUE(callsOf("maintenance.").empty());
}

TEST_F(Worker, UnreadableBrailleTableEndsAsFailed) {
    folder_.file("German.asc", "t\n1\n");
    script_.setup->services = {22};
    // The file must exist when the update starts, or no table would be planned. Removing it during
    // the name query makes the later read fail, before anything is sent.
    script_.setup->hooks["maintenance.getBrailleTablesNames"] = [this] {
        std::filesystem::remove(folder_.narrowPath() + "/German.asc");
    };
    update(116);
    EXPECT_TRUE(failed());
    EXPECT_TRUE(callsOf("maintenance.receiveBrailleTable").empty());
}

TEST_F(Worker, ProcessorsAreTriedFiveAndTwoTimes) {
    struct Case {
        const char* failing;
        int brailleAttempts;
        int usbAttempts;
        bool success;
    };
    // A Braille processor that fails 5 times ends the update before the USB processor is tried. A
    // failing USB processor gets 2 attempts, after the Braille one succeeded at its first. No
    // device call is called "none", so that hook never runs and the third case succeeds.
    for (const Case c :
         {Case{"firmware.executeBrailleFirmwareUpdate", 5, 0, false},
          Case{"firmware.executeUsbFirmwareUpdate", 1, 2, false}, Case{"none", 1, 1, true}}) {
        kxtest::TempFolder folder;
        folder.file("8051.hex", "1234");
        folder.file("vnc2.rom", "12");
        kxtest::WorkerScript script;
        script.setup->services = {29, 30};
        script.setup->hooks[c.failing] = [] {
            ZoDor::raise<ZoDor::ErrorWhileLoadingHexFileException>({L"Fake -- ", L"no"});
        };
        kxtest::FakeUpdateDialogs dialogs;
        auto device = kxtest::UpdaterTestDevice::make(4, script);
        FirmwareUploadControler controler(dialogs, texts_, memory_);
        controler.setCommandLineFolder(folder.path());
        controler.updateDevice(*device);
        EXPECT_EQ(script.setup->log->count("firmware.executeBrailleFirmwareUpdate"),
                  c.brailleAttempts);
        EXPECT_EQ(script.setup->log->count("firmware.executeUsbFirmwareUpdate"), c.usbAttempts);
        EXPECT_EQ(dialogs.saw("end:0"), c.success) << c.failing;
        EXPECT_EQ(script.setup->log->count("firmware.restartSystem"), 0);
    }
}

TEST_F(Worker, FailedFirmwareUploadSendsNothingElse) {
    folder_.file("main.hex");
    folder_.file("MSG.KSF");
    folder_.file("8051.hex");
    script_.setup->services = {29};
    script_.setup->hooks["firmware.loadFirmware"] = [] {
        ZoDor::raise<ZoDor::CannotSwitchToEpromException>({L"Fake -- ", L"no"});
    };
    update(116);
    EXPECT_TRUE(failed());
    // One attempt without a retry, and the update stops there: neither the message file nor the
    // processor file that were also in the folder leads to a device call.
    EXPECT_EQ(calls(), Strings{"firmware.loadFirmware(F/main.hex,sink)"});
}

}  // namespace
