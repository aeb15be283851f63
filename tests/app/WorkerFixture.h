/*
 * Runs one whole update against a scripted device and recorded dialogs. A test fills folder_ and
 * script_ first, then calls update(), which builds the device and the controller and returns once
 * updateDevice has returned. What the device was asked collects in the script's log and what the
 * user would have seen in dialogs_; the helpers read both back, so checks come after the update.
 * The virtual clock and the scripted ports stay installed for the life of the fixture.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/FirmwareUploadControler.h"
#include "app/FolderMemory.h"
#include "app/StringTable.h"
#include "devicelib/core/PortFactory.h"
#include "devicelib/platform/Clock.h"
#include "devicelib/platform/VirtualClock.h"
#include "tests/app/UpdaterTestSupport.h"
#include "tests/support/ScriptedPort.h"

namespace kxtest {

inline std::string appResource(const std::string& language) {
    // Binary mode keeps the bytes as stored, without line-end translation. A file that can't be
    // opened gives an empty string here, not an error.
    std::ifstream in(std::string(KX_APP_RESOURCES) + "/strings-" + language + ".txt",
                     std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One update of an UpdaterTestDevice from the given folder (as on the command line), with
// English texts, on the virtual clock.
class WorkerTest : public ::testing::Test {
protected:
    WorkerTest() { clock_.setRealSliceMilliseconds(1); }

    void makeDevice(std::uint8_t type) {
        device_ = UpdaterTestDevice::make(type, script_);
        controler_ = std::make_unique<FirmwareUploadControler>(dialogs_, texts_, memory_);
        controler_->setCommandLineFolder(folder_.path());
    }
    void update(std::uint8_t type) {
        makeDevice(type);
        controler_->updateDevice(*device_);
    }
    // The device calls, the folder's path written as "F", without clones.
    std::vector<std::string> calls() const {
        std::vector<std::string> result;
        for (std::string entry : script_.setup->log->entries()) {
            if (entry.find(".clone(") != std::string::npos) {
                continue;
            }
            // Searches again after each replacement, so an entry that holds the path twice is
            // rewritten in both places.
            for (std::size_t at; (at = entry.find(folder_.narrowPath())) != std::string::npos;) {
                entry.replace(at, folder_.narrowPath().size(), "F");
            }
            result.push_back(entry);
        }
        return result;
    }
    // The calls that start with `prefix`.
    std::vector<std::string> callsOf(const std::string& prefix) const {
        std::vector<std::string> result;
        for (const std::string& entry : calls()) {
            // A backward search from position 0 can match only at the start, which makes this a
            // prefix test.
            if (entry.rfind(prefix, 0) == 0) {
                result.push_back(entry);
            }
        }
        return result;
    }
    bool succeeded() const {
        return dialogs_.saw("info:Update Firmware|Sending firmware data complete.");
    }
    bool failed() const {
        return dialogs_.saw(
            "info:Update Firmware|Error during sending firmware data. File transfer aborted. ");
    }
    // Presses Cancel from inside a device call and waits until the UI thread has taken it.
    void cancelFromDeviceCall() {
        dialogs_.pressCancel();
        // Holds the device call open until the Cancel has reached the transfer. On a timeout
        // ASSERT_TRUE leaves only this function; the calling hook goes on.
        ASSERT_TRUE(eventually(
            [&] { return script_.setup->log->count("fileTransfer.cancelTransfer") > 0; }));
    }

    // Order matters: members are destroyed in reverse, so the controller goes before the dialogs,
    // texts and memory it was given, and each override goes before its clock or factory.
    ZoDor::VirtualClock clock_;
    ZoDor::ScopedClockOverride clockOverride_{clock_};
    ScriptedPortFactory ports_;
    ZoDor::ScopedPortFactoryOverride portsOverride_{ports_};
    TempFolder folder_;
    WorkerScript script_;
    FakeUpdateDialogs dialogs_;
    StringTable texts_{appResource("en")};
    NoFolderMemory memory_;
    std::unique_ptr<UpdaterTestDevice> device_;
    std::unique_ptr<FirmwareUploadControler> controler_;
};

}  // namespace kxtest
