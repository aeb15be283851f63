// uploadThread: the worker's steps, their retries and waits. Every device call is preceded
// by a look at keepGoing, so that after Cancel nothing more is started.
#include <span>
#include <string_view>
#include <vector>

#include "app/BrailleTable.h"
#include "app/FirmwareUploadControler.h"
#include "app/FolderSearch.h"
#include "app/TableSlotChoice.h"
#include "app/UpdaterConstants.h"
#include "app/UpdaterTexts.h"
#include "devicelib/core/KestrixDevice.h"
#include "devicelib/core/error/Exceptions.h"
#include "devicelib/platform/Clock.h"
#include "devicelib/platform/DebugOutput.h"
#include "devicelib/platform/Text.h"
#include "devicelib/transfer/BrailleTablesNames.h"

namespace {

constexpr std::uint32_t kStartWaitMs = 1000;
// The status lines and the bar need the progress dialog; the worker gives it this long to
// come up (a dialog that is up already costs nothing).
constexpr std::uint32_t kDialogOpenWaitMs = 5000;
// This wait also follows a failed firmware upload, because uploadSteps looks at the result only
// after the pause.
constexpr std::uint32_t kAfterFirmwareWaitMs = 2000;
constexpr std::uint32_t kBeforePropertiesWaitMs = 10000;
constexpr std::uint32_t kBeforeFoldersWaitMs = 1000;
constexpr std::uint32_t kBeforeRootWaitMs = 3000;
constexpr std::uint32_t kBeforeSystemFolderWaitMs = 3000;
constexpr std::uint32_t kAfterAttemptWaitMs = 1000;
constexpr std::uint32_t kEndWaitMs = 1000;
// Longest single sleep inside pause, and so roughly the longest time a waiting worker needs to
// notice Cancel.
constexpr std::uint32_t kWaitSliceMs = 100;
constexpr int kFileTries = 20;
// Tries granted each time the user agrees to go on. A file that keeps failing is sent 20 times,
// then the question comes, then 5 more times, then the question again.
constexpr int kFileTriesAfterRetry = 5;
constexpr int kTableNameTries = 10;
constexpr int kBrailleProcessorAttempts = 5;
constexpr int kUsbProcessorAttempts = 2;
// One poll per kAfterAttemptWaitMs, so 60 polls make about a minute of waiting for one file.
constexpr int kAvailabilityPolls = 60;
constexpr int kTableNumber = 0;
constexpr int kBarEnd = 100;
constexpr std::uint8_t kFileAttribute = 1;

constexpr std::wstring_view kSystemFolder = L"/KXSYS";
constexpr std::wstring_view kLanguageFolder = L"/KXSYS/LANGUAGE";
constexpr std::wstring_view kTutorialFolder = L"/KXSYS/TUTORIALS";
constexpr std::wstring_view kRootFolder = L"/";

// Phase numbers are labels, not a running order: sendSingleFiles goes through 2, 3, 4, 6, 5, 9,
// and three rows of kListSteps share 10.
constexpr int kPhaseFirmware = 1;
constexpr int kPhaseBrailleProcessor = 7;
constexpr int kPhaseUsbProcessor = 8;
constexpr int kPhaseSystemFiles = 11;

// Decides whether waitUntilAvailable runs before a file: Always does so on every device type,
// OnlyForAlwaysType just when type_ equals kAlwaysAvailabilityType.
enum class Availability { OnlyForAlwaysType, Always };

// One row sends a whole list of the plan into one device folder. The lists hold bare names, which
// sendFileSystemFiles joins with folder_ and also uses as the target names.
struct ListStep {
    // A pointer to member lets the table be constexpr without a plan; plan_.*step.names picks the
    // list at run time.
    const std::vector<std::wstring> UpdatePlan::*names;
    std::wstring_view folder;
    int phase;
    int textId;
    Availability availability;
};

// The rows run from top to bottom, and a failure in one row keeps the files of the later rows from
// being sent.
constexpr ListStep kListSteps[] = {
    {&UpdatePlan::languageFiles, kLanguageFolder, 11, UpdaterText::kSendingSystemFiles,
     Availability::OnlyForAlwaysType},
    {&UpdatePlan::hangmanLists, kLanguageFolder, 9, UpdaterText::kSendingWordLists,
     Availability::OnlyForAlwaysType},
    {&UpdatePlan::musicFiles, kSystemFolder, 10, UpdaterText::kSendingMusicFiles,
     Availability::Always},
    {&UpdatePlan::tutorialFiles, kTutorialFolder, 10, UpdaterText::kSendingTutorialFiles,
     Availability::Always},
    {&UpdatePlan::demoFiles, kSystemFolder, 10, UpdaterText::kSendingTutorialFiles,
     Availability::Always},
};

enum class Sender { SystemFile, BrailleTable };

// One row sends at most one file. An empty path in the plan means the row is skipped, together
// with its wait and its folder change.
struct SingleStep {
    // A complete local path, handed on as it stands, unlike the bare names behind ListStep.
    std::wstring UpdatePlan::*path;
    int phase;
    int textId;
    // Zero means no wait at all.
    std::uint32_t waitBeforeMs;
    Sender sender;
    // Used with Sender::SystemFile only; sendBrailleTable takes the table's name from the loaded
    // table.
    std::wstring_view targetName;
    std::uint64_t UpdatePlan::*size;
    // Asks for a change back to the system folder after the file. It takes effect just for device
    // types in kSystemFileTypes.
    bool systemFolderAfter;
};

constexpr SingleStep kSingleSteps[] = {
    {&UpdatePlan::messageFile, 2, UpdaterText::kSendingMessageFile, 3000, Sender::SystemFile,
     L"MSG.KSF", &UpdatePlan::messageFileSize, true},
    {&UpdatePlan::keyboardLayoutFile, 3, UpdaterText::kSendingKeyboardLayout, 5000,
     Sender::SystemFile, L"KBDLYOUT.KSF", &UpdatePlan::keyboardLayoutSize, true},
    {&UpdatePlan::printersFile, 4, UpdaterText::kSendingPrinterFile, 3000, Sender::SystemFile,
     L"PRINTERS.KSF", &UpdatePlan::printersSize, true},
    {&UpdatePlan::brailleTableFile, 6, UpdaterText::kSendingBrailleTable, 3000,
     Sender::BrailleTable, L"", &UpdatePlan::brailleTableSize, true},
    {&UpdatePlan::helpFile, 5, UpdaterText::kSendingHelpFile, 0, Sender::SystemFile, L"HELP.KSF",
     &UpdatePlan::helpSize, true},
    {&UpdatePlan::hangmanFile, 9, UpdaterText::kSendingWordLists, 0, Sender::SystemFile,
     L"HANGMAN.LST", &UpdatePlan::hangmanSize, false},
};

}  // namespace

// Keeps the newest problem only, each call replacing the one before, and writes every one to the
// debug channel.
void FirmwareUploadControler::reportProblem(std::wstring_view what, std::wstring_view detail) {
    lastProblem_ = std::wstring(what) + std::wstring(detail);
    ZoDor::debugOutput(L"FirmwareUploadControler::uploadThread -- " + lastProblem_);
}

// Thread entry that turns the plain pointer into a member call; a null pointer ends the thread
// without any work.
void FirmwareUploadControler::uploadThread(FirmwareUploadControler* controler) {
    if (controler != nullptr) {
        controler->work();
    }
}

// Outermost frame of the worker. Exceptions from uploadSteps are turned into a reported problem
// here, so that they do not leave the thread and link_.finish still gets its result.
void FirmwareUploadControler::work() {
    bool ok = false;
    try {
        ok = uploadSteps();
    } catch (const ZoDor::KxException& e) {
        reportProblem(L"", e.getMessage());
    } catch (const std::exception& e) {
        reportProblem(L"", ZoDor::fromUtf8(e.what()));
    } catch (...) {
        reportProblem(L"an exception that is no library error", L"");
    }
    // A Cancel that arrives after the last step still turns the result into -1.
    ok = ok && keepGoing();
    // The bar goes to its end after a failure or Cancel too.
    setBar(kBarEnd);
    pause(kEndWaitMs);
    link_.finish(ok ? 0 : -1);
}

// Runs firmware, files and processors in that order, and true means that each planned part went
// through without Cancel. Errors not caught further down travel on to work.
bool FirmwareUploadControler::uploadSteps() {
    // Read once at the start; the later choices between kinds of devices rest on this value.
    type_ = device_->getDeviceType();
    pause(kStartWaitMs);
    link_.waitUntilOpen(kDialogOpenWaitMs);
    phase_ = kPhaseFirmware;
    bool ok = true;
    // An empty path means the plan has no firmware; ok then stays true and the files follow.
    if (!plan_.firmwareFile.empty() && keepGoing()) {
        try {
            // A single attempt, unlike the files and processors, which are tried again after an
            // error.
            device_->loadFirmware(plan_.firmwareFile, this);
            doneAmount_ += plan_.firmwareSize;
        } catch (const ZoDor::KxException& e) {
            reportProblem(L"firmware upload failed: ", e.getMessage());
            ok = false;
        }
    }
    if (!pause(kAfterFirmwareWaitMs) || !ok) {
        return false;
    }
    // These types get a further ten seconds, after which their properties are read anew, before
    // any file is sent.
    if (UpdaterModels::isIn(UpdaterModels::kRefreshedTypes, type_)) {
        if (!pause(kBeforePropertiesWaitMs)) {
            return false;
        }
        device_->updateDeviceProperties();
    }
    // The two ways exclude each other: devices with a file system get the config file and the
    // lists, the others the single files.
    ok = UpdaterModels::isIn(UpdaterModels::kFileSystemTypes, type_) ? sendFileSystemFiles()
                                                                     : sendSingleFiles();
    return ok && keepGoing() && updateProcessors();
}

// Makes the folders, then sends the config file and the lists. A failed file is remembered in ok
// rather than returned at once, so the remaining lists still set their folders before the final
// check.
bool FirmwareUploadControler::sendFileSystemFiles() {
    if (!pause(kBeforeFoldersWaitMs)) {
        return false;
    }
    // Both folders are asked for before the first changeDirectory into them.
    device_->makePath(kLanguageFolder);
    if (!keepGoing()) {
        return false;
    }
    device_->makePath(kTutorialFolder);
    bool ok = true;
    if (!plan_.configFile.empty()) {
        if (!keepGoing()) {
            return false;
        }
        device_->changeDirectory(kSystemFolder);
        phase_ = kPhaseSystemFiles;
        showStatus(UpdaterText::kSendingSystemFiles);
        // The local name comes from the plan, while the name on the device is fixed.
        ok = sendSystemFile(FolderSearch::join(folder_, plan_.configFile), L"CONFIG.KSF");
        doneAmount_ += plan_.configSize;
    }
    for (const ListStep& step : kListSteps) {
        const std::vector<std::wstring>& names = plan_.*step.names;
        if (names.empty()) {
            continue;
        }
        // The folder is set even after a failure (then the names are skipped), not after
        // Cancel.
        if (!keepGoing()) {
            return false;
        }
        device_->changeDirectory(step.folder);
        for (const std::wstring& name : names) {
            if (!ok) {
                break;
            }
            if (!keepGoing()) {
                return false;
            }
            phase_ = step.phase;
            showStatus(step.textId);
            if (step.availability == Availability::Always ||
                type_ == UpdaterModels::kAlwaysAvailabilityType) {
                waitUntilAvailable();
            }
            ok = sendSystemFile(FolderSearch::join(folder_, name), name);
            // The plan keeps no sizes for the lists, so the size is looked up here. It is added
            // after a failed file as well.
            doneAmount_ += getLocalFileSize(name);
        }
    }
    // After a failure there is neither the wait nor the change to the root folder.
    if (!ok || !pause(kBeforeRootWaitMs)) {
        return false;
    }
    device_->changeDirectory(kRootFolder);
    return true;
}

// Walks kSingleSteps in table order and stops at the first failure. A plan without single files
// gives true.
bool FirmwareUploadControler::sendSingleFiles() {
    for (const SingleStep& step : kSingleSteps) {
        const std::wstring& path = plan_.*step.path;
        if (path.empty()) {
            continue;
        }
        if (!keepGoing()) {
            return false;
        }
        phase_ = step.phase;
        showStatus(step.textId);
        if (step.waitBeforeMs != 0 && !pause(step.waitBeforeMs)) {
            return false;
        }
        const bool ok = step.sender == Sender::BrailleTable ? sendBrailleTable(path)
                                                            : sendSystemFile(path, step.targetName);
        // Counted before ok is tested, so a failed file adds its size too.
        doneAmount_ += plan_.*step.size;
        if (!ok) {
            return false;
        }
        if (step.systemFolderAfter && UpdaterModels::isIn(UpdaterModels::kSystemFileTypes, type_)) {
            if (!pause(kBeforeSystemFolderWaitMs)) {
                return false;
            }
            changeToSystemFolder();
        }
    }
    return true;
}

// Just the wrong protocol version is tolerated; any other error passes through to work and ends
// the upload as failed.
void FirmwareUploadControler::changeToSystemFolder() {
    try {
        device_->changeDirectory(kSystemFolder);
    } catch (const ZoDor::WrongProtocolVersionException&) {
        // Not supported: the device keeps its files without folders.
    }
}

// Updates the braille processor before the USB processor; if the first fails, the second is not
// started and the restart does not happen.
bool FirmwareUploadControler::updateProcessors() {
    if (!plan_.brailleProcessorFile.empty()) {
        if (!keepGoing()) {
            return false;
        }
        phase_ = kPhaseBrailleProcessor;
        showStatus(UpdaterText::kUpdatingBrailleProcessor);
        const bool ok = updateBrailleProcessor();
        doneAmount_ += plan_.brailleProcessorSize;
        if (!ok) {
            return false;
        }
    }
    if (!plan_.usbProcessorFile.empty()) {
        if (!keepGoing()) {
            return false;
        }
        phase_ = kPhaseUsbProcessor;
        showStatus(UpdaterText::kUpdatingUsbProcessor);
        const bool ok = updateUsbProcessor();
        doneAmount_ += plan_.usbProcessorSize;
        if (!ok) {
            return false;
        }
    }
    if (!keepGoing()) {
        return false;
    }
    // The restart comes last, after everything has been sent. Config, tutorial and demo files
    // alone do not cause it.
    if (!plan_.languageFiles.empty() || !plan_.hangmanLists.empty() || !plan_.musicFiles.empty()) {
        device_->restartSystem(true);
    }
    return true;
}

// Sends one file and repeats after library errors until it succeeds, the user declines or Cancel
// comes. An absent localPath is what FolderSearch::join returns for a path that is too long, and
// it fails without any attempt.
bool FirmwareUploadControler::sendSystemFile(const std::optional<std::wstring>& localPath,
                                             std::wstring_view targetName) {
    if (!localPath) {
        reportProblem(L"path too long in folder ", folder_);
        return false;
    }
    int tries = kFileTries;
    bool again = true;
    while (again && keepGoing()) {
        try {
            device_->receiveFile(*localPath, targetName, kTableNumber, kFileAttribute, this);
            pause(kAfterAttemptWaitMs);
            // True even if Cancel came during the pause; the callers look at keepGoing before they
            // start anything else.
            return true;
        } catch (const ZoDor::TransmissionCanceledByUserException&) {
            // Cancel during the transfer ends the file at once, with no reported problem and no
            // question.
            return false;
        } catch (const ZoDor::KxException& e) {
            reportProblem(L"sending failed: ", e.getMessage());
            if (--tries == 0) {
                // The && keeps the question from appearing once the user has cancelled.
                const bool retry =
                    keepGoing() && link_.askRetry(texts_.loadString(UpdaterText::kCaption),
                                                  texts_.loadString(UpdaterText::kRetryQuestion));
                if (retry) {
                    tries = kFileTriesAfterRetry;
                } else {
                    again = false;
                }
            }
            pause(kAfterAttemptWaitMs);
        }
    }
    return false;
}

// Makes up to five attempts without asking the user. The wait follows successful attempts too, and
// a success counts even if Cancel arrives during it.
bool FirmwareUploadControler::updateBrailleProcessor() {
    for (int attempt = 0; attempt < kBrailleProcessorAttempts && keepGoing(); ++attempt) {
        bool done = false;
        try {
            device_->loadBrailleFirmware(plan_.brailleProcessorFile, this);
            done = true;
        } catch (const ZoDor::KxException& e) {
            reportProblem(L"braille processor attempt failed: ", e.getMessage());
        }
        pause(kAfterAttemptWaitMs);
        if (done) {
            return true;
        }
    }
    return false;
}

// Works like updateBrailleProcessor, but with two attempts.
bool FirmwareUploadControler::updateUsbProcessor() {
    for (int attempt = 0; attempt < kUsbProcessorAttempts && keepGoing(); ++attempt) {
        bool done = false;
        try {
            device_->loadUsbFirmware(plan_.usbProcessorFile, this);
            done = true;
        } catch (const ZoDor::KxException& e) {
            reportProblem(L"USB processor attempt failed: ", e.getMessage());
        }
        pause(kAfterAttemptWaitMs);
        if (done) {
            return true;
        }
    }
    return false;
}

// Polls until the device is available. Giving up is no error: there is no result, and the caller
// sends the file either way.
void FirmwareUploadControler::waitUntilAvailable() {
    for (int poll = 1; poll <= kAvailabilityPolls; ++poll) {
        if (!keepGoing()) {
            return;
        }
        if (device_->isAvailable()) {
            // When the device first answers on poll 60, the wait ends without block().
            if (poll < kAvailabilityPolls && keepGoing()) {
                device_->block();
            }
            return;
        }
        if (!pause(kAfterAttemptWaitMs)) {
            return;
        }
    }
}

// Reads the table names from the device, lets chooseTableSlot decide, then sends and activates the
// table as needed. True also covers the cases with nothing to send, so that the remaining steps go
// on.
bool FirmwareUploadControler::sendBrailleTable(std::wstring_view path) {
    if (!device_->isServiceSupported(UpdaterServices::kBrailleTableNames)) {
        return true;
    }
    ZoDor::BrailleTablesNames names;
    // Shared by the refresh and the reading of names: ten failures in total, with nine waits
    // between them.
    int tries = kTableNameTries;
    bool refreshed = false;
    for (;;) {
        if (!keepGoing()) {
            return false;
        }
        try {
            // A failed refresh is repeated in the next round; after a good one, only the names are
            // asked for again.
            if (!refreshed) {
                device_->updateDeviceProperties();
                // Read in the next round when the names fail after a good refresh.
                refreshed = true;  // NOLINT(clang-analyzer-deadcode.DeadStores)
            }
            device_->getBrailleTablesNames(names);
            break;
        } catch (const ZoDor::TransmissionCanceledByUserException&) {
            return false;
        } catch (const ZoDor::KxException& e) {
            reportProblem(L"braille table names failed: ", e.getMessage());
            if (--tries == 0 || !pause(kAfterAttemptWaitMs)) {
                return false;
            }
        }
    }
    // Loaded outside both try blocks, so an exception from here reaches work instead of becoming a
    // plain false.
    const BrailleTable table(path);
    if (!keepGoing()) {
        return false;
    }
    try {
        const TableSlotChoice choice = chooseTableSlot(names, table.name);
        // No transfer is needed in this case, just the activation of the chosen slot.
        if (choice.action == TableSlotChoice::Action::ActivateOnly) {
            device_->activateBrailleTable(choice.slot);
            return true;
        }
        if (choice.action == TableSlotChoice::Action::NoFreeSlot) {
            link_.showInformation(texts_.loadString(UpdaterText::kCaption),
                                  texts_.loadString(UpdaterText::kNoSpaceForTable));
            // The user has been told; a missing slot does not fail the upload.
            return true;
        }
        device_->receiveBrailleTable(
            std::span<const std::uint8_t, BrailleTable::kCodes>(table.dots), table.name,
            choice.slot, table.searchBackwards);
        // Cancel at this point leaves the table sent but not activated.
        if (!keepGoing()) {
            return false;
        }
        device_->activateBrailleTable(choice.slot);
    } catch (const ZoDor::KxException& e) {
        reportProblem(L"braille table failed: ", e.getMessage());
        return false;
    }
    return true;
}

// A size that cannot be found, or a path that is too long, counts as 0, so it never stops the
// upload.
std::uint64_t FirmwareUploadControler::getLocalFileSize(std::wstring_view name) const {
    const std::optional<std::wstring> path = FolderSearch::join(folder_, name);
    return path ? FolderSearch::sizeOf(*path).value_or(0) : 0;
}

// Sleeps in slices and returns false as soon as Cancel is seen: 250 ms become 100, 100 and 50,
// with a look at keepGoing before each. After Cancel it returns without sleeping, so callers use
// it as wait and check in one.
bool FirmwareUploadControler::pause(std::uint32_t ms) const {
    ZoDor::Clock& clock = ZoDor::currentClock();
    while (ms > 0 && keepGoing()) {
        const std::uint32_t slice = std::min(ms, kWaitSliceMs);
        clock.sleep(slice);
        ms -= slice;
    }
    return keepGoing();
}
