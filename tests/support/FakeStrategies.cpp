/*
 * Stands in for the strategies of a device, so that tests can see which operations were called and
 * steer what they do. A fake writes its call to the log in the shared setup, runs the hook set for
 * it and then gives a fixed or scripted answer. Clones share that setup, so calls on a copy land
 * in the same log. Monitor mode really blocks its caller, and a MonitorControl lets the test hold
 * and release it step by step. FakeStrategies::all() bundles the fakes and FakeDevice::build()
 * makes a device from them.
 */
#include "tests/support/FakeStrategies.h"

#include <chrono>
#include <thread>

#include "devicelib/core/SecondaryFirmwareUploadProgressSink.h"
#include "devicelib/platform/Text.h"
#include "devicelib/port/SerialPort.h"

namespace kxtest {

namespace {

// Logs the cloning on the original, then builds the copy on the same setup. Whatever else the copy
// needs must come in through args; actions set on one fake, such as receiveFileAction, are not
// passed on here.
template <class Fake, class... Args>
std::unique_ptr<Fake> cloneOf(const FakeCalls& calls, Args&&... args) {
    calls.called("clone");
    return std::make_unique<Fake>(calls.setup(), std::forward<Args>(args)...);
}

std::string yesNo(bool value) { return value ? "yes" : "no"; }
// Logs only whether a pointer was given, since an address would differ from run to run. It takes
// any object pointer, so a battery info or a date is logged as "sink" too.
std::string sinkText(const void* sink) { return sink != nullptr ? "sink" : "null"; }

}  // namespace

std::string narrow(std::wstring_view text) { return ZoDor::toUtf8(text); }

void CallLog::add(std::string entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(std::move(entry));
}

// Returns a copy, which stays valid while other threads go on logging.
std::vector<std::string> CallLog::entries() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
}

// Counts entries that begin with prefix; rfind with position 0 looks nowhere else. A prefix ending
// in "sendFile" also counts "sendFileList()", so add the "(" to tell them apart. An empty prefix
// counts all entries.
int CallLog::count(const std::string& prefix) const {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (const std::string& entry : entries_) {
        n += entry.rfind(prefix, 0) == 0 ? 1 : 0;
    }
    return n;
}

void CallLog::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
}

// The log entry carries the arguments, the hook's key does not: a hook for "x.deleteFile" runs for
// each file name. The entry is written first and the log's lock is free again by then, so a hook
// can read the log and finds its own call there. Hooks run on the calling thread, and the map is
// read without a lock, so fill it before other threads make calls.
void FakeCalls::called(const std::string& operation, const std::string& arguments) const {
    std::string key = name_ + "." + operation;
    setup_->log->add(key + "(" + arguments + ")");
    auto hook = setup_->hooks.find(key);
    if (hook != setup_->hooks.end() && hook->second) {
        hook->second();
    }
}

// A scripted function is asked anew on each call, so its answer can change during a test. Without
// one, or with an empty one, the fixed value holds.
bool FakeCalls::answer(const std::string& operation, bool fixed) const {
    auto found = setup_->answers.find(name_ + "." + operation);
    return found != setup_->answers.end() && found->second ? found->second() : fixed;
}

// ---- file transfer -----------------------------------------------------------------------

void FakeFileTransferStrategy::receiveFile(ZoDor::SerialPort&, ZoDor::KestrixDevice& device,
                                           std::wstring_view sourcePath,
                                           std::wstring_view targetName, int tableNumber,
                                           std::uint8_t attribute, ZoDor::FileTransferSink* sink) {
    calls_.called("receiveFile", narrow(sourcePath) + "," + narrow(targetName) + "," +
                                     std::to_string(tableNumber) + "," + std::to_string(attribute) +
                                     "," + sinkText(sink));
    // Lets a test act on the device or the sink in the middle of a transfer; receiveFile does not
    // return until the action has. The sink may be null and is handed on as it is.
    if (receiveFileAction) {
        receiveFileAction(device, sink);
    }
}

void FakeFileTransferStrategy::sendFile(ZoDor::SerialPort&, ZoDor::KestrixDevice&,
                                        std::wstring_view deviceFileName,
                                        std::wstring_view localPath, std::uint64_t expectedSize,
                                        ZoDor::FileTransferSink* sink) {
    calls_.called("sendFile", narrow(deviceFileName) + "," + narrow(localPath) + "," +
                                  std::to_string(expectedSize) + "," + sinkText(sink));
}

void FakeFileTransferStrategy::makeDirectory(ZoDor::SerialPort&, std::wstring_view path) {
    calls_.called("makeDirectory", narrow(path));
}

void FakeFileTransferStrategy::changeDirectory(ZoDor::SerialPort&, std::wstring_view path) {
    calls_.called("changeDirectory", narrow(path));
}

void FakeFileTransferStrategy::makePath(ZoDor::SerialPort&, std::wstring_view path) {
    calls_.called("makePath", narrow(path));
}

// Appends one entry without clearing the list, and returns the size of the whole list: a list that
// already held two entries gives 3.
std::size_t FakeFileTransferStrategy::sendFileList(ZoDor::SerialPort&,
                                                   ZoDor::DeviceFileList& list) {
    calls_.called("sendFileList");
    list.push_back(
        std::make_unique<ZoDor::DeviceFileEntry>(L"/a.txt", ZoDor::DeviceDateTime{}, 1, 0));
    return list.size();
}

// Appends and counts in the same way as sendFileList.
std::size_t FakeFileTransferStrategy::sendFolderList(ZoDor::SerialPort&,
                                                     ZoDor::DeviceFileList& list) {
    calls_.called("sendFolderList");
    list.push_back(
        std::make_unique<ZoDor::DeviceFileEntry>(L"/KXSYS", ZoDor::DeviceDateTime{}, 0, 2));
    return list.size();
}

void FakeFileTransferStrategy::sendDiskSpace(ZoDor::SerialPort&, std::uint64_t& firstValue,
                                             std::uint64_t& freeBytes) {
    calls_.called("sendDiskSpace");
    firstValue = 7;
    // 4294967297 needs more than 32 bits; a caller that cuts it down to 32 would see 1.
    freeBytes = 0x1'0000'0001ULL;
}

void FakeFileTransferStrategy::deleteFile(ZoDor::SerialPort&, std::wstring_view name) {
    calls_.called("deleteFile", narrow(name));
}

void FakeFileTransferStrategy::renameFile(ZoDor::SerialPort&, std::wstring_view oldName,
                                          std::wstring_view newName) {
    calls_.called("renameFile", narrow(oldName) + "," + narrow(newName));
}

bool FakeFileTransferStrategy::isVellixFamily() const {
    calls_.called("isVellixFamily");
    return true;
}

// Only logged; a receiveFile that is still inside its action is not interrupted.
void FakeFileTransferStrategy::cancelTransfer() { calls_.called("cancelTransfer"); }

std::unique_ptr<ZoDor::FileTransferStrategy> FakeFileTransferStrategy::clone() const {
    return cloneOf<FakeFileTransferStrategy>(calls_);
}

// ---- maintenance -------------------------------------------------------------------------

void FakeMaintenanceStrategy::receiveBrailleTable(
    ZoDor::SerialPort&, std::span<const std::uint8_t, kBrailleTableSize> dotPatterns,
    std::wstring_view tableName, int slot, bool searchBackwards) {
    // Of the dot patterns only the one at index 255 is logged, so a test that checks the table's
    // contents has to set that one.
    calls_.called("receiveBrailleTable", std::to_string(dotPatterns[255]) + "," +
                                             narrow(tableName) + "," + std::to_string(slot) + "," +
                                             yesNo(searchBackwards));
}

void FakeMaintenanceStrategy::getUsedBrailleTables(ZoDor::SerialPort&, int& firstValue,
                                                   int& secondValue) {
    calls_.called("getUsedBrailleTables");
    // Two different values, so a caller that mixes up the outputs is noticed.
    firstValue = 3;
    secondValue = 9;
}

void FakeMaintenanceStrategy::activateBrailleTable(ZoDor::SerialPort&, std::uint8_t slot) {
    calls_.called("activateBrailleTable", std::to_string(slot));
}

void FakeMaintenanceStrategy::getBrailleTablesNames(ZoDor::SerialPort&,
                                                    ZoDor::BrailleTablesNames& names) {
    calls_.called("getBrailleTablesNames");
    // Cleared before either source fills it, so names from an earlier call do not survive.
    names.clear();
    // The test's function replaces the default name altogether; "German" in slot 2 is then not
    // set.
    if (calls_.setup()->tableNames) {
        calls_.setup()->tableNames(names);
        return;
    }
    names.setName(2, L"German");
}

void FakeMaintenanceStrategy::deleteFlash(ZoDor::SerialPort&) { calls_.called("deleteFlash"); }

void FakeMaintenanceStrategy::doFactoryReset(ZoDor::SerialPort&) {
    calls_.called("doFactoryReset");
}

bool FakeMaintenanceStrategy::isBrailleSystemFamily() const {
    calls_.called("isBrailleSystemFamily");
    return true;
}

void FakeMaintenanceStrategy::setBluetoothPin(ZoDor::SerialPort&, std::wstring_view pin) {
    calls_.called("setBluetoothPin", narrow(pin));
}

// The logged capacity shows which buffer size the caller passed down, and the same value bounds
// the copy of the PIN.
void FakeMaintenanceStrategy::getBluetoothPin(ZoDor::SerialPort&, wchar_t* buffer,
                                              std::size_t capacity) {
    calls_.called("getBluetoothPin", std::to_string(capacity));
    ZoDor::copyBounded(buffer, capacity, L"1234");
}

void FakeMaintenanceStrategy::requestBatteryInfo(ZoDor::SerialPort&, ZoDor::BatteryInfo* info) {
    calls_.called("requestBatteryInfo", sinkText(info));
    // Null is accepted and only logged. Otherwise value1 alone is written, and the other fields
    // keep what the caller had in them.
    if (info != nullptr) {
        info->value1 = 4100;
    }
}

void FakeMaintenanceStrategy::startBatteryTestMode(ZoDor::SerialPort&) {
    calls_.called("startBatteryTestMode");
}

void FakeMaintenanceStrategy::setRealTimeClock(ZoDor::SerialPort&,
                                               const ZoDor::DeviceDateTime& dt) {
    // The numbers are not padded: 5 March 2031, 07:08:09 is logged as "2031-3-5 7:8:9".
    calls_.called("setRealTimeClock",
                  std::to_string(dt.year) + "-" + std::to_string(dt.month) + "-" +
                      std::to_string(dt.day) + " " + std::to_string(dt.hour) + ":" +
                      std::to_string(dt.minute) + ":" + std::to_string(dt.second));
}

void FakeMaintenanceStrategy::getRealTimeClock(ZoDor::SerialPort&, ZoDor::DeviceDateTime* dt) {
    calls_.called("getRealTimeClock", sinkText(dt));
    // As with the battery info, null is accepted and a single field is set, here the year.
    if (dt != nullptr) {
        dt->year = 2031;
    }
}

bool FakeMaintenanceStrategy::isMassStorageProtocolActive(ZoDor::SerialPort&) {
    calls_.called("isMassStorageProtocolActive");
    // True unless the setup scripts an answer under the same operation name.
    return calls_.answer("isMassStorageProtocolActive", true);
}

void FakeMaintenanceStrategy::lockMassStorageProtocol(ZoDor::SerialPort&) {
    calls_.called("lockMassStorageProtocol");
}

void FakeMaintenanceStrategy::releaseMassStorageProtocol(ZoDor::SerialPort&) {
    calls_.called("releaseMassStorageProtocol");
}

std::unique_ptr<ZoDor::DeviceMaintenanceStrategy> FakeMaintenanceStrategy::clone() const {
    return cloneOf<FakeMaintenanceStrategy>(calls_);
}

// ---- firmware upload ---------------------------------------------------------------------

void FakeFirmwareUploadStrategy::loadFirmware(ZoDor::SerialPort& port, std::wstring_view path,
                                              ZoDor::FirmwareUploadProgressSink* sink) {
    calls_.called("loadFirmware", narrow(path) + "," + sinkText(sink));
    if (loadFirmwareAction) {
        loadFirmwareAction(port);
    }
    if (firmwareSinkAction) {
        firmwareSinkAction(sink);
    }
}

void FakeFirmwareUploadStrategy::cancel() { calls_.called("cancel"); }

void FakeFirmwareUploadStrategy::executeBrailleFirmwareUpdate(
    ZoDor::SerialPort&, std::wstring_view fileName,
    ZoDor::SecondaryFirmwareUploadProgressSink* sink) {
    calls_.called("executeBrailleFirmwareUpdate", narrow(fileName) + "," + sinkText(sink));
    // Shared by the braille and the USB update; only the log entry tells which of them ran.
    if (processorUpdateAction) {
        processorUpdateAction(sink);
    }
}

void FakeFirmwareUploadStrategy::executeUsbFirmwareUpdate(
    ZoDor::SerialPort&, std::wstring_view fileName,
    ZoDor::SecondaryFirmwareUploadProgressSink* sink) {
    calls_.called("executeUsbFirmwareUpdate", narrow(fileName) + "," + sinkText(sink));
    if (processorUpdateAction) {
        processorUpdateAction(sink);
    }
}

bool FakeFirmwareUploadStrategy::restartSystem(ZoDor::SerialPort&, bool normalMode) {
    calls_.called("restartSystem", yesNo(normalMode));
    // Hands back the argument, so a restart in normal mode reports true and the other one false.
    return normalMode;
}

std::unique_ptr<ZoDor::FirmwareUploadStrategy> FakeFirmwareUploadStrategy::clone() const {
    return cloneOf<FakeFirmwareUploadStrategy>(calls_);
}

// ---- the device information fakes --------------------------------------------------------

std::wstring FakeSerialNumberStrategy::getSerialNumber() const {
    calls_.called("getSerialNumber");
    return serialNumber_;
}

void FakeSerialNumberStrategy::setSerialNumber(ZoDor::SerialPort&, std::wstring_view serialNumber) {
    calls_.called("setSerialNumber", narrow(serialNumber));
}

// True whatever serialNumber_ holds, as is hasDefaultSerialNumber; neither looks at the text.
bool FakeSerialNumberStrategy::hasValidSerialNumber() const {
    calls_.called("hasValidSerialNumber");
    return true;
}

bool FakeSerialNumberStrategy::hasDefaultSerialNumber() const {
    calls_.called("hasDefaultSerialNumber");
    return true;
}

int FakeSerialNumberStrategy::getDeliveryYear() const {
    calls_.called("getDeliveryYear");
    return 24;
}

std::unique_ptr<ZoDor::SerialNumberRequestStrategy> FakeSerialNumberStrategy::clone() const {
    // The number goes along, so the copy answers getSerialNumber like the original.
    return cloneOf<FakeSerialNumberStrategy>(calls_, serialNumber_);
}

std::wstring FakeFirmwareVersionStrategy::getFirmwareVersion() const {
    calls_.called("getFirmwareVersion");
    return version_;
}

std::unique_ptr<ZoDor::FirmwareVersionRequestStrategy> FakeFirmwareVersionStrategy::clone() const {
    return cloneOf<FakeFirmwareVersionStrategy>(calls_, version_);
}

bool FakeBluetoothStrategy::isBluetoothVersion() const {
    calls_.called("isBluetoothVersion");
    // Like isMassStorageProtocolActive, true until the setup scripts something else.
    return calls_.answer("isBluetoothVersion", true);
}

std::unique_ptr<ZoDor::IsBluetoothVersionRequestStrategy> FakeBluetoothStrategy::clone() const {
    return cloneOf<FakeBluetoothStrategy>(calls_);
}

void FakeServiceInfoStrategy::receiveServiceInformation(ZoDor::SerialPort&,
                                                        const ZoDor::ServiceInfo& info) {
    // Only the number is logged; differences in other fields of the info do not show.
    calls_.called("receiveServiceInformation", std::to_string(info.number));
}

void FakeServiceInfoStrategy::sendServiceInformation(ZoDor::SerialPort&, ZoDor::ServiceInfo& info) {
    calls_.called("sendServiceInformation");
    info.number = 4711;
}

std::unique_ptr<ZoDor::ServiceInfoMaintenanceStrategy> FakeServiceInfoStrategy::clone() const {
    return cloneOf<FakeServiceInfoStrategy>(calls_);
}

// ---- monitor mode ------------------------------------------------------------------------

void MonitorControl::closeGate() {
    std::lock_guard<std::mutex> lock(mutex_);
    // No notification is needed, since closing the gate cannot free a waiting thread. It holds
    // back the next startMonitorMode; a session that has passed the gate runs on.
    gateOpen_ = false;
}

void MonitorControl::openGate() {
    std::lock_guard<std::mutex> lock(mutex_);
    gateOpen_ = true;
    // Wakes every waiter, because threads with different conditions wait on the same variable and
    // each checks its own.
    changed_.notify_all();
}

void MonitorControl::holdExit() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Takes effect when a session ends: startMonitorMode then stays in its last step until
    // releaseExit().
    exitHeld_ = true;
}

void MonitorControl::releaseExit() {
    std::lock_guard<std::mutex> lock(mutex_);
    exitHeld_ = false;
    changed_.notify_all();
}

void MonitorControl::setDeaf(bool deaf) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Read when a stop arrives, so it changes later stops and not one that is already waiting.
    deaf_ = deaf;
}

bool MonitorControl::parkedAtExit() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return parkedAtExit_;
}

// Counts calls that reached the gate, whereas starts() counts those that got through it. entered()
// = 1 with starts() = 0 means that a call is waiting there.
int MonitorControl::entered() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entered_;
}

int MonitorControl::starts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return starts_;
}

int MonitorControl::ends() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ends_;
}

int MonitorControl::stops() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stops_;
}

bool MonitorControl::active() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return active_;
}

bool MonitorControl::waitUntil(const std::function<bool(const MonitorControl&)>& ready) const {
    // Re-checked on every change and at least every few milliseconds, because some of what a
    // test waits for (device state) does not notify this control.
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // ready runs without the lock, because the getters it calls take the same non-recursive mutex.
    // A change that falls between this check and the wait below costs at most one 2 ms pause.
    while (!ready(*this)) {
        // The limit is looked at only after a failed check, so a condition that already holds
        // gives true at once. After about 30 seconds of real time the result is false.
        if (std::chrono::steady_clock::now() > guard) {
            return false;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, std::chrono::milliseconds(2));
    }
    return true;
}

// Blocks its caller for the whole session: it waits for the gate, writes the start marker, waits
// until running_ is cleared, writes the end marker and may then be parked before it returns. The
// listener is logged but never called.
void FakeMonitorModeStrategy::startMonitorMode(ZoDor::SerialPort& port,
                                               ZoDor::MonitorModeListener* listener,
                                               ZoDor::KestrixDevice&) {
    calls_.called("startMonitorMode", sinkText(listener));
    MonitorControl& c = *control_;
    // The markers are written under the control's lock, so that a test that saw a start or
    // an end also sees its marker on the port.
    std::unique_lock<std::mutex> lock(c.mutex_);
    // Counted and announced before the gate, so a test can wait for a call that is held there.
    ++c.entered_;
    c.changed_.notify_all();
    // The wait gives the lock back while it sleeps; without that neither openGate() nor the
    // getters could get in.
    c.changed_.wait(lock, [&] { return c.gateOpen_; });
    c.active_ = true;
    c.running_ = true;
    port.writeByte(MonitorControl::kStartMarker);
    ++c.starts_;
    c.changed_.notify_all();
    c.changed_.wait(lock, [&] { return !c.running_; });
    // Written before active_ is cleared. stopMonitorMode waits for active_, so once it returns
    // from that wait the end marker is on the port and this session writes nothing more.
    port.writeByte(MonitorControl::kEndMarker);
    c.active_ = false;
    ++c.ends_;
    c.changed_.notify_all();
    // Set under the lock that has been held since the notification above, so a test that is woken
    // by the end already sees whether the call is parked.
    c.parkedAtExit_ = c.exitHeld_;
    // While parked the session counts as ended and inactive, yet the call has not returned. Tests
    // use holdExit() to look at this gap.
    c.changed_.wait(lock, [&] { return !c.exitHeld_; });
    c.parkedAtExit_ = false;
}

void FakeMonitorModeStrategy::stopMonitorMode() {
    calls_.called("stopMonitorMode");
    MonitorControl& c = *control_;
    std::unique_lock<std::mutex> lock(c.mutex_);
    // Counted before the deaf check, so ignored stops are in stops() too.
    ++c.stops_;
    // A deaf control returns at once and leaves the session running; abortMonitorMode still ends
    // it.
    if (c.deaf_) {
        return;
    }
    c.running_ = false;
    c.changed_.notify_all();
    // Waits until the session has written its end marker, but not until startMonitorMode has
    // returned. With no active session it passes straight through.
    c.changed_.wait(lock, [&] { return !c.active_; });
}

// Unlike a stop it does not wait for the end, takes no notice of deaf_ and is not counted in
// stops().
void FakeMonitorModeStrategy::abortMonitorMode() {
    calls_.called("abortMonitorMode");
    MonitorControl& c = *control_;
    std::lock_guard<std::mutex> lock(c.mutex_);
    c.running_ = false;
    c.changed_.notify_all();
}

// Not logged, unlike the start, stop and abort calls. The answer is false while a call waits at
// the gate and again once it is parked at the exit.
bool FakeMonitorModeStrategy::isMonitorModeActive() const {
    std::lock_guard<std::mutex> lock(control_->mutex_);
    return control_->active_;
}

void FakeMonitorModeStrategy::startRDX(ZoDor::SerialPort&) { calls_.called("startRDX"); }

void FakeMonitorModeStrategy::stopRDX(ZoDor::SerialPort&) { calls_.called("stopRDX"); }

std::unique_ptr<ZoDor::MonitorModeStrategy> FakeMonitorModeStrategy::clone() const {
    // The copy gets the same control, so gate, counters and running state are common to all
    // clones.
    return cloneOf<FakeMonitorModeStrategy>(calls_, control_);
}

// Makes new fakes on each call, but they share setup and monitor. Devices built from two such sets
// write to one log and obey one monitor control.
ZoDor::StrategySet FakeStrategies::all() const {
    ZoDor::StrategySet set;
    set.serviceInfo = std::make_unique<FakeServiceInfoStrategy>(setup);
    set.serialNumber = std::make_unique<FakeSerialNumberStrategy>(setup, serialNumber);
    set.firmwareUpload = std::make_unique<FakeFirmwareUploadStrategy>(setup);
    set.fileTransfer = std::make_unique<FakeFileTransferStrategy>(setup);
    set.maintenance = std::make_unique<FakeMaintenanceStrategy>(setup);
    set.monitorMode = std::make_unique<FakeMonitorModeStrategy>(setup, monitor);
    set.firmwareVersion = std::make_unique<FakeFirmwareVersionStrategy>(setup, firmwareVersion);
    set.bluetoothVersion = std::make_unique<FakeBluetoothStrategy>(setup);
    return set;
}

// Polls on the calling thread and only yields between checks, so the condition should be cheap. It
// gives up with false after about 30 seconds of real time.
bool eventually(const std::function<bool()>& condition) {
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > guard) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

ZoDor::KestrixDevice& FakeDevice::build() { return build(fakes.all()); }

ZoDor::KestrixDevice& FakeDevice::build(ZoDor::StrategySet strategies) {
    // The raw pointers have to be taken before the set is moved away below. Moving a unique_ptr
    // leaves the object where it is, so they go on pointing at the same fakes. A strategy of
    // another type, or a missing one, gives null here.
    fileTransfer = dynamic_cast<FakeFileTransferStrategy*>(strategies.fileTransfer.get());
    firmware = dynamic_cast<FakeFirmwareUploadStrategy*>(strategies.firmwareUpload.get());
    // The set is handed over with its ownership, so strategies must not be used after this call.
    device = ZoDor::KestrixDevice::assemble(comPort, hidPath, deviceType, std::move(strategies));
    return *device;
}

}  // namespace kxtest
