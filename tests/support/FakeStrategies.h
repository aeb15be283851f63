#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "devicelib/core/DeviceMaintenanceStrategy.h"
#include "devicelib/core/FileTransferStrategy.h"
#include "devicelib/core/FirmwareUploadStrategy.h"
#include "devicelib/core/FirmwareVersionRequestStrategy.h"
#include "devicelib/core/IsBluetoothVersionRequestStrategy.h"
#include "devicelib/core/KestrixDevice.h"
#include "devicelib/core/MonitorAbortTarget.h"
#include "devicelib/core/MonitorModeListener.h"
#include "devicelib/core/MonitorModeStrategy.h"
#include "devicelib/core/PortFactory.h"
#include "devicelib/core/SerialNumberRequestStrategy.h"
#include "devicelib/core/ServiceInfoMaintenanceStrategy.h"
#include "devicelib/core/StrategySet.h"
#include "devicelib/platform/VirtualClock.h"
#include "tests/support/ScriptedPort.h"

// Recording fakes of the eight strategy interfaces, for facade tests. Each fake writes one
// entry per call into a shared CallLog ("fileTransfer.deleteFile(x)"), answers
// isServiceSupported from a set of codes, and runs the hook registered for the operation
// (hooks may throw, or call back into the device while it holds the port). Clones share the
// log, the hooks and the codes, and log "<fake>.clone".
namespace kxtest {

class CallLog {
public:
    void add(std::string entry);
    std::vector<std::string> entries() const;
    // Entries that start with `prefix`.
    int count(const std::string& prefix) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<std::string> entries_;
};

// What every fake shares with its clones.
struct FakeSetup {
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    std::set<int> services;
    // Keyed by "<fake>.<operation>", run after the call is logged.
    std::map<std::string, std::function<void()>> hooks;
    // Keyed like hooks: the answer of a yes/no query (maintenance.isMassStorageProtocolActive,
    // bluetooth.isBluetoothVersion), asked after the hook; the fixed answer when absent.
    std::map<std::string, std::function<bool()>> answers;
    // Fills the names of maintenance.getBrailleTablesNames instead of slot 2 "German".
    std::function<void(ZoDor::BrailleTablesNames&)> tableNames;
};

class FakeCalls {
public:
    FakeCalls(std::string name, std::shared_ptr<FakeSetup> setup)
        : name_(std::move(name)), setup_(std::move(setup)) {}
    // Logs "<name>.<operation>(<arguments>)" and runs the operation's hook.
    void called(const std::string& operation, const std::string& arguments = {}) const;
    bool supports(int code) const { return setup_->services.count(code) != 0; }
    // The scripted answer of `operation`, else `fixed`.
    bool answer(const std::string& operation, bool fixed) const;
    const std::shared_ptr<FakeSetup>& setup() const { return setup_; }

private:
    std::string name_;
    std::shared_ptr<FakeSetup> setup_;
};

std::string narrow(std::wstring_view text);

class FakeFileTransferStrategy final : public ZoDor::FileTransferStrategy {
public:
    explicit FakeFileTransferStrategy(std::shared_ptr<FakeSetup> setup)
        : calls_("fileTransfer", setup) {}

    // Called by receiveFile with its sink, after the hook.
    std::function<void(ZoDor::KestrixDevice&, ZoDor::FileTransferSink*)> receiveFileAction;

    void receiveFile(ZoDor::SerialPort& port, ZoDor::KestrixDevice& device,
                     std::wstring_view sourcePath, std::wstring_view targetName, int tableNumber,
                     std::uint8_t attribute, ZoDor::FileTransferSink* sink) override;
    void sendFile(ZoDor::SerialPort& port, ZoDor::KestrixDevice& device,
                  std::wstring_view deviceFileName, std::wstring_view localPath,
                  std::uint64_t expectedSize, ZoDor::FileTransferSink* sink) override;
    void makeDirectory(ZoDor::SerialPort& port, std::wstring_view path) override;
    void changeDirectory(ZoDor::SerialPort& port, std::wstring_view path) override;
    void makePath(ZoDor::SerialPort& port, std::wstring_view path) override;
    std::size_t sendFileList(ZoDor::SerialPort& port, ZoDor::DeviceFileList& list) override;
    std::size_t sendFolderList(ZoDor::SerialPort& port, ZoDor::DeviceFileList& list) override;
    void sendDiskSpace(ZoDor::SerialPort& port, std::uint64_t& firstValue,
                       std::uint64_t& freeBytes) override;
    void deleteFile(ZoDor::SerialPort& port, std::wstring_view name) override;
    void renameFile(ZoDor::SerialPort& port, std::wstring_view oldName,
                    std::wstring_view newName) override;
    bool isVellixFamily() const override;
    void cancelTransfer() override;
    bool isServiceSupported(int code) const override { return calls_.supports(code); }
    std::unique_ptr<ZoDor::FileTransferStrategy> clone() const override;

private:
    FakeCalls calls_;
};

class FakeMaintenanceStrategy final : public ZoDor::DeviceMaintenanceStrategy {
public:
    explicit FakeMaintenanceStrategy(std::shared_ptr<FakeSetup> setup)
        : calls_("maintenance", setup) {}

    void receiveBrailleTable(ZoDor::SerialPort& port,
                             std::span<const std::uint8_t, kBrailleTableSize> dotPatterns,
                             std::wstring_view tableName, int slot, bool searchBackwards) override;
    void getUsedBrailleTables(ZoDor::SerialPort& port, int& firstValue, int& secondValue) override;
    void activateBrailleTable(ZoDor::SerialPort& port, std::uint8_t slot) override;
    void getBrailleTablesNames(ZoDor::SerialPort& port, ZoDor::BrailleTablesNames& names) override;
    void deleteFlash(ZoDor::SerialPort& port) override;
    void doFactoryReset(ZoDor::SerialPort& port) override;
    bool isBrailleSystemFamily() const override;
    void setBluetoothPin(ZoDor::SerialPort& port, std::wstring_view pin) override;
    void getBluetoothPin(ZoDor::SerialPort& port, wchar_t* buffer, std::size_t capacity) override;
    void requestBatteryInfo(ZoDor::SerialPort& port, ZoDor::BatteryInfo* info) override;
    void startBatteryTestMode(ZoDor::SerialPort& port) override;
    void setRealTimeClock(ZoDor::SerialPort& port, const ZoDor::DeviceDateTime& dateTime) override;
    void getRealTimeClock(ZoDor::SerialPort& port, ZoDor::DeviceDateTime* dateTime) override;
    bool isMassStorageProtocolActive(ZoDor::SerialPort& port) override;
    void lockMassStorageProtocol(ZoDor::SerialPort& port) override;
    void releaseMassStorageProtocol(ZoDor::SerialPort& port) override;
    bool isServiceSupported(int code) const override { return calls_.supports(code); }
    std::unique_ptr<ZoDor::DeviceMaintenanceStrategy> clone() const override;

private:
    FakeCalls calls_;
};

class FakeFirmwareUploadStrategy final : public ZoDor::FirmwareUploadStrategy {
public:
    explicit FakeFirmwareUploadStrategy(std::shared_ptr<FakeSetup> setup)
        : calls_("firmware", setup) {}

    // Called by both processor updates with their sink, after the hook.
    std::function<void(ZoDor::SecondaryFirmwareUploadProgressSink*)> processorUpdateAction;
    // Called by loadFirmware with the port, after the hook.
    std::function<void(ZoDor::SerialPort&)> loadFirmwareAction;
    // Called by loadFirmware with its sink, after loadFirmwareAction.
    std::function<void(ZoDor::FirmwareUploadProgressSink*)> firmwareSinkAction;

    void loadFirmware(ZoDor::SerialPort& port, std::wstring_view path,
                      ZoDor::FirmwareUploadProgressSink* sink) override;
    void cancel() override;
    void executeBrailleFirmwareUpdate(ZoDor::SerialPort& port, std::wstring_view fileName,
                                      ZoDor::SecondaryFirmwareUploadProgressSink* sink) override;
    void executeUsbFirmwareUpdate(ZoDor::SerialPort& port, std::wstring_view fileName,
                                  ZoDor::SecondaryFirmwareUploadProgressSink* sink) override;
    bool isServiceSupported(int code) const override { return calls_.supports(code); }
    bool restartSystem(ZoDor::SerialPort& port, bool normalMode) override;
    std::unique_ptr<ZoDor::FirmwareUploadStrategy> clone() const override;

private:
    FakeCalls calls_;
};

class FakeSerialNumberStrategy final : public ZoDor::SerialNumberRequestStrategy {
public:
    FakeSerialNumberStrategy(std::shared_ptr<FakeSetup> setup, std::wstring serialNumber)
        : calls_("serialNumber", setup), serialNumber_(std::move(serialNumber)) {}

    std::wstring getSerialNumber() const override;
    void setSerialNumber(ZoDor::SerialPort& port, std::wstring_view serialNumber) override;
    bool hasValidSerialNumber() const override;
    bool hasDefaultSerialNumber() const override;
    int getDeliveryYear() const override;
    bool isServiceSupported(int code) const override { return calls_.supports(code); }
    std::unique_ptr<ZoDor::SerialNumberRequestStrategy> clone() const override;

private:
    FakeCalls calls_;
    std::wstring serialNumber_;
};

class FakeFirmwareVersionStrategy final : public ZoDor::FirmwareVersionRequestStrategy {
public:
    FakeFirmwareVersionStrategy(std::shared_ptr<FakeSetup> setup, std::wstring version)
        : calls_("firmwareVersion", setup), version_(std::move(version)) {}

    std::wstring getFirmwareVersion() const override;
    bool isServiceSupported(int code) const override { return calls_.supports(code); }
    std::unique_ptr<ZoDor::FirmwareVersionRequestStrategy> clone() const override;

private:
    FakeCalls calls_;
    std::wstring version_;
};

class FakeBluetoothStrategy final : public ZoDor::IsBluetoothVersionRequestStrategy {
public:
    explicit FakeBluetoothStrategy(std::shared_ptr<FakeSetup> setup) : calls_("bluetooth", setup) {}

    bool isBluetoothVersion() const override;
    bool isServiceSupported(int code) const override { return calls_.supports(code); }
    std::unique_ptr<ZoDor::IsBluetoothVersionRequestStrategy> clone() const override;

private:
    FakeCalls calls_;
};

class FakeServiceInfoStrategy final : public ZoDor::ServiceInfoMaintenanceStrategy {
public:
    explicit FakeServiceInfoStrategy(std::shared_ptr<FakeSetup> setup)
        : calls_("serviceInfo", setup) {}

    void receiveServiceInformation(ZoDor::SerialPort& port,
                                   const ZoDor::ServiceInfo& info) override;
    void sendServiceInformation(ZoDor::SerialPort& port, ZoDor::ServiceInfo& info) override;
    bool isServiceSupported(int code) const override { return calls_.supports(code); }
    std::unique_ptr<ZoDor::ServiceInfoMaintenanceStrategy> clone() const override;

private:
    FakeCalls calls_;
};

// The shared state of a fake monitor mode: whether it runs, how often it started and was
// stopped, and a gate that holds startMonitorMode before it becomes active (the phase in
// which a stop finds nothing to stop).
class MonitorControl {
public:
    static constexpr std::uint8_t kStartMarker = 0xA1;  // written when the mode becomes active
    static constexpr std::uint8_t kEndMarker = 0xA2;    // written just before it ends

    void closeGate();
    void openGate();
    // While held, an ended monitor mode waits before it returns to its caller (the phase in
    // which the device has not yet seen it end).
    void holdExit();
    void releaseExit();
    bool parkedAtExit() const;
    // While deaf, stopMonitorMode returns at once without ending a running mode (a monitor
    // mode that never lets go of the port).
    void setDeaf(bool deaf);
    int entered() const;
    int starts() const;
    int ends() const;
    int stops() const;
    bool active() const;
    // Waits (real time, event-driven) until `ready` holds; false after a generous guard so
    // that a broken device fails the test instead of hanging it.
    bool waitUntil(const std::function<bool(const MonitorControl&)>& ready) const;

private:
    friend class FakeMonitorModeStrategy;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool gateOpen_ = true;
    bool exitHeld_ = false;
    bool parkedAtExit_ = false;
    bool deaf_ = false;
    bool active_ = false;
    bool running_ = false;
    int entered_ = 0;
    int starts_ = 0;
    int ends_ = 0;
    int stops_ = 0;
};

// startMonitorMode: waits at the gate, becomes active, writes kStartMarker, runs until
// stopped or aborted, writes kEndMarker, ends. stopMonitorMode ends a running mode and waits;
// when none runs it returns at once (a later start runs again, like a real device).
class FakeMonitorModeStrategy final : public ZoDor::MonitorModeStrategy {
public:
    FakeMonitorModeStrategy(std::shared_ptr<FakeSetup> setup,
                            std::shared_ptr<MonitorControl> control)
        : calls_("monitor", setup), control_(std::move(control)) {}

    void startMonitorMode(ZoDor::SerialPort& port, ZoDor::MonitorModeListener* listener,
                          ZoDor::KestrixDevice& device) override;
    void stopMonitorMode() override;
    void abortMonitorMode() override;
    bool isMonitorModeActive() const override;
    void startRDX(ZoDor::SerialPort& port) override;
    void stopRDX(ZoDor::SerialPort& port) override;
    bool isServiceSupported(int code) const override { return calls_.supports(code); }
    std::unique_ptr<ZoDor::MonitorModeStrategy> clone() const override;

private:
    FakeCalls calls_;
    std::shared_ptr<MonitorControl> control_;
};

class FakeAbortTarget final : public ZoDor::MonitorAbortTarget {
public:
    void onAbort() override { aborts.fetch_add(1); }
    std::atomic<int> aborts{0};
};

class FakeMonitorListener final : public ZoDor::MonitorModeListener {
public:
    explicit FakeMonitorListener(ZoDor::MonitorAbortTarget* target = nullptr) : target_(target) {}
    ZoDor::MonitorAbortTarget* getAbortTarget() override { return target_; }
    void onDisplayContent(ZoDor::KestrixDevice&, std::span<const std::uint8_t>, int,
                          bool) override {}
    void onDeviceEvent(ZoDor::KestrixDevice&, std::uint8_t) override {}

private:
    ZoDor::MonitorAbortTarget* target_;
};

// Waits (real time) for a state that another thread reaches on its own. Not a timed
// assertion: the generous guard only turns a hang into a failure (false).
bool eventually(const std::function<bool()>& condition);

// A device's worth of fakes, all sharing one setup.
struct FakeStrategies {
    std::shared_ptr<FakeSetup> setup = std::make_shared<FakeSetup>();
    std::shared_ptr<MonitorControl> monitor = std::make_shared<MonitorControl>();
    std::wstring serialNumber = L"1084A1-24001";
    std::wstring firmwareVersion = L"3.12";

    // All eight fakes.
    ZoDor::StrategySet all() const;
};

// A device with the eight fakes whose port comes from a ScriptedPortFactory, on a virtual
// clock. Set services and hooks on `fakes.setup` first, then build().
struct FakeDevice {
    explicit FakeDevice(std::uint8_t type = 84, int com = 3, std::wstring path = L"")
        : deviceType(type), comPort(com), hidPath(std::move(path)) {}

    ZoDor::KestrixDevice& build();
    ZoDor::KestrixDevice& build(ZoDor::StrategySet strategies);

    std::uint8_t deviceType;
    int comPort;
    std::wstring hidPath;
    ZoDor::VirtualClock clock;
    ZoDor::ScopedClockOverride clockOverride{clock};
    ScriptedPortFactory ports;
    ZoDor::ScopedPortFactoryOverride portOverride{ports};
    FakeStrategies fakes;
    // Set by build(): the device's fakes (owned by the device).
    FakeFileTransferStrategy* fileTransfer = nullptr;
    FakeFirmwareUploadStrategy* firmware = nullptr;
    std::unique_ptr<ZoDor::KestrixDevice> device;
};

}  // namespace kxtest
