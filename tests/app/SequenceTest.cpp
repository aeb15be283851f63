/*
 * Runs the controller's whole sequence against simulated displays and compares the dialogs it
 * shows, in order. A test attaches displays to COM numbers or HID paths, sets the answers of the
 * fake dialogs, and then calls run, which searches, confirms or offers a choice, finds the folder
 * and starts the worker. The recorded events show where a run stopped, and the controller is kept
 * afterwards so that its plan can be read. Displays and answers must be set before run, because it
 * works through the sequence in one call.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/FirmwareUploadControler.h"
#include "app/StringTable.h"
#include "devicelib/core/DeviceList.h"
#include "sim/SimulatedDisplay.h"
#include "tests/app/UpdaterTestSupport.h"
#include "tests/app/WorkerFixture.h"
#include "tests/support/ScopedComPortMap.h"
#include "tests/support/SimulatedDisplaysTest.h"

namespace {

class Sequence : public kxtest::SimulatedDisplaysTest {
protected:
    // A silent wait on the virtual clock counts as passed after 5 real milliseconds, which keeps
    // the device searches short.
    Sequence() { clock_.virtualClock().setRealSliceMilliseconds(5); }

    // The displays are held by pointer, so the returned reference stays valid when the vector
    // grows.
    kxsim::SimulatedDisplay& display(kxsim::DisplayConfig config) {
        displays_.push_back(std::make_unique<kxsim::SimulatedDisplay>(config));
        return *displays_.back();
    }
    void onCom(int number, kxsim::DisplayConfig config) {
        ports_.attachCom(number, display(config));
        comMap_.add(number, "/dev/null");
    }
    void onHid(kxsim::DisplayConfig config) {
        // The number of paths so far makes each name unique: sim0, then sim1.
        hidPaths_.push_back(
            ports_.attachHid(display(config), "sim" + std::to_string(hidPaths_.size())));
    }
    void run(const std::wstring& commandLine = L"") {
        // The factory captures this and reads hidPaths_ when the controller calls it, so HID
        // displays have to be attached by then. The list also gets requested_, in which a test can
        // see what was asked for.
        controler_ = std::make_unique<FirmwareUploadControler>(dialogs_, texts_, memory_, [this] {
            return std::make_unique<kxtest::IdentifyingDeviceList>(hidPaths_, requested_);
        });
        controler_->setCommandLineFolder(commandLine);
        controler_->run();
    }

    kxtest::ScopedComPortMap comMap_;
    std::vector<std::unique_ptr<kxsim::SimulatedDisplay>> displays_;
    std::vector<std::wstring> hidPaths_;
    std::set<int> requested_;
    kxtest::FakeUpdateDialogs dialogs_;
    // The real English resource, so the expected events hold the full texts a user would see.
    StringTable texts_{kxtest::appResource("en")};
    kxtest::MemoryFolderMemory memory_;
    std::unique_ptr<FirmwareUploadControler> controler_;
};

TEST_F(Sequence, NoDeviceShowsTheMessageAndEnds) {
    run();
    EXPECT_EQ(dialogs_.events(),
              (std::vector<std::string>{
                  "searchStarted", "searchEnded",
                  "info:Update Firmware|No Kestrix device found, which can be updated."}));
    EXPECT_EQ(requested_, std::set<int>{11});
}

// Displays whose firmware cannot be updated (Eloria, a Vellix display) are not offered.
TEST_F(Sequence, DisplaysWithoutFirmwareUploadAreNotOffered) {
    onCom(3, kxsim::DisplayConfig::forModel(68));
    onHid(kxsim::DisplayConfig::forModel(144));
    run();
    EXPECT_EQ(dialogs_.events(),
              (std::vector<std::string>{
                  "searchStarted", "searchEnded",
                  "info:Update Firmware|No Kestrix device found, which can be updated."}));
}

TEST_F(Sequence, OneDeviceIsConfirmedWithItsSerialNumber) {
    onCom(3, kxsim::DisplayConfig::forModel(84));
    // Answering no ends the run: the question is the last event and no folder dialog follows.
    dialogs_.answerYes = false;
    run();
    EXPECT_EQ(dialogs_.events(),
              (std::vector<std::string>{"searchStarted", "searchEnded",
                                        "question:Update Firmware|Do you want to update the "
                                        "firmware of Vivanta with serial number 1084A1-24001?"}));
}

TEST_F(Sequence, TwoDevicesAreChosenInListOrderWithoutAQuestion) {
    onCom(3, kxsim::DisplayConfig::forModel(84));
    // Attached second but listed first in the chooser: the order is that of the device list, not
    // of attaching.
    onHid(kxsim::DisplayConfig::forModel(84));
    // Stands for leaving the chooser without a choice, which ends the run after three events.
    dialogs_.chosenDevice = -1;
    run();
    const std::vector<std::string> events = dialogs_.events();
    ASSERT_EQ(events.size(), 3U);
    EXPECT_EQ(events[2],
              "chooser:[Vivanta (1084A1-24001) at USB-HID][Vivanta (1084A1-24001) at COM3]");
    EXPECT_FALSE(dialogs_.saw("question:"));
}

TEST_F(Sequence, CancelledFolderDialogEndsWithoutAMessage) {
    onCom(3, kxsim::DisplayConfig::forModel(116));
    // The remembered folder is offered as the starting point of the folder dialog, as the event
    // below shows after the bar.
    memory_.remembered = L"/last/folder";
    run();
    const std::vector<std::string> events = dialogs_.events();
    ASSERT_EQ(events.size(), 4U);
    EXPECT_EQ(events[3], "folder:Select directory with firmware files|/last/folder");
    // Cancelling must leave the remembered folder as it was.
    EXPECT_EQ(memory_.writes, 0);
}

TEST_F(Sequence, PlanovaFirmwareByVariantAndTheFolderRemembered) {
    for (const bool bluetooth : {false, true}) {
        kxtest::TempFolder folder;
        folder.file("Planova.hex");
        folder.file("PlanovaBluetooth.hex");
        // A decoy: it fits the general firmware pattern, but a Planova whose folder comes from the
        // dialog takes its own file names.
        folder.file("other.h00");
        kxsim::DisplayConfig config = kxsim::DisplayConfig::forModel(132);
        config.bluetooth = bluetooth;
        // Removes the display of the round before, so that each round has one display, on COM4.
        displays_.clear();
        ports_.attachCom(4, display(config));
        comMap_.add(4, "/dev/null");
        dialogs_.chosenFolder = folder.path();
        dialogs_.cancelAtOnce = true;  // the plan is what this test looks at
        run();
        EXPECT_EQ(kxtest::narrow(controler_->plan().firmwareFile),
                  folder.narrowPath() + (bluetooth ? "/PlanovaBluetooth.hex" : "/Planova.hex"));
        // The folder chosen in the dialog is stored, in contrast to one given on the command line.
        EXPECT_EQ(memory_.remembered, folder.path());
    }
}

TEST_F(Sequence, CommandLineFolderSkipsTheFolderDialogAndIsNotRemembered) {
    kxtest::TempFolder folder;
    folder.file("other.h00");
    onCom(4, kxsim::DisplayConfig::forModel(132));
    dialogs_.cancelAtOnce = true;
    run(folder.path());
    EXPECT_FALSE(dialogs_.saw("folder:"));
    // The folder has no Planova file name. A command line folder is searched by the general
    // pattern, so other.h00 is taken even for this model.
    EXPECT_EQ(kxtest::narrow(controler_->plan().firmwareFile), folder.narrowPath() + "/other.h00");
    EXPECT_EQ(memory_.writes, 0);
    EXPECT_TRUE(dialogs_.saw("progress:Planova 40 (1132A1-24001) at COM4"));
}

TEST_F(Sequence, ADeviceWithoutSystemFilesRunsTheWorkerToSuccess) {
    onCom(5, kxsim::DisplayConfig::forModel(4));
    kxtest::TempFolder folder;
    // The folder is empty, so there is nothing to send. Being given on the command line it still
    // lets the sequence go on, and the worker ends with 0 and the success message.
    run(folder.path());
    EXPECT_TRUE(dialogs_.saw("progress:Pelion at COM5"));
    EXPECT_TRUE(dialogs_.saw("end:0"));
    EXPECT_TRUE(dialogs_.saw("info:Update Firmware|Sending firmware data complete."));
}

}  // namespace
