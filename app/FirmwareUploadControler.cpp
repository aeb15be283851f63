// The update sequence on the UI thread: entry, search, choice, folder, worker start and
// result. The plan, the worker and the progress reports have files of their own.
#include "app/FirmwareUploadControler.h"

#include <thread>
#include <vector>

#include "app/FolderMemory.h"
#include "app/FolderSearch.h"
#include "app/UpdateDialogs.h"
#include "app/UpdaterConstants.h"
#include "app/UpdaterTexts.h"
#include "devicelib/core/DeviceList.h"
#include "devicelib/core/KestrixDevice.h"
#include "devicelib/core/error/KxException.h"
#include "devicelib/platform/Clock.h"
#include "devicelib/platform/Text.h"
#include "devicelib/port/ComPortList.h"

namespace {

constexpr std::wstring_view kFirstFirmwarePattern = L"*.h00";
constexpr std::wstring_view kFirmwarePattern = L"*.hex";
// This name also matches "*.hex" but belongs to the braille processor, so the main firmware search
// has to pass over it.
constexpr std::wstring_view kBrailleProcessorName = L"8051.hex";
constexpr std::wstring_view kPlanovaFirmware = L"Planova.hex";
constexpr std::wstring_view kPlanovaBluetoothFirmware = L"PlanovaBluetooth.hex";
constexpr std::uint32_t kCancelSettleMs = 5000;

// Keeps the search's wait cursor up until the search has returned, also on failure.
class SearchCursor {
public:
    explicit SearchCursor(UpdateDialogs& dialogs) : dialogs_(dialogs) { dialogs_.searchStarted(); }
    ~SearchCursor() { dialogs_.searchEnded(); }
    // A copy would call searchEnded a second time.
    SearchCursor(const SearchCursor&) = delete;
    SearchCursor& operator=(const SearchCursor&) = delete;

private:
    UpdateDialogs& dialogs_;
};

}  // namespace

FirmwareUploadControler::FirmwareUploadControler(UpdateDialogs& dialogs, const StringTable& texts,
                                                 FolderMemory& folderMemory,
                                                 DeviceListFactory makeDeviceList)
    : dialogs_(dialogs),
      texts_(texts),
      deviceTexts_(texts),
      folderMemory_(folderMemory),
      makeDeviceList_(std::move(makeDeviceList)) {
    // Calling an empty std::function throws, so the default is put in here and run can call the
    // factory unchecked.
    if (!makeDeviceList_) {
        makeDeviceList_ = [] { return std::make_unique<ZoDor::DeviceList>(); };
    }
}

FirmwareUploadControler::~FirmwareUploadControler() = default;

void FirmwareUploadControler::setCommandLineFolder(std::wstring_view commandLine) {
    // Depends on the text alone: a given folder without firmware still keeps updateDevice from
    // asking for another.
    pathGiven_ = !commandLine.empty();
    folder_ = ZoDor::cutText(commandLine, ZoDor::kMaxNameChars);
    // The check writes to the plan only on success, so a failed one has to clear what an earlier
    // call left.
    if (!checkFirmwareFolder(folder_)) {
        plan_.firmwareFile.clear();
        plan_.firmwareSize = 0;
    }
}

void FirmwareUploadControler::run() {
    // Declared outside the search block because the chosen device belongs to the list and must
    // live until updateDevice has returned.
    std::unique_ptr<ZoDor::DeviceList> list;
    {
        // The block ends the wait cursor before chooseDevice shows its first dialog.
        SearchCursor cursor(dialogs_);
        std::vector<int> comPorts;
        ZoDor::listComPorts(comPorts);
        list = makeDeviceList_();
        list->searchDevicesParallel({ZoDor::DeviceList::kComPorts, ZoDor::DeviceList::kUsbHid},
                                    comPorts, {UpdaterServices::kFirmwareUpload}, nullptr);
    }
    if (ZoDor::KestrixDevice* device = chooseDevice(*list)) {
        updateDevice(*device);
    }
}

ZoDor::KestrixDevice* FirmwareUploadControler::chooseDevice(ZoDor::DeviceList& list) {
    const int count = list.getNumberOfDevices();
    if (count == 0) {
        dialogs_.showInformation(texts_.loadString(UpdaterText::kCaption),
                                 texts_.loadString(UpdaterText::kNoDeviceFound));
        return nullptr;
    }
    // A single device gets a yes/no question; with several, the pick in the chooser already counts
    // as consent and no question follows.
    if (count == 1) {
        ZoDor::KestrixDevice* device = list.getDevice(0);
        return confirmUpdate(*device) ? device : nullptr;
    }
    std::vector<std::wstring> entries;
    entries.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        entries.push_back(deviceTexts_.deviceText(*list.getDevice(i)));
    }
    const int chosen = dialogs_.chooseDevice(entries);
    // Entries were added in list order, so the chooser's index is also the device's index; a value
    // outside 0 to count - 1 means no choice.
    return chosen >= 0 && chosen < count ? list.getDevice(chosen) : nullptr;
}

bool FirmwareUploadControler::confirmUpdate(const ZoDor::KestrixDevice& device) {
    return dialogs_.askYesNo(texts_.loadString(UpdaterText::kCaption),
                             deviceTexts_.confirmationQuestion(device));
}

UpdateResult FirmwareUploadControler::updateDevice(ZoDor::KestrixDevice& device) {
    // Must come first: chooseFolder and buildUpdatePlan both read device_.
    device_ = &device;
    if (!pathGiven_ && !chooseFolder()) {
        return UpdateResult::NotStarted;
    }
    buildUpdatePlan();
    // The last way out before the worker thread exists, so nothing has to be stopped or joined
    // here.
    if (!dialogs_.planReady(plan_, folder_)) {
        return UpdateResult::NotStarted;
    }
    return runWorkerWithDialog();
}

bool FirmwareUploadControler::chooseFolder() {
    const std::wstring initial =
        ZoDor::cutText(folderMemory_.readLastUpdaterPath().value_or(L""), ZoDor::kMaxNameChars);
    std::wstring chosen;
    if (!dialogs_.chooseFolder(texts_.loadString(UpdaterText::kChooseFolderTitle), initial,
                               chosen)) {
        // Leaving the folder dialog keeps folder_, the plan and the remembered path as they were.
        return false;
    }
    folder_ = ZoDor::cutText(chosen, ZoDor::kMaxNameChars);
    bool found = false;
    if (device_->isPlanova()) {
        // A variant the device never answered counts as the plain one.
        bool bluetooth = false;
        try {
            bluetooth = device_->isBluetoothVersion();
        } catch (const ZoDor::KxException&) {
            bluetooth = false;
        }
        found = checkPlanovaFirmwareFolder(folder_, bluetooth);
    } else {
        found = checkFirmwareFolder(folder_);
    }
    // Missing main firmware does not end the update here: its fields are cleared, the folder is
    // still remembered, and planReady gets to see the plan.
    if (!found) {
        plan_.firmwareFile.clear();
        plan_.firmwareSize = 0;
    }
    folderMemory_.writeLastUpdaterPath(folder_);
    return true;
}

UpdateResult FirmwareUploadControler::runWorkerWithDialog() {
    // Built before the thread starts, so this thread does not query the device while the worker is
    // using it.
    const std::wstring deviceText = deviceTexts_.deviceText(*device_);
    std::thread worker(uploadThread, this);
    int result = -1;
    try {
        result = dialogs_.runUploadDialog(deviceText, link_, *this);
    } catch (...) {
        // Destroying a joinable std::thread terminates the program, so the worker must be joined
        // before the exception goes on. The flag, the link and the transfer are dealt with first,
        // since otherwise the join could wait for the whole upload.
        keepGoing_ = false;
        link_.close();
        device_->cancelTransfer();
        worker.join();
        throw;
    }
    // The dialog is gone by now, so the link is closed before waiting for the worker, whose
    // further requests are then dropped.
    link_.close();
    worker.join();
    // Both sides must report 0: a dialog result of 0 with another value from the worker still
    // counts as failed. The worker's value is read after the join, when it can no longer change.
    const bool success = result == 0 && link_.finishedWith() == 0;
    dialogs_.showInformation(
        texts_.loadString(UpdaterText::kCaption),
        texts_.loadString(success ? UpdaterText::kUpdateComplete : UpdaterText::kUpdateFailed));
    return success ? UpdateResult::Succeeded : UpdateResult::Failed;
}

bool FirmwareUploadControler::checkFirmwareFolder(std::wstring_view folder) {
    if (!FolderSearch::exists(folder)) {
        return false;
    }
    // An "*.h00" file wins over "*.hex" files; if its path cannot be joined, the search goes on
    // with those.
    if (auto first = FolderSearch::findFirst(folder, kFirstFirmwarePattern)) {
        if (auto path = FolderSearch::join(folder, first->name)) {
            // Only the path is set here; the size comes from the total in the first firmware
            // progress report.
            plan_.firmwareFile = *path;
            return true;
        }
    }
    for (const FolderSearch::Match& match : FolderSearch::find(folder, kFirmwarePattern)) {
        if (FolderSearch::sameName(match.name, kBrailleProcessorName)) {
            continue;
        }
        if (auto path = FolderSearch::join(folder, match.name)) {
            plan_.firmwareFile = *path;
            return true;
        }
    }
    return false;
}

bool FirmwareUploadControler::checkPlanovaFirmwareFolder(std::wstring_view folder, bool bluetooth) {
    if (!FolderSearch::exists(folder)) {
        return false;
    }
    // The two variants do not stand in for each other: a Bluetooth device with only "Planova.hex"
    // in the folder gets false.
    const std::wstring_view name = bluetooth ? kPlanovaBluetoothFirmware : kPlanovaFirmware;
    for (const FolderSearch::Match& match : FolderSearch::find(folder, L"*.hex")) {
        if (FolderSearch::sameName(match.name, name)) {
            if (auto path = FolderSearch::join(folder, match.name)) {
                plan_.firmwareFile = *path;
                return true;
            }
        }
    }
    return false;
}

void FirmwareUploadControler::onCancel() {
    // Set before the transfer is cancelled, so that a progress report arriving on the worker
    // thread afterwards sees the flag and repeats the cancel.
    keepGoing_ = false;
    // From here on the worker's dialog requests are dropped.
    link_.close();
    if (device_ != nullptr) {
        device_->cancelTransfer();
        // Blocks the calling thread for the full 5000 ms, even if the device stops sooner.
        ZoDor::currentClock().sleep(kCancelSettleMs);
    }
}
