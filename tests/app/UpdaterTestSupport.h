#pragma once

// Test support for the update engine: a firmware folder on disk, recording dialogs whose
// progress dialog runs a small UI loop on the thread that called run, and a device whose
// eight strategies are the recording fakes, also after updateDeviceProperties.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/FolderMemory.h"
#include "app/UpdateDialogs.h"
#include "app/UploadDialogLink.h"
#include "app/UploadProgressView.h"
#include "devicelib/core/DeviceList.h"
#include "devicelib/core/KestrixDevice.h"
#include "tests/support/FakeStrategies.h"

namespace kxtest {

// A fresh folder under the temporary directory, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // Writes `content` into the file `name` (folders on the way are made).
    void file(const std::string& name, const std::string& content = "x");
    void folder(const std::string& name);
    std::wstring path() const;
    std::wstring pathOf(const std::string& name) const;
    const std::string& narrowPath() const { return path_; }

private:
    std::string path_;
};

// Writes the sample firmware folder of scripts/make-sample-firmware.sh into `folder` (its
// groups "vivanta", "corvelle" and "planova" below it); false when the script fails.
bool writeSampleFolder(const TempFolder& folder);

// The bytes of a local file; empty when it cannot be read.
std::vector<std::uint8_t> fileBytes(const std::string& path);

// The dialogs of the sequence, answering from a script and recording what they were shown
// (one line per call, in order). The progress dialog opens the link and serves the worker's
// requests on the calling thread until the worker ends it or a Cancel is requested.
class FakeUpdateDialogs final : public UpdateDialogs, public UploadProgressView, public UiWakeup {
public:
    // Script.
    bool answerYes = true;
    int chosenDevice = 0;
    std::optional<std::wstring> chosenFolder;
    // Answers of the retry question in turn; Cancel once they run out.
    std::vector<bool> retryAnswers;
    // Cancel as soon as the progress dialog is up.
    bool cancelAtOnce = false;
    // Runs on the dialog's thread once its Cancel has been handled.
    std::function<void()> afterCancel;
    // Runs on the UI thread when a status text is shown.
    std::function<void(const std::wstring&)> onStatus;
    // Runs on the UI thread when the bar moves.
    std::function<void(int)> onBar;

    // Any thread: the user presses Cancel at the UI loop's next turn.
    void pressCancel();

    std::vector<std::string> events() const;
    std::vector<std::wstring> statuses() const;
    std::vector<int> barPositions() const;
    int retryQuestions() const;
    // Whether an event starts with `prefix`.
    bool saw(const std::string& prefix) const;

    void searchStarted() override;
    void searchEnded() override;
    void showInformation(std::wstring_view caption, std::wstring_view text) override;
    bool askYesNo(std::wstring_view caption, std::wstring_view text) override;
    int chooseDevice(const std::vector<std::wstring>& entries) override;
    bool chooseFolder(std::wstring_view title, std::wstring_view initialFolder,
                      std::wstring& folder) override;
    int runUploadDialog(std::wstring_view deviceText, UploadDialogLink& link,
                        UploadProcessDialogNotifier& notifier) override;

    void showStatus(std::wstring_view text) override;
    void moveBar(int position) override;
    bool askRetry(std::wstring_view caption, std::wstring_view text) override;
    void endDialog(int result) override;

    void wake() override;

private:
    void record(std::string event);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
    std::vector<std::wstring> statuses_;
    std::vector<int> bars_;
    int retries_ = 0;
    bool woken_ = false;
    bool cancelPressed_ = false;
    bool ended_ = false;
    int result_ = -1;
};

// Remembers one folder in memory.
class MemoryFolderMemory final : public FolderMemory {
public:
    std::optional<std::wstring> readLastUpdaterPath() override { return remembered; }
    void writeLastUpdaterPath(std::wstring_view folder) override {
        remembered = std::wstring(folder);
        ++writes;
    }
    std::optional<std::wstring> remembered;
    int writes = 0;
};

// What the fakes of an UpdaterTestDevice do, shared by every set it builds.
struct WorkerScript {
    std::shared_ptr<FakeSetup> setup = std::make_shared<FakeSetup>();
    std::shared_ptr<MonitorControl> monitor = std::make_shared<MonitorControl>();
    std::function<void(ZoDor::KestrixDevice&, ZoDor::FileTransferSink*)> receiveFile;
    std::function<void(ZoDor::SecondaryFirmwareUploadProgressSink*)> processorUpdate;
    std::function<void(ZoDor::FirmwareUploadProgressSink*)> loadFirmware;
    // The firmware version each new set of strategies reads ("3.12" when not set).
    std::function<std::wstring()> firmwareVersion;
    std::wstring serialNumber = L"1084A1-24001";
};

// A device of `type` on a scripted port whose strategies are always the fakes of `script`:
// the protocol-version request answers 1.3 without port traffic and every strategy built
// for it is a fake (logged as "device.requestProtocolVersion()"). The log starts empty.
class UpdaterTestDevice final : public ZoDor::KestrixDevice {
public:
    static std::unique_ptr<UpdaterTestDevice> make(std::uint8_t type, const WorkerScript& script,
                                                   int comPort = 3);

    std::uint16_t requestProtocolVersion(ZoDor::SerialPort& port) override;
    std::unique_ptr<ZoDor::ServiceInfoMaintenanceStrategy> createServiceInfoStrategy(
        std::uint16_t version) override;
    std::unique_ptr<ZoDor::SerialNumberRequestStrategy> createSerialNumberStrategy(
        ZoDor::SerialPort& port, std::uint16_t version) override;
    std::unique_ptr<ZoDor::FirmwareUploadStrategy> createFirmwareUploadStrategy(
        std::uint16_t version) override;
    std::unique_ptr<ZoDor::FileTransferStrategy> createFileTransferStrategy(
        std::uint16_t version) override;
    std::unique_ptr<ZoDor::DeviceMaintenanceStrategy> createMaintenanceStrategy(
        std::uint16_t version) override;
    std::unique_ptr<ZoDor::MonitorModeStrategy> createMonitorModeStrategy(
        std::uint16_t version) override;
    std::unique_ptr<ZoDor::FirmwareVersionRequestStrategy> createFirmwareVersionStrategy(
        ZoDor::SerialPort& port, std::uint16_t version) override;
    std::unique_ptr<ZoDor::IsBluetoothVersionRequestStrategy> createBluetoothVersionStrategy(
        ZoDor::SerialPort& port, std::uint16_t version) override;

private:
    UpdaterTestDevice(const ZoDor::KestrixDevice& base, WorkerScript script);

    WorkerScript script_;
};

// The real search over the simulated displays' ports, with the HID paths given. It records
// the services the sequence asks for.
class IdentifyingDeviceList final : public ZoDor::DeviceList {
public:
    IdentifyingDeviceList(std::vector<std::wstring> hidPaths, std::set<int>& requested)
        : hidPaths_(std::move(hidPaths)), requested_(requested) {}

    void searchDevicesParallel(std::set<int> portKinds, std::vector<int> comPorts,
                               std::set<int> requiredServices,
                               ZoDor::DeviceSearchObserver* observer) override {
        requested_ = requiredServices;
        DeviceList::searchDevicesParallel(std::move(portKinds), std::move(comPorts),
                                          std::move(requiredServices), observer);
    }

protected:
    std::vector<std::wstring> listHidDevicePaths() override { return hidPaths_; }

private:
    std::vector<std::wstring> hidPaths_;
    std::set<int>& requested_;
};

}  // namespace kxtest
