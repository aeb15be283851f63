// kestrix update --all against the updater's fake devices: every display at the same time,
// each told apart by its number, once each, with one confirmation and a summary.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "cli/ToolFailure.h"
#include "cli/UpdatableDisplays.h"
#include "cli/UpdateAll.h"
#include "devicelib/core/ServiceCode.h"
#include "devicelib/core/error/Exceptions.h"
#include "tests/update/UpdateFixture.h"

namespace kxtest {
namespace {

using Lines = std::vector<std::string>;

// Runs the update of several displays at once against scripted devices and checks the output, the
// failures and the number of uploads. A test adds displays, sets how many uploads must overlap,
// opens the console with the options it needs and calls updateAll, which hands all of them to
// updateDisplays. The scripts run on several threads and meet at the shared counter started_,
// where an upload waits for the others. Afterwards the tests read the printed lines and the logs
// of the scripts.
class UpdateAll : public UpdateTest {
protected:
    UpdateAll() { clock_.release(); }  // every display's dialog runs on a thread of its own

    // A display on COM`comPort` with its own serial number; its firmware upload waits until
    // every display of the test has started its own, so that the test ends only when they all
    // ran at the same time.
    void addDisplay(std::uint8_t type, int comPort, const std::wstring& serial,
                    bool failing = false) {
        WorkerScript script;
        script.setup->services = {ZoDor::ServiceCode::kFirmwareUpload,
                                  ZoDor::ServiceCode::kReadSerialNumber};
        script.serialNumber = serial;
        // Shared by the two functions below, which outlive this call and are copied along with the
        // script. The version is 3.12 until the upload sets the flag and 3.13 after that, which
        // gives the line about before and after.
        auto uploaded = std::make_shared<bool>(false);
        script.firmwareVersion = [uploaded] { return *uploaded ? L"3.13" : L"3.12"; };
        script.loadFirmware = [this, failing, uploaded](ZoDor::FirmwareUploadProgressSink* sink) {
            sink->onStep(nullptr, ZoDor::UploadStep::SendingFirmwareData);
            sink->onProgress(nullptr, L"", 1, 0, 100, 100, 0, 0);
            // Counts itself first and then waits for the full number. With three displays, the
            // first upload waits at 1 until the other two arrive; run one after the other, the
            // count would stay at 1 and the check would fail.
            ++started_;
            EXPECT_TRUE(eventually([this] { return started_.load() == expectedAtOnce_; }))
                << "every display's upload runs at the same time";
            sink->onProgress(nullptr, L"", 1, 0, 100, 100, 100, 100);
            // Fails after the wait, so a failing display still counts as one of those running at
            // the same time. The flag stays unset, and so the version stays 3.12.
            if (failing) {
                throw ZoDor::CannotSwitchToEpromException(L"X::loadFirmware -- No answer.");
            }
            *uploaded = true;
        };
        // Kept in the order of the calls, so that a test can find a display's log by its position:
        // scripts_[1] belongs to the second display added.
        scripts_.push_back(script);
        devices_.push_back(UpdaterTestDevice::make(type, script, comPort));
    }
    // The pointers are borrowed: devices_ owns the displays and has to keep them until the update
    // is over. Their order gives the numbers [1], [2] and so on.
    std::vector<ZoDor::KestrixDevice*> displays() const {
        std::vector<ZoDor::KestrixDevice*> list;
        for (const auto& device : devices_) {
            list.push_back(device.get());
        }
        return list;
    }
    // Comes after open, whose choice of JSON is passed on in the options. The objects the context
    // refers to live here until updateDisplays returns, and a ToolFailure passes through to the
    // test.
    int updateAll() {
        kestrix::CommonOptions options;
        options.json = channels_.json;
        kestrix::EmbeddedSimulation simulation;
        kestrix::ToolContext context{*console_, stop_, options, simulation};
        kestrix::RunningUpdates running;
        return kestrix::updateDisplays(context, shared(), folder_.path(), running, displays());
    }

    std::vector<WorkerScript> scripts_;
    std::vector<std::unique_ptr<UpdaterTestDevice>> devices_;
    // Atomic because the uploads raise and read it from different threads.
    std::atomic<int> started_{0};
    // Must equal the number of uploads that will start, and be set before updateAll. It stays 0 in
    // the tests where no upload may start.
    int expectedAtOnce_ = 0;
};

TEST_F(UpdateAll, EveryDisplayAtOnceWithItsNumberOnEachLine) {
    folder_.file("NEW.hex");
    addDisplay(84, 3, L"1084A1-24001");
    addDisplay(84, 4, L"1084A1-24002");
    addDisplay(84, 5, L"1084A1-24003");
    expectedAtOnce_ = 3;
    open({.yes = true, .numbered = true});
    EXPECT_EQ(updateAll(), kestrix::kExitSuccess);
    const Lines lines = outLines();
    for (const std::string number : {"1", "2", "3"}) {
        const std::string prefix = "[" + number + "] ";
        Lines own;
        // Lines of different displays may mix in any order, so a display's own lines are picked
        // out by their prefix, and order is checked only within them.
        std::copy_if(lines.begin(), lines.end(), std::back_inserter(own),
                     [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
        // Stops the test here if there are too few lines, as the indexes counted from the end
        // below would otherwise wrap round.
        ASSERT_GE(own.size(), 3U) << out();
        EXPECT_EQ(own[own.size() - 2], prefix + "Sending firmware data complete.") << out();
        EXPECT_EQ(own[own.size() - 1],
                  prefix + "Firmware version: 3.12 before the update, 3.13 after it");
    }
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[1] Display: Vivanta (1084A1-24001) at COM3"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[3] Display: Vivanta (1084A1-24003) at COM5"),
              lines.end());
    // The summary comes after the lines of all displays, whichever of them finishes last.
    EXPECT_EQ(lines.back(), "Updated 3 of 3 displays.");
    EXPECT_EQ(err(), "");
}

TEST_F(UpdateAll, ADisplayFoundOnTwoPortsIsUpdatedOnce) {
    folder_.file("NEW.hex");
    addDisplay(84, 3, L"1084A1-24001");
    addDisplay(84, 7, L"1084A1-24001");  // the same display over Bluetooth
    addDisplay(84, 4, L"1084A1-24002");
    // Two, not three: the displays at COM3 and COM7 have the same serial number and share one
    // upload.
    expectedAtOnce_ = 2;
    open({.yes = true, .numbered = true});
    EXPECT_EQ(updateAll(), kestrix::kExitSuccess);
    EXPECT_EQ(err(),
              "kestrix: warning: Vivanta (1084A1-24001) at COM7 is the display Vivanta "
              "(1084A1-24001) at COM3 on another port; it is updated once\n");
    EXPECT_EQ(outLines().back(), "Updated 2 of 2 displays.");
    // The second display added is the one at COM7, so the port that comes first in the list is the
    // one used.
    EXPECT_EQ(scripts_[1].setup->log->count("firmware.loadFirmware"), 0);
}

// The failure must not stop the other display: its update is finished and counted before the
// exception reaches the caller.
TEST_F(UpdateAll, ADisplayThatFailsIsNamedAndTheRestAreUpdated) {
    folder_.file("NEW.hex");
    addDisplay(84, 3, L"1084A1-24001");
    addDisplay(84, 4, L"1084A1-24002", true);
    expectedAtOnce_ = 2;
    open({.yes = true, .numbered = true});
    try {
        updateAll();
        // Reached if nothing was thrown. FAIL returns from the test and throws nothing itself, so
        // the handler below does not catch it.
        FAIL() << "one display was not updated";
    } catch (const kestrix::ToolFailure& failure) {
        EXPECT_EQ(failure.cause(), kestrix::Cause::NotUpdated);
        EXPECT_EQ(std::string(failure.what()), "1 of 2 displays not updated");
        EXPECT_EQ(kestrix::exitCodeOf(failure.cause()), 1);
    }
    EXPECT_EQ(err(),
              "kestrix: [2] update failed: firmware upload failed: X::loadFirmware -- No "
              "answer.\n");
    // The output is complete although updateAll threw, with the summary still as its last line.
    const Lines lines = outLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "[2] Error during sending firmware data. File transfer aborted. "),
              lines.end());
    EXPECT_EQ(lines.back(), "Updated 1 of 2 displays.");
}

TEST_F(UpdateAll, JsonObjectsCarryTheDisplaysNumberAndEndWithASummary) {
    folder_.file("NEW.hex");
    addDisplay(84, 3, L"1084A1-24001");
    addDisplay(84, 4, L"1084A1-24002");
    expectedAtOnce_ = 2;
    open({.yes = true, .json = true, .numbered = true});
    EXPECT_EQ(updateAll(), kestrix::kExitSuccess);
    const std::vector<nlohmann::json> objects = outObjects();
    std::vector<int> results;
    for (const nlohmann::json& o : objects) {
        // at throws for a missing key, so an object without an event also fails the test.
        if (o.at("event") == "result") {
            results.push_back(o.at("display"));
            EXPECT_EQ(o.at("success"), true);
        }
    }
    // The results arrive in the order in which the displays finish, which can differ from run to
    // run.
    std::sort(results.begin(), results.end());
    EXPECT_EQ(results, (std::vector<int>{1, 2}));
    // Objects are compared by keys and values; the order in which the keys were printed does not
    // matter.
    EXPECT_EQ(objects.back(),
              (nlohmann::json{{"event", "summary"}, {"updated", 2}, {"displays", 2}}));
}

TEST_F(UpdateAll, OnATerminalEachDisplayHasALineOfTheBlock) {
    folder_.file("NEW.hex");
    addDisplay(84, 3, L"1084A1-24001");
    addDisplay(84, 4, L"1084A1-24002");
    expectedAtOnce_ = 2;
    open({.errorIsTerminal = true, .yes = true, .numbered = true});
    EXPECT_EQ(updateAll(), kestrix::kExitSuccess);
    const std::string shown = err();
    // Both lines of the block have to stand directly under each other in one drawing, with both
    // displays at 100 %.
    EXPECT_NE(shown.find("[1] [####################] 100 %  Sending firmware data complete.\n"
                         "[2] [####################] 100 %  Sending firmware data complete."),
              std::string::npos)
        << shown;
    // The block is redrawn in place: erased line by line, the cursor moved up.
    EXPECT_NE(shown.find("\r\x1b[K\x1b[A\r\x1b[K"), std::string::npos);
    // Clears a block of two lines from below: back to the start of the line, clear it, move up one
    // line, clear that one. At the end of the output it leaves the terminal without the block.
    const std::string erase = "\r\x1b[K\x1b[A\r\x1b[K";
    EXPECT_EQ(shown.substr(shown.size() - erase.size()), erase) << "erased at the end";
}

TEST_F(UpdateAll, DisplaysOfSeveralModelsAreNotUpdatedFromOneFolder) {
    folder_.file("NEW.hex");
    addDisplay(84, 3, L"1084A1-24001");
    // Another type and so another model, which makes one firmware folder wrong for one of the two
    // displays. The message names both, so that the user can update them one by one.
    addDisplay(5, 4, L"1005A1-24002");
    open({.yes = true, .numbered = true});
    try {
        updateAll();
        FAIL() << "one folder, two models";
    } catch (const kestrix::ToolFailure& failure) {
        EXPECT_EQ(failure.cause(), kestrix::Cause::Usage);
        EXPECT_EQ(std::string(failure.what()),
                  "--all updates displays of one model, as one folder holds the firmware of one "
                  "model; found Vivanta (1084A1-24001) at COM3, Corvelle (1005A1-24002) at COM4 "
                  "(update each one with --device N)");
    }
    // The mix of models has to be noticed before any upload starts, even though --yes was given.
    for (const WorkerScript& script : scripts_) {
        EXPECT_EQ(script.setup->log->count("firmware.loadFirmware"), 0);
    }
}

TEST_F(UpdateAll, OneConfirmationForAllOfThem) {
    folder_.file("NEW.hex");
    addDisplay(84, 3, L"1084A1-24001");
    addDisplay(84, 4, L"1084A1-24002");
    // Neither --yes nor a terminal for input, so nobody can answer, and that counts as an error in
    // usage.
    open({.numbered = true});
    try {
        updateAll();
        FAIL() << "no terminal and no --yes";
    } catch (const kestrix::ToolFailure& failure) {
        EXPECT_EQ(failure.cause(), kestrix::Cause::Usage);
        EXPECT_EQ(std::string(failure.what()),
                  "the update of 2 displays needs a Yes and there is no terminal to ask; --yes "
                  "answers Yes");
    }
    // Opened again with a terminal for input. The same displays can be used, as the first attempt
    // uploaded nothing.
    open({.inputIsTerminal = true, .numbered = true});
    // The answer must be waiting before updateAll asks; a No ends the update with a ToolFailure
    // too.
    type("n\n");
    EXPECT_THROW(updateAll(), kestrix::ToolFailure);
    EXPECT_EQ(err(),
              "Update these 2 displays from F at the same time?\n"
              "  [1] Vivanta (1084A1-24001) at COM3\n"
              "  [2] Vivanta (1084A1-24002) at COM4\n"
              "[y/N] ");
    // Covers both attempts, as the logs belong to the displays and not to the console.
    for (const WorkerScript& script : scripts_) {
        EXPECT_EQ(script.setup->log->count("firmware.loadFirmware"), 0);
    }
}

}  // namespace
}  // namespace kxtest
