/*
 * Runs the update sequence without a user or a real display. FakeUpdateDialogs answers from
 * scripted fields and records each event, and its progress dialog turns the calling thread into a
 * small UI loop that is woken through wake(). UpdaterTestDevice hands out fake strategies that
 * share one setup and log. The dialog's loop flags and recordings are guarded by mutex_, which is
 * released before test callbacks, the link or the notifier are called, since these may come back
 * into the same object.
 */
#include "tests/app/UpdaterTestSupport.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "app/UploadProcessDialogNotifier.h"
#include "devicelib/platform/Text.h"

namespace kxtest {

TempFolder::TempFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kestrix-updater-test-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so the pattern must be writable and holds
    // the real folder name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
}

void TempFolder::file(const std::string& name, const std::string& content) {
    const std::filesystem::path target = std::filesystem::path(path_) / name;
    std::filesystem::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary);
    out << content;
}

void TempFolder::folder(const std::string& name) {
    std::filesystem::create_directories(std::filesystem::path(path_) / name);
}

std::wstring TempFolder::path() const { return ZoDor::fromUtf8(path_); }

std::wstring TempFolder::pathOf(const std::string& name) const {
    return ZoDor::fromUtf8(path_ + "/" + name);
}

bool writeSampleFolder(const TempFolder& folder) {
    // The quotes keep a folder path with blanks in one argument. Only standard output is
    // discarded, so error messages of the script still reach the test log.
    const std::string command = std::string(KX_PROJECT_ROOT) +
                                "/scripts/make-sample-firmware.sh '" + folder.narrowPath() +
                                "' >/dev/null";
    return std::system(command.c_str()) == 0;
}

std::vector<std::uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ---- dialogs -----------------------------------------------------------------------------

void FakeUpdateDialogs::record(std::string event) {
    // The mutex is not recursive, so callers must not hold it when they record an event.
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(std::move(event));
}

void FakeUpdateDialogs::pressCancel() {
    // The flag is kept, so a press that comes before the progress dialog opens still cancels it.
    std::lock_guard<std::mutex> lock(mutex_);
    cancelPressed_ = true;
    changed_.notify_all();
}

std::vector<std::string> FakeUpdateDialogs::events() const {
    // Returns a copy taken under the lock, so a test can look at it while the worker is still
    // adding events.
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

std::vector<std::wstring> FakeUpdateDialogs::statuses() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return statuses_;
}

std::vector<int> FakeUpdateDialogs::barPositions() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return bars_;
}

int FakeUpdateDialogs::retryQuestions() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return retries_;
}

bool FakeUpdateDialogs::saw(const std::string& prefix) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& event : events_) {
        // Searching backwards from position 0 can match only at the start: "status:" finds
        // "status:Done" but not "end:status:".
        if (event.rfind(prefix, 0) == 0) {
            return true;
        }
    }
    return false;
}

void FakeUpdateDialogs::searchStarted() { record("searchStarted"); }

void FakeUpdateDialogs::searchEnded() { record("searchEnded"); }

void FakeUpdateDialogs::showInformation(std::wstring_view caption, std::wstring_view text) {
    record("info:" + narrow(caption) + "|" + narrow(text));
}

bool FakeUpdateDialogs::askYesNo(std::wstring_view caption, std::wstring_view text) {
    record("question:" + narrow(caption) + "|" + narrow(text));
    return answerYes;
}

int FakeUpdateDialogs::chooseDevice(const std::vector<std::wstring>& entries) {
    std::string line = "chooser:";
    for (const std::wstring& entry : entries) {
        line += "[" + narrow(entry) + "]";
    }
    record(line);
    return chosenDevice;
}

bool FakeUpdateDialogs::chooseFolder(std::wstring_view title, std::wstring_view initialFolder,
                                     std::wstring& folder) {
    record("folder:" + narrow(title) + "|" + narrow(initialFolder));
    // Without a scripted folder this acts as a cancelled choice and leaves `folder` untouched.
    if (!chosenFolder) {
        return false;
    }
    folder = *chosenFolder;
    return true;
}

int FakeUpdateDialogs::runUploadDialog(std::wstring_view deviceText, UploadDialogLink& link,
                                       UploadProcessDialogNotifier& notifier) {
    record("progress:" + narrow(deviceText));
    {
        // The flags are set before the link opens, because from then on requests may arrive.
        // Resetting ended_ later could wipe out an end that was already reported.
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = false;
        cancelPressed_ = cancelPressed_ || cancelAtOnce;
    }
    link.open(*this, *this);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // The condition is tested before sleeping, so a wake or Cancel that arrived before this
        // wait is not lost. An end is handled first, then pending requests, then Cancel.
        changed_.wait(lock, [&] { return woken_ || cancelPressed_ || ended_; });
        if (ended_) {
            return result_;
        }
        if (woken_) {
            // Cleared before the requests run, so a wake that arrives meanwhile causes another
            // turn. The lock is released because showStatus, moveBar, askRetry and endDialog take
            // it themselves.
            woken_ = false;
            lock.unlock();
            link.runPending();
            lock.lock();
            continue;
        }
        // The notifier hears of the Cancel before "cancelled" is recorded, and afterCancel runs
        // last, so it can already find that event.
        lock.unlock();
        notifier.onCancel();
        record("cancelled");
        if (afterCancel) {
            afterCancel();
        }
        return -1;
    }
}

void FakeUpdateDialogs::showStatus(std::wstring_view text) {
    {
        // The lock ends with this block because record takes it again. The callback below also
        // runs unlocked and may therefore call pressCancel or read the recordings.
        std::lock_guard<std::mutex> lock(mutex_);
        statuses_.emplace_back(text);
    }
    record("status:" + narrow(text));
    if (onStatus) {
        onStatus(std::wstring(text));
    }
}

void FakeUpdateDialogs::moveBar(int position) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Bar positions go only into their own list, so they do not appear among the events.
        bars_.push_back(position);
    }
    if (onBar) {
        onBar(position);
    }
}

bool FakeUpdateDialogs::askRetry(std::wstring_view caption, std::wstring_view text) {
    record("retry:" + narrow(caption) + "|" + narrow(text));
    std::lock_guard<std::mutex> lock(mutex_);
    // The count goes up even when the answers have run out. With retryAnswers {true}, the first
    // question gives true, the second false, and retryQuestions() then returns 2.
    const std::size_t turn = static_cast<std::size_t>(retries_++);
    return turn < retryAnswers.size() && retryAnswers[turn];
}

void FakeUpdateDialogs::endDialog(int result) {
    record("end:" + std::to_string(result));
    std::lock_guard<std::mutex> lock(mutex_);
    // There is no notification here: when called from runPending, control returns to the loop,
    // which tests ended_ before it sleeps again.
    ended_ = true;
    result_ = result;
}

void FakeUpdateDialogs::wake() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Several wakes before the loop's next turn merge into one runPending call.
    woken_ = true;
    changed_.notify_all();
}

// ---- device ------------------------------------------------------------------------------

UpdaterTestDevice::UpdaterTestDevice(const ZoDor::KestrixDevice& base, WorkerScript script)
    : ZoDor::KestrixDevice(base), script_(std::move(script)) {}

std::unique_ptr<UpdaterTestDevice> UpdaterTestDevice::make(std::uint8_t type,
                                                           const WorkerScript& script,
                                                           int comPort) {
    const std::unique_ptr<ZoDor::KestrixDevice> base =
        ZoDor::KestrixDevice::assemble(comPort, L"", type, ZoDor::StrategySet{});
    // The device keeps its own copy of the script, so functions replaced in the caller's script
    // later have no effect here, while setup and monitor stay shared. Plain new is used because
    // make_unique cannot reach the private constructor.
    std::unique_ptr<UpdaterTestDevice> device(new UpdaterTestDevice(*base, script));
    device->updateDeviceProperties();
    // Drops what building the device has logged, so a test sees just its own calls. Devices made
    // from the same script share this log, so making a second one also clears the entries of the
    // first.
    script.setup->log->clear();
    return device;
}

std::uint16_t UpdaterTestDevice::requestProtocolVersion(ZoDor::SerialPort&) {
    script_.setup->log->add("device.requestProtocolVersion()");
    return 0x0103;
}

std::unique_ptr<ZoDor::ServiceInfoMaintenanceStrategy> UpdaterTestDevice::createServiceInfoStrategy(
    std::uint16_t) {
    return std::make_unique<FakeServiceInfoStrategy>(script_.setup);
}

std::unique_ptr<ZoDor::SerialNumberRequestStrategy> UpdaterTestDevice::createSerialNumberStrategy(
    ZoDor::SerialPort&, std::uint16_t) {
    return std::make_unique<FakeSerialNumberStrategy>(script_.setup, script_.serialNumber);
}

std::unique_ptr<ZoDor::FirmwareUploadStrategy> UpdaterTestDevice::createFirmwareUploadStrategy(
    std::uint16_t) {
    auto fake = std::make_unique<FakeFirmwareUploadStrategy>(script_.setup);
    fake->processorUpdateAction = script_.processorUpdate;
    fake->firmwareSinkAction = script_.loadFirmware;
    return fake;
}

std::unique_ptr<ZoDor::FileTransferStrategy> UpdaterTestDevice::createFileTransferStrategy(
    std::uint16_t) {
    auto fake = std::make_unique<FakeFileTransferStrategy>(script_.setup);
    fake->receiveFileAction = script_.receiveFile;
    return fake;
}

std::unique_ptr<ZoDor::DeviceMaintenanceStrategy> UpdaterTestDevice::createMaintenanceStrategy(
    std::uint16_t) {
    return std::make_unique<FakeMaintenanceStrategy>(script_.setup);
}

std::unique_ptr<ZoDor::MonitorModeStrategy> UpdaterTestDevice::createMonitorModeStrategy(
    std::uint16_t) {
    return std::make_unique<FakeMonitorModeStrategy>(script_.setup, script_.monitor);
}

std::unique_ptr<ZoDor::FirmwareVersionRequestStrategy>
UpdaterTestDevice::createFirmwareVersionStrategy(ZoDor::SerialPort&, std::uint16_t) {
    // The function runs each time a strategy is built, so a test can report a new version after an
    // update by changing what it returns.
    return std::make_unique<FakeFirmwareVersionStrategy>(
        script_.setup, script_.firmwareVersion ? script_.firmwareVersion() : L"3.12");
}

std::unique_ptr<ZoDor::IsBluetoothVersionRequestStrategy>
UpdaterTestDevice::createBluetoothVersionStrategy(ZoDor::SerialPort&, std::uint16_t) {
    return std::make_unique<FakeBluetoothStrategy>(script_.setup);
}

}  // namespace kxtest
