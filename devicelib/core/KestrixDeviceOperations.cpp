// The operations of KestrixDevice that talk to the display, each framed by a PortTransaction,
// and the queries that forward to a strategy.
#include <mutex>

#include "devicelib/core/KestrixDevice.h"
#include "devicelib/core/PortTransaction.h"
#include "devicelib/core/SecondaryUploadProgressHelper.h"
#include "devicelib/core/ServiceCode.h"
#include "devicelib/core/error/Exceptions.h"
#include "devicelib/core/error/KxException.h"
#include "devicelib/platform/Clock.h"

namespace ZoDor {

namespace {

// Runs the display operations in one pattern: a PortTransaction is opened first, the strategy that
// does the work gets its port, and the transaction lasts until the method returns or throws.
// Queries that need no port hold strategyMutex_ while the strategy answers, and so does
// cancelTransfer, which opens no transaction of its own. Some methods call others of the class
// inside a transaction, so transactions nest on one thread, and strategyMutex_ must be free there.
// The longest path is loadSecondaryFirmware, which stores a file on the device, runs the update
// from it and deletes it again.
constexpr std::wstring_view kBrailleProcessorFile = L"8051.hex";
// Like the name above, this is what the file is called on the device; the path on the PC is passed
// in separately and may have another name.
constexpr std::wstring_view kUsbProcessorFile = L"vnc2.rom";
// What the application passes to receiveFile for processor firmware.
constexpr int kProcessorFileTableNumber = 0;
constexpr std::uint8_t kProcessorFileAttribute = 1;

// Copies the strategy's text into the caller's buffer; a strategy that has none (or fails)
// leaves the empty text.
template <class Read>
void copyOrEmpty(wchar_t* buffer, std::size_t capacity, Read read) {
    // read() is called inside the try because the strategy call is what may throw. Only
    // KxException becomes the empty text; another exception, such as std::bad_alloc, goes on to
    // the caller.
    try {
        copyBounded(buffer, capacity, read());
    } catch (const KxException&) {
        copyBounded(buffer, capacity, L"");
    }
}

}  // namespace

// Asks through the port on each call and caches nothing here. With NoDeviceMaintenanceStrategy in
// place the call ends in serviceNotSupported, not in false.
bool KestrixDevice::isAvailable() {
    PortTransaction transaction(*this, L"KestrixDevice::isAvailable");
    return strategies_.maintenance->isMassStorageProtocolActive(transaction.port());
}

// The end of the transaction does not undo the lock: it stays until unblock asks the strategy to
// release it.
void KestrixDevice::block() {
    PortTransaction transaction(*this, L"KestrixDevice::block");
    strategies_.maintenance->lockMassStorageProtocol(transaction.port());
}

void KestrixDevice::unblock() {
    PortTransaction transaction(*this, L"KestrixDevice::unblock");
    strategies_.maintenance->releaseMassStorageProtocol(transaction.port());
}

// Directions are named from the device's side: it receives the file at sourcePath on the PC and
// stores it as targetName. The strategy also gets the device object itself, besides the port.
void KestrixDevice::receiveFile(std::wstring_view sourcePath, std::wstring_view targetName,
                                int tableNumber, std::uint8_t attribute, FileTransferSink* sink) {
    PortTransaction transaction(*this, L"KestrixDevice::receiveFile -- ");
    strategies_.fileTransfer->receiveFile(transaction.port(), *this, sourcePath, targetName,
                                          tableNumber, attribute, sink);
}

// The opposite direction to receiveFile: the device sends deviceFileName and the PC keeps it at
// localPath. The caller supplies the size; it is not looked up here.
void KestrixDevice::sendFile(std::wstring_view deviceFileName, std::wstring_view localPath,
                             std::uint64_t size, FileTransferSink* sink) {
    PortTransaction transaction(*this, L"KestrixDevice::sendFile -- ");
    strategies_.fileTransfer->sendFile(transaction.port(), *this, deviceFileName, localPath, size,
                                       sink);
}

// A null list gives 0 before a transaction is opened, so such a call never touches the port.
std::size_t KestrixDevice::sendFileList(DeviceFileList* list) {
    if (list == nullptr) {
        return 0;
    }
    PortTransaction transaction(*this, L"KestrixDevice::sendFileList -- ");
    // Must come before the list is read, since it changes the directory the device is in. Devices
    // without directories are not sent the command. changeDirectory opens its own transaction
    // inside this one.
    if (supportsDirectories()) {
        changeDirectory(L"");
    }
    return strategies_.fileTransfer->sendFileList(transaction.port(), *list);
}

// Unlike sendFileList, this changes no directory first, so the device's current directory is left
// as it is.
std::size_t KestrixDevice::sendFolderList(DeviceFileList* list) {
    if (list == nullptr) {
        return 0;
    }
    PortTransaction transaction(*this, L"KestrixDevice::sendFolderList -- ");
    return strategies_.fileTransfer->sendFolderList(transaction.port(), *list);
}

// Both results are written by the strategy through the references. Nothing is preset here, so a
// caller should not rely on either value after an exception.
void KestrixDevice::sendDiskSpace(std::uint64_t& firstValue, std::uint64_t& freeBytes) {
    PortTransaction transaction(*this, L"KestrixDevice::sendDiskSpace -- ");
    strategies_.fileTransfer->sendDiskSpace(transaction.port(), firstValue, freeBytes);
}

void KestrixDevice::deleteFile(std::wstring_view name) {
    PortTransaction transaction(*this, L"KestrixDevice::deleteFile -- ");
    strategies_.fileTransfer->deleteFile(transaction.port(), name);
}

void KestrixDevice::renameFile(std::wstring_view oldName, std::wstring_view newName) {
    PortTransaction transaction(*this, L"KestrixDevice::renameFile -- ");
    strategies_.fileTransfer->renameFile(transaction.port(), oldName, newName);
}

void KestrixDevice::changeDirectory(std::wstring_view path) {
    PortTransaction transaction(*this, L"KestrixDevice::changeDirectory -- ");
    strategies_.fileTransfer->changeDirectory(transaction.port(), path);
}

void KestrixDevice::makePath(std::wstring_view path) {
    PortTransaction transaction(*this, L"KestrixDevice::makePath -- ");
    strategies_.fileTransfer->makePath(transaction.port(), path);
}

// The lock is held for the whole strategy call, so code that takes the same mutex cannot replace
// the strategy while it answers. The other const queries below work the same way.
bool KestrixDevice::isVellixFamily() const {
    std::lock_guard<std::mutex> lock(strategyMutex_);
    return strategies_.fileTransfer->isVellixFamily();
}

// Meant to be callable while another thread is inside a transfer: it takes only strategyMutex_ and
// does not ask for the port. It returns once both strategies have been told, without waiting for
// the transfer to end.
void KestrixDevice::cancelTransfer() {
    std::lock_guard<std::mutex> lock(strategyMutex_);
    // Set before the strategies are told, so that loadSecondaryFirmware still sees the request
    // when it arrives between the file transfer and the update.
    transferCancelled_.store(true);
    strategies_.firmwareUpload->cancel();
    strategies_.fileTransfer->cancelTransfer();
}

std::wstring KestrixDevice::getFirmwareVersion() const {
    std::lock_guard<std::mutex> lock(strategyMutex_);
    return strategies_.firmwareVersion->getFirmwareVersion();
}

bool KestrixDevice::isBluetoothVersion() const {
    std::lock_guard<std::mutex> lock(strategyMutex_);
    return strategies_.bluetoothVersion->isBluetoothVersion();
}

// The table length is part of the span's type, so no length check is needed here.
void KestrixDevice::receiveBrailleTable(
    std::span<const std::uint8_t, DeviceMaintenanceStrategy::kBrailleTableSize> dotPatterns,
    std::wstring_view tableName, int slot, bool searchBackwards) {
    PortTransaction transaction(*this, L"KestrixDevice::receiveBrailleTable -- ");
    strategies_.maintenance->receiveBrailleTable(transaction.port(), dotPatterns, tableName, slot,
                                                 searchBackwards);
}

bool KestrixDevice::isBrailleSystemFamily() const {
    std::lock_guard<std::mutex> lock(strategyMutex_);
    return strategies_.maintenance->isBrailleSystemFamily();
}

// The two values are filled in by the strategy; as in sendDiskSpace, nothing is preset for the
// case of a failure.
void KestrixDevice::getUsedBrailleTables(int& firstValue, int& secondValue) {
    PortTransaction transaction(*this, L"KestrixDevice::getUsedBrailleTables -- ");
    strategies_.maintenance->getUsedBrailleTables(transaction.port(), firstValue, secondValue);
}

void KestrixDevice::activateBrailleTable(std::uint8_t slot) {
    PortTransaction transaction(*this, L"KestrixDevice::activateBrailleTable -- ");
    strategies_.maintenance->activateBrailleTable(transaction.port(), slot);
}

void KestrixDevice::getBrailleTablesNames(BrailleTablesNames& names) {
    PortTransaction transaction(*this, L"KestrixDevice::getBrailleTablesNames -- ");
    strategies_.maintenance->getBrailleTablesNames(transaction.port(), names);
}

void KestrixDevice::deleteFlash() {
    PortTransaction transaction(*this, L"KestrixDevice::deleteFlash -- ");
    strategies_.maintenance->deleteFlash(transaction.port());
}

void KestrixDevice::doFactoryReset() {
    PortTransaction transaction(*this, L"KestrixDevice::doFactoryReset -- ");
    strategies_.maintenance->doFactoryReset(transaction.port());
}

// Goes to the firmware upload strategy, not to maintenance as the factory reset does. The result
// is the strategy's own and is passed on unchanged.
bool KestrixDevice::restartSystem(bool normalMode) {
    PortTransaction transaction(*this, L"KestrixDevice::restartSystem -- ");
    return strategies_.firmwareUpload->restartSystem(transaction.port(), normalMode);
}

void KestrixDevice::setBluetoothPin(std::wstring_view pin) {
    PortTransaction transaction(*this, L"KestrixDevice::setBluetoothPin -- ");
    strategies_.maintenance->setBluetoothPin(transaction.port(), pin);
}

// The buffer is cleared before the transaction is opened, so its contents are settled whichever
// later step throws.
void KestrixDevice::getBluetoothPin(wchar_t* buffer, std::size_t capacity) {
    // Empty also when the port cannot be had: a failure never leaves an old PIN behind.
    copyBounded(buffer, capacity, L"");
    PortTransaction transaction(*this, L"KestrixDevice::getBluetoothPin -- ");
    strategies_.maintenance->getBluetoothPin(transaction.port(), buffer, capacity);
}

void KestrixDevice::requestBatteryInfo(BatteryInfo* info) {
    PortTransaction transaction(*this, L"KestrixDevice::requestBatteryInfo -- ");
    strategies_.maintenance->requestBatteryInfo(transaction.port(), info);
}

void KestrixDevice::startBatteryTestMode() {
    PortTransaction transaction(*this, L"KestrixDevice::startBatteryTestMode -- ");
    strategies_.maintenance->startBatteryTestMode(transaction.port());
}

void KestrixDevice::setRealTimeClock(const DeviceDateTime& dateTime) {
    PortTransaction transaction(*this, L"KestrixDevice::setRealTimeClock -- ");
    strategies_.maintenance->setRealTimeClock(transaction.port(), dateTime);
}

void KestrixDevice::getRealTimeClock(DeviceDateTime* dateTime) {
    PortTransaction transaction(*this, L"KestrixDevice::getRealTimeClock -- ");
    strategies_.maintenance->getRealTimeClock(transaction.port(), dateTime);
}

// Does nothing, and opens no transaction, when the device has no real-time clock service. A direct
// call of setRealTimeClock has no such check and leaves the matter to the strategy.
void KestrixDevice::synchronizeDateTimeToPc() {
    if (!isServiceSupported(ServiceCode::kRealTimeClock)) {
        return;
    }
    PortTransaction transaction(*this, L"KestrixDevice::synchronizeDateTimeToPc -- ");
    // The time is read only after the transaction is open; read earlier, it would be out of date
    // by however long opening took.
    SystemTime now = currentClock().localTime();
    DeviceDateTime dateTime;
    dateTime.year = now.year;
    // Month, day, hour, minute and second are all far below 256, so narrowing them to one byte
    // loses nothing. The year is assigned without a cast.
    dateTime.month = static_cast<std::uint8_t>(now.month);
    dateTime.day = static_cast<std::uint8_t>(now.day);
    dateTime.hour = static_cast<std::uint8_t>(now.hour);
    dateTime.minute = static_cast<std::uint8_t>(now.minute);
    dateTime.second = static_cast<std::uint8_t>(now.second);
    // Opens a second transaction inside the one above, which therefore has to allow nesting on the
    // same thread.
    setRealTimeClock(dateTime);
}

void KestrixDevice::startRDX() {
    PortTransaction transaction(*this, L"KestrixDevice::startRDX -- ");
    strategies_.monitorMode->startRDX(transaction.port());
}

// An unsupported service is passed over silently, so a caller may stop without asking first. The
// transaction is opened even then, unlike in synchronizeDateTimeToPc. startRDX makes no such
// check.
void KestrixDevice::stopRDX() {
    PortTransaction transaction(*this, L"KestrixDevice::stopRDX -- ");
    if (isServiceSupported(ServiceCode::kStopRdx)) {
        strategies_.monitorMode->stopRDX(transaction.port());
    }
}

// The argument is ignored. The strategy gets no port, so this can be called inside or outside a
// transaction, but not by a thread that already holds strategyMutex_, which is not recursive.
std::wstring KestrixDevice::getSerialNumber(int) const {
    std::lock_guard<std::mutex> lock(strategyMutex_);
    return strategies_.serialNumber->getSerialNumber();
}

void KestrixDevice::setSerialNumber(std::wstring_view serialNumber) {
    PortTransaction transaction(*this, L"KestrixDevice::setSerialNumber -- ");
    strategies_.serialNumber->setSerialNumber(transaction.port(), serialNumber);
}

bool KestrixDevice::hasValidSerialNumber() const {
    std::lock_guard<std::mutex> lock(strategyMutex_);
    return strategies_.serialNumber->hasValidSerialNumber();
}

bool KestrixDevice::hasDefaultSerialNumber() const {
    std::lock_guard<std::mutex> lock(strategyMutex_);
    return strategies_.serialNumber->hasDefaultSerialNumber();
}

// The year comes from the serial number strategy, so it depends on the same source as the serial
// number itself.
int KestrixDevice::getDeliveryYear() const {
    std::lock_guard<std::mutex> lock(strategyMutex_);
    return strategies_.serialNumber->getDeliveryYear();
}

void KestrixDevice::loadFirmware(std::wstring_view path, FirmwareUploadProgressSink* sink) {
    PortTransaction transaction(*this, L"KestrixDevice::loadFirmware -- ");
    strategies_.firmwareUpload->loadFirmware(transaction.port(), path, sink);
}

// Supplies the Braille-specific parts, namely device file name, processor and update method; the
// sequence itself is in loadSecondaryFirmware, shared with loadUsbFirmware.
void KestrixDevice::loadBrailleFirmware(std::wstring_view hexFilePath,
                                        SecondaryFirmwareUploadProgressSink* sink) {
    loadSecondaryFirmware(L"KestrixDevice::loadBrailleFirmware -- ", hexFilePath,
                          kBrailleProcessorFile, SecondaryProcessor::Braille,
                          &FirmwareUploadStrategy::executeBrailleFirmwareUpdate, sink);
}

void KestrixDevice::loadUsbFirmware(std::wstring_view firmwarePath,
                                    SecondaryFirmwareUploadProgressSink* sink) {
    loadSecondaryFirmware(L"KestrixDevice::loadUsbFirmware -- ", firmwarePath, kUsbProcessorFile,
                          SecondaryProcessor::Usb,
                          &FirmwareUploadStrategy::executeUsbFirmwareUpdate, sink);
}

// Stores the file on the device, checks for a cancel, runs the update method given as a member
// pointer, and deletes the file. All of it happens in one transaction with one port, and prefix
// names the public method in the transaction and in the cancel error.
void KestrixDevice::loadSecondaryFirmware(
    std::wstring_view prefix, std::wstring_view path, std::wstring_view deviceFileName,
    SecondaryProcessor processor,
    void (FirmwareUploadStrategy::*update)(SerialPort&, std::wstring_view,
                                           SecondaryFirmwareUploadProgressSink*),
    SecondaryFirmwareUploadProgressSink* sink) {
    // Declared before the transaction, so it is destroyed after it and stays valid for both the
    // transfer and the update. Without a sink it stays null, and the strategies are given a null
    // pointer.
    std::unique_ptr<SecondaryUploadProgressHelper> adapter;
    if (sink != nullptr) {
        adapter = std::make_unique<SecondaryUploadProgressHelper>(sink, processor);
    }
    PortTransaction transaction(*this, prefix);
    SerialPort& port = transaction.port();
    bool stored = false;
    try {
        strategies_.fileTransfer->receiveFile(port, *this, path, deviceFileName,
                                              kProcessorFileTableNumber, kProcessorFileAttribute,
                                              adapter.get());
        // Set only once receiveFile has returned. If the transfer itself throws, stored is still
        // false and the handler below sends no delete.
        stored = true;
        // The last point at which a cancel can stop the work before the update starts. The
        // exception is raised with stored already true, so the handler removes the file.
        if (transferCancelled_.load()) {
            raise<TransmissionCanceledByUserException>(
                {prefix, L"Transmission canceled by user (PC side)."});
        }
        (strategies_.firmwareUpload.get()->*update)(port, deviceFileName, adapter.get());
        // The normal clean-up. If this delete throws, the handler tries it once more and then
        // reports the first error.
        strategies_.fileTransfer->deleteFile(port, deviceFileName);
    } catch (...) {
        if (stored) {
            // Leave no processor firmware behind on the device; the first failure counts.
            try {
                strategies_.fileTransfer->deleteFile(port, deviceFileName);
            } catch (...) {
            }
        }
        // Rethrows the original exception: the inner handler has swallowed any error of the
        // clean-up, so the caller sees why the upload failed.
        throw;
    }
}

void KestrixDevice::receiveServiceInformation(const ServiceInfo& info) {
    PortTransaction transaction(*this, L"KestrixDevice::receiveServiceInformation -- ");
    strategies_.serviceInfo->receiveServiceInformation(transaction.port(), info);
}

void KestrixDevice::sendServiceInformation(ServiceInfo& info) {
    PortTransaction transaction(*this, L"KestrixDevice::sendServiceInformation -- ");
    strategies_.serviceInfo->sendServiceInformation(transaction.port(), info);
}

// The serial number is copied first, so the caller's buffer is already filled if reading the
// service information then throws. A missing serial number gives empty text and does not stop the
// rest.
void KestrixDevice::getServiceInformationAndSerialNumber(ServiceInfo& info, wchar_t* serialNumber,
                                                         std::size_t serialCapacity) {
    PortTransaction transaction(*this, L"KestrixDevice::getServiceInformationAndSerialNumber -- ");
    // getSerialNumber locks strategyMutex_ while this transaction is open; the transaction must
    // therefore not hold that mutex on this thread.
    copyOrEmpty(serialNumber, serialCapacity, [this] { return getSerialNumber(); });
    strategies_.serviceInfo->sendServiceInformation(transaction.port(), info);
}

// Gathers three answers in one transaction. Only the service information is read through the port;
// a KxException from either text query becomes empty text, while one from the service information
// ends the call.
void KestrixDevice::getServiceInformationSerialNumberAndFirmwareVersion(
    ServiceInfo& info, wchar_t* serialNumber, std::size_t serialCapacity, wchar_t* firmwareVersion,
    std::size_t versionCapacity) {
    PortTransaction transaction(
        *this, L"KestrixDevice::getServiceInformationSerialNumberAndFirmwareVersion -- ");
    copyOrEmpty(serialNumber, serialCapacity, [this] { return getSerialNumber(); });
    strategies_.serviceInfo->sendServiceInformation(transaction.port(), info);
    // Reached only when the service information was read; if that throws, this buffer has not been
    // written.
    copyOrEmpty(firmwareVersion, versionCapacity, [this] { return getFirmwareVersion(); });
}

}  // namespace ZoDor
