#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/DeviceTexts.h"
#include "app/StringTable.h"
#include "app/UpdatePlan.h"
#include "app/UploadDialogLink.h"
#include "app/UploadProcessDialogNotifier.h"
#include "devicelib/core/FileTransferSink.h"
#include "devicelib/core/FirmwareUploadProgressSink.h"
#include "devicelib/core/SecondaryFirmwareUploadProgressSink.h"

namespace ZoDor {
class DeviceList;
class KestrixDevice;
}  // namespace ZoDor

class FolderMemory;
class UpdateDialogs;

// How updateDevice ended: before the worker (the user left at a question, or the front end
// refused the plan), or with the worker's result.
enum class UpdateResult { NotStarted, Succeeded, Failed };

// One firmware update, from the device search to the result message, independent of any
// user-interface toolkit: the front end supplies the dialogs (UpdateDialogs), the texts of
// its language (StringTable) and the remembered folder (FolderMemory).
//
// run: search, choice or confirmation, folder, plan (buildUpdatePlan), then the worker
// (uploadThread) while the progress dialog is shown, then the result message. The
// controller receives the library's progress reports as its three sinks and the dialog's
// Cancel as its notifier.
//
// Threads: run and onCancel on the UI thread; the worker and the sinks on the worker
// thread. The plan is complete before the worker starts; afterwards only the worker touches
// the plan and the progress amounts. The worker is joined before run returns (and so before
// the device list that owns the device is destroyed); after Cancel it starts no further
// device call and touches no dialog.
class FirmwareUploadControler : public ZoDor::FirmwareUploadProgressSink,
                                public ZoDor::SecondaryFirmwareUploadProgressSink,
                                public ZoDor::FileTransferSink,
                                public UploadProcessDialogNotifier {
public:
    using DeviceListFactory = std::function<std::unique_ptr<ZoDor::DeviceList>()>;

    // `makeDeviceList` gives the list to search (a plain DeviceList when empty). All three
    // references must outlive the controller.
    FirmwareUploadControler(UpdateDialogs& dialogs, const StringTable& texts,
                            FolderMemory& folderMemory, DeviceListFactory makeDeviceList = {});
    FirmwareUploadControler(const FirmwareUploadControler&) = delete;
    FirmwareUploadControler& operator=(const FirmwareUploadControler&) = delete;
    ~FirmwareUploadControler() override;

    // The program's command line, which is the whole folder path (no quotes removed); an
    // empty one means none. Looks for the main firmware there.
    void setCommandLineFolder(std::wstring_view commandLine);

    // The update sequence. All outcomes are shown to the user.
    void run();
    // The choice among the devices a search found: none (the no-device message), the one
    // device after its confirmation, or the chooser's choice. Null when there is nothing to
    // update.
    ZoDor::KestrixDevice* chooseDevice(ZoDor::DeviceList& list);
    // The confirmation question for `device`; true only for Yes.
    bool confirmUpdate(const ZoDor::KestrixDevice& device);
    // From the folder choice on, for a chosen device (owned by the caller, alive until this
    // returns). The result message has been shown when this returns Succeeded or Failed.
    UpdateResult updateDevice(ZoDor::KestrixDevice& device);

    // The device to update (not owned); updateDevice sets it too.
    void setDevice(ZoDor::KestrixDevice& device) { device_ = &device; }
    // Finds the main firmware ("*.h00", else "*.hex" other than "8051.hex") in `folder` and
    // sets firmwareFile.
    bool checkFirmwareFolder(std::wstring_view folder);
    // Finds "PlanovaBluetooth.hex" or "Planova.hex" in `folder` and sets firmwareFile.
    bool checkPlanovaFirmwareFolder(std::wstring_view folder, bool bluetooth);
    // Fills the plan's system and processor files for the chosen device from the folder.
    void buildUpdatePlan();

    // The worker thread's body; nothing without a controller.
    static void uploadThread(FirmwareUploadControler* controler);

    void onProgress(ZoDor::KestrixDevice* sender, std::wstring_view fileName,
                    std::uint32_t fileNumber, std::uint32_t fileCount, std::uint64_t totalAmount,
                    std::uint64_t secondTotal, std::uint64_t amountDone,
                    std::uint64_t secondAmountDone) override;
    void onStep(ZoDor::KestrixDevice* sender, ZoDor::UploadStep step) override;
    void onProgress(ZoDor::KestrixDevice* sender, ZoDor::SecondaryProcessor processor,
                    std::wstring_view fileName, int percent) override;
    // The user pressed Cancel (UI thread): stops the worker and the device's transfer, then
    // gives the device 5000 ms to abort.
    void onCancel() override;

    const UpdatePlan& plan() const { return plan_; }
    const std::wstring& folder() const { return folder_; }
    bool pathGiven() const { return pathGiven_; }
    // The overall amount behind the bar (0 until the first progress report).
    std::uint64_t grandTotal() const { return grandTotal_; }
    std::uint64_t doneAmount() const { return doneAmount_; }
    bool keepGoing() const { return keepGoing_.load(); }
    // The last problem the worker met (the library's message with the step it came from),
    // empty when it met none. Read it after updateDevice has returned.
    const std::wstring& lastProblem() const { return lastProblem_; }

private:
    bool chooseFolder();
    UpdateResult runWorkerWithDialog();
    // A problem of the worker: kept for lastProblem and told on the debug channel.
    void reportProblem(std::wstring_view what, std::wstring_view detail);

    // The worker's steps; each returns false when the update is to end as failed.
    void work();
    bool uploadSteps();
    bool sendFileSystemFiles();
    bool sendSingleFiles();
    bool updateProcessors();
    bool sendSystemFile(const std::optional<std::wstring>& localPath, std::wstring_view targetName);
    bool updateBrailleProcessor();
    bool updateUsbProcessor();
    bool sendBrailleTable(std::wstring_view path);
    void waitUntilAvailable();
    std::uint64_t getLocalFileSize(std::wstring_view name) const;
    // The directory change after a single file; a device without directories refuses it as
    // not supported, which is fine.
    void changeToSystemFolder();

    // Waits `ms` on the process clock, ending early on Cancel; false when cancelled.
    bool pause(std::uint32_t ms) const;
    void showStatus(int textId);
    void moveBarTo(std::uint64_t amount);
    // Sends a new bar position (0 to 100) to the dialog; never one below a position shown.
    void setBar(int position);
    void computeGrandTotal(bool fileSystemFormula);
    // After Cancel (worker thread, inside a transfer's report): cancels the device's transfer
    // again and is true.
    bool cancelAgainIfCancelled();

    UpdateDialogs& dialogs_;
    const StringTable& texts_;
    DeviceTexts deviceTexts_;
    FolderMemory& folderMemory_;
    DeviceListFactory makeDeviceList_;

    ZoDor::KestrixDevice* device_ = nullptr;
    int phase_ = 0;
    bool pathGiven_ = false;
    std::wstring folder_;
    UpdatePlan plan_;
    UploadDialogLink link_;
    std::uint64_t grandTotal_ = 0;
    std::uint64_t doneAmount_ = 0;
    std::uint8_t type_ = 0;
    int lastBarPosition_ = -1;
    std::wstring lastProblem_;  // worker thread; read after the join
    std::atomic<bool> keepGoing_{true};
};
