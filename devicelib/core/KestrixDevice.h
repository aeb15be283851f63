#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "devicelib/core/DeviceMaintenanceStrategy.h"
#include "devicelib/core/FileTransferStrategy.h"
#include "devicelib/core/FirmwareUploadStrategy.h"
#include "devicelib/core/FirmwareVersionRequestStrategy.h"
#include "devicelib/core/IdentificationProgress.h"
#include "devicelib/core/IsBluetoothVersionRequestStrategy.h"
#include "devicelib/core/MonitorModeStrategy.h"
#include "devicelib/core/PortState.h"
#include "devicelib/core/SecondaryFirmwareUploadProgressSink.h"
#include "devicelib/core/SerialNumberRequestStrategy.h"
#include "devicelib/core/ServiceInfo.h"
#include "devicelib/core/ServiceInfoMaintenanceStrategy.h"
#include "devicelib/core/StrategySelection.h"
#include "devicelib/core/StrategySet.h"
#include "devicelib/platform/KxWinEvent.h"
#include "devicelib/platform/KxWinMutex.h"
#include "devicelib/platform/Text.h"
#include "devicelib/port/SerialPort.h"
#include "devicelib/transfer/BatteryInfo.h"
#include "devicelib/transfer/BrailleTablesNames.h"
#include "devicelib/transfer/DeviceDateTime.h"
#include "devicelib/transfer/DeviceFileEntry.h"

namespace ZoDor {

class DeviceNameSource;
class FileTransferSink;
class FirmwareUploadProgressSink;
class MonitorModeListener;

// One braille display on one port (a COM port number, or a USB-HID device path when the
// number is 0), with its device-type code and the eight protocol strategies chosen for it.
//
// Ownership: the device owns its strategies and, while an operation runs, its port object.
// No port stays open between operations, except while a monitor mode runs or is to resume.
//
// Threads:
//  - Operations that talk to the device run on one transaction thread at a time; each takes
//    the port through a PortTransaction and gives it back, also on failure.
//  - startMonitorMode runs the monitor mode on a thread of its own; a transfer that needs the
//    port asks it to stop, takes the port over and restarts the monitor thread when it ends.
//    A transfer waits at most 20 s for that hand-over (then MethodCollisionException with
//    the caller's prefix + "\n\nPort is blocked by monitor mode.\n\n"). Stop the monitor
//    mode and wait until isMonitorModeIdle before starting another one; isMonitorModeIdle
//    turns true only after every monitor thread has made its last access to the device.
//  - The destructor stops a monitor mode that still runs and waits up to 20 s for its
//    threads; a monitor thread that outlives that ends the process (std::terminate), as a
//    joinable std::thread does, rather than run on in freed memory.
//  - A transaction belongs to the thread that opened it: an operation from another thread
//    while it holds or is taking over the port gets MethodCollisionException.
//  - A listener may call back into the device from the monitor thread: an operation that
//    needs the port fails at once with MethodCollisionException (the caller's prefix + the
//    blocked-port text) and the monitor mode goes on; stopMonitorMode and abortMonitorMode
//    end the monitor mode once the listener returns.
//  - cancelTransfer, stopMonitorMode, abortMonitorMode, isMonitorModeIdle, isPortInUse and
//    the simple queries may be called from any thread.
//  - A device lock guards the strategy set against replacement (updateDeviceProperties) for
//    the calls that may come from other threads; it is never held across port I/O done by
//    the calling thread.
class KestrixDevice {
public:
    // Identify a display on COM port `comPort` / on the USB-HID device at `hidPath`; throw
    // NoDeviceFoundException when none answers, or the port's exception. `progress`, when
    // given, records how far the construction came, also when it throws.
    explicit KestrixDevice(int comPort, IdentificationProgress* progress = nullptr);
    explicit KestrixDevice(std::wstring_view hidPath, IdentificationProgress* progress = nullptr);
    // A copy without a port (see clone).
    KestrixDevice(const KestrixDevice& other);
    KestrixDevice& operator=(const KestrixDevice&) = delete;

    // A device put together from known parts without talking to a display, for tests and
    // tools: `comPort` 0 means USB-HID at `hidPath`. Empty places of `strategies` get the
    // null strategy of their interface.
    static std::unique_ptr<KestrixDevice> assemble(int comPort, std::wstring_view hidPath,
                                                   std::uint8_t deviceType, StrategySet strategies);

    virtual ~KestrixDevice();

    // A copy without a port, with cloned strategies and a firmware-upload strategy of its
    // own; the monitor listener is copied, no monitor mode runs in the copy.
    virtual std::unique_ptr<KestrixDevice> clone() const;
    // Service 0 always; else whether any strategy provides `code`.
    virtual bool isServiceSupported(int code) const;
    // Services 31 and 32.
    virtual bool supportsDirectories() const;
    // The model name ("" for codes the library does not know); `nameSource` is asked for the
    // model whose name the table does not hold, and may be null.
    virtual std::wstring getDeviceName(const DeviceNameSource* nameSource) const;
    virtual int getNumberOfCells() const;
    virtual int getComPort() const;
    virtual std::uint8_t getDeviceType() const;
    virtual bool isPlanova() const;
    virtual bool isAvailable();
    virtual void block();
    virtual void unblock();
    // A transfer holds the port (Transfer, MonitorStopping, TransferMonitorSuspended).
    virtual bool isPortInUse() const;
    // The device receives the local file `sourcePath` and stores it as `targetName`.
    // `tableNumber` and `attribute` are passed to the strategy unchanged; `sink` may be null.
    virtual void receiveFile(std::wstring_view sourcePath, std::wstring_view targetName,
                             int tableNumber, std::uint8_t attribute, FileTransferSink* sink);
    // The device sends its file `deviceFileName` to `localPath`; `size` is for progress.
    virtual void sendFile(std::wstring_view deviceFileName, std::wstring_view localPath,
                          std::uint64_t size, FileTransferSink* sink);
    // Append to `list` and return its length afterwards; a null list gives 0 without port use.
    virtual std::size_t sendFileList(DeviceFileList* list);
    virtual std::size_t sendFolderList(DeviceFileList* list);
    virtual void sendDiskSpace(std::uint64_t& firstValue, std::uint64_t& freeBytes);
    virtual void deleteFile(std::wstring_view name);
    virtual void renameFile(std::wstring_view oldName, std::wstring_view newName);
    virtual bool isVellixFamily() const;
    // Stops a running upload or file transfer at its next check point. Any thread.
    virtual void cancelTransfer();
    // Runs monitor mode for `listener` (not owned; null: no restart after transfers) on a new
    // thread. Throws std::system_error when no thread can be started.
    virtual void startMonitorMode(MonitorModeListener* listener);
    // Ends the monitor mode (no restart after transfers); does not wait for the thread. A
    // monitor thread that was just starting its monitor mode is stopped too, once started.
    virtual void stopMonitorMode();
    // Asks the monitor mode to end without waiting for it (but for one that is just starting,
    // as above) and tells the listener's abort target. The Vellix family's monitor mode has
    // no abort and goes on (its listener still called) until stopMonitorMode.
    virtual void abortMonitorMode();
    virtual bool hasMonitorListener() const;
    // No monitor mode runs and no monitor thread is alive or pending.
    virtual bool isMonitorModeIdle() const;
    virtual std::wstring getFirmwareVersion() const;
    virtual bool isBluetoothVersion() const;
    virtual void receiveBrailleTable(
        std::span<const std::uint8_t, DeviceMaintenanceStrategy::kBrailleTableSize> dotPatterns,
        std::wstring_view tableName, int slot, bool searchBackwards);
    virtual bool isBrailleSystemFamily() const;
    virtual void getUsedBrailleTables(int& firstValue, int& secondValue);
    virtual void activateBrailleTable(std::uint8_t slot);
    virtual void getBrailleTablesNames(BrailleTablesNames& names);
    virtual void deleteFlash();
    virtual void doFactoryReset();
    virtual bool restartSystem(bool normalMode);
    virtual void setBluetoothPin(std::wstring_view pin);
    // `buffer` of `capacity` characters receives the PIN, terminated; on failure it holds the
    // empty text.
    virtual void getBluetoothPin(wchar_t* buffer, std::size_t capacity);
    virtual void requestBatteryInfo(BatteryInfo* info);
    virtual void startBatteryTestMode();
    virtual void setRealTimeClock(const DeviceDateTime& dateTime);
    virtual void getRealTimeClock(DeviceDateTime* dateTime);
    // Sets the device clock to the computer's local time; nothing without service 27.
    virtual void synchronizeDateTimeToPc();
    virtual void startRDX();
    virtual void stopRDX();
    virtual std::wstring getSerialNumber(int unused = 0) const;
    virtual void setSerialNumber(std::wstring_view serialNumber);
    virtual bool hasValidSerialNumber() const;
    virtual bool hasDefaultSerialNumber() const;
    virtual int getDeliveryYear() const;
    virtual void loadFirmware(std::wstring_view path, FirmwareUploadProgressSink* sink);
    // Stores the processor firmware on the device as "8051.hex" / "vnc2.rom", lets the device
    // program the processor from it and deletes it again. `sink` may be null. After
    // cancelTransfer (until the strategies are replaced) the processor is not programmed:
    // TransmissionCanceledByUserException, and the device file is deleted.
    virtual void loadBrailleFirmware(std::wstring_view hexFilePath,
                                     SecondaryFirmwareUploadProgressSink* sink);
    virtual void loadUsbFirmware(std::wstring_view firmwarePath,
                                 SecondaryFirmwareUploadProgressSink* sink);
    // Re-reads the protocol version and replaces all eight strategies; on failure the old set
    // is kept and the exception passed on.
    virtual void updateDeviceProperties();
    virtual void receiveServiceInformation(const ServiceInfo& info);
    virtual void sendServiceInformation(ServiceInfo& info);
    // Reads the service information; copies the serial number into `serialNumber` of
    // `serialCapacity` characters (cut, always terminated; empty when there is none).
    virtual void getServiceInformationAndSerialNumber(ServiceInfo& info, wchar_t* serialNumber,
                                                      std::size_t serialCapacity);
    // As above, and the firmware version into `firmwareVersion` of `versionCapacity`.
    virtual void getServiceInformationSerialNumberAndFirmwareVersion(ServiceInfo& info,
                                                                     wchar_t* serialNumber,
                                                                     std::size_t serialCapacity,
                                                                     wchar_t* firmwareVersion,
                                                                     std::size_t versionCapacity);
    virtual bool isUsbHid() const;
    // The identification handshake on `port`; 0 when no supported device answered.
    virtual std::uint8_t identifyDevice(SerialPort& port);
    // The protocol-version handshake; 0 when not answered.
    virtual std::uint16_t requestProtocolVersion(SerialPort& port);
    // Create (without storing) the strategy of one interface for this device's type code and
    // protocol `version`; the ones taking a port put their first query to the device.
    virtual std::unique_ptr<ServiceInfoMaintenanceStrategy> createServiceInfoStrategy(
        std::uint16_t version);
    virtual std::unique_ptr<SerialNumberRequestStrategy> createSerialNumberStrategy(
        SerialPort& port, std::uint16_t version);
    virtual std::unique_ptr<FirmwareUploadStrategy> createFirmwareUploadStrategy(
        std::uint16_t version);
    virtual std::unique_ptr<FileTransferStrategy> createFileTransferStrategy(std::uint16_t version);
    virtual std::unique_ptr<DeviceMaintenanceStrategy> createMaintenanceStrategy(
        std::uint16_t version);
    virtual std::unique_ptr<MonitorModeStrategy> createMonitorModeStrategy(std::uint16_t version);
    virtual std::unique_ptr<FirmwareVersionRequestStrategy> createFirmwareVersionStrategy(
        SerialPort& port, std::uint16_t version);
    virtual std::unique_ptr<IsBluetoothVersionRequestStrategy> createBluetoothVersionStrategy(
        SerialPort& port, std::uint16_t version);
    // Port arbitration between transfers (forMonitor false) and the monitor thread (true).
    // acquirePort returns whether the caller may use the port now; a transfer in state
    // Transfer gets MethodCollisionException with `callerPrefix` + the blocked-port text.
    virtual bool acquirePort(std::wstring_view callerPrefix, bool forMonitor);
    // Never throws.
    virtual void releasePort(bool forMonitor);

    void changeDirectory(std::wstring_view path);
    void makePath(std::wstring_view path);
    // Replaces the port by a HidPort on `path` (the device came back under a new path) and
    // keeps the path; the port state and depth stay. Returns the new port, owned by the
    // device. If opening throws, the device is left without a port.
    SerialPort* reopenHidPort(std::wstring_view path);
    // Releases the port as a transfer and sets the depth to 0.
    void abortTransaction();
    // The body of a monitor thread (see startMonitorMode).
    static void startMonitorModeThreadFunction(KestrixDevice* device);

    // Set by abortMonitorMode until the next startMonitorMode; read by monitor strategies.
    bool isMonitorStopRequested() const;
    std::wstring_view getHidPath() const;
    PortState getPortState() const;
    // Nesting of the transaction thread's operations (0 when none holds the port). Any thread.
    int getTransactionDepth() const;
    // The strategy family (class name) chosen for each interface when the strategies were
    // last built, even where that family yields its null strategy for now. Empty names for
    // an assembled device. Copies keep the names of their source. Any thread.
    StrategyFamilies getSelectedFamilies() const {
        std::lock_guard<std::mutex> lock(strategyMutex_);
        return selectedFamilies_;
    }
    // The protocol version those families were chosen for (0 = not answered), for
    // diagnostics only: the device itself never uses it after the choice. Any thread.
    std::uint16_t getProtocolVersion() const {
        std::lock_guard<std::mutex> lock(strategyMutex_);
        return selectedForVersion_;
    }

    static constexpr std::wstring_view kPortBlockedText =
        L"\n\nPort is blocked by other transfer transaction.\n\n";
    static constexpr std::wstring_view kMonitorBlocksText =
        L"\n\nPort is blocked by monitor mode.\n\n";

private:
    friend class PortTransaction;

    // How long a transfer waits for the monitor thread's hand-over before asking the monitor
    // mode to stop once more: a stop that came before the monitor mode had started is lost.
    static constexpr std::uint32_t kHandOverRoundMs = 100;
    // The whole hand-over. A monitor mode ends within one read time-out plus its closing
    // exchange (about 10 s on the slowest port type); twice that is a monitor that never
    // lets go. The destructor's wait for the monitor threads has the same bound.
    static constexpr std::uint32_t kHandOverBoundMs = 20000;

    struct AssembleTag {};
    KestrixDevice(AssembleTag, int comPort, std::wstring_view hidPath, std::uint8_t deviceType,
                  StrategySet strategies);

    // Identifies the display on `port` (NoDeviceFoundException when none answers), reads its
    // protocol version and chooses its strategies; `progress` (may be null) follows the steps.
    void identifyAndChooseStrategies(SerialPort& port, IdentificationProgress* progress);
    // Creates all eight strategies for `version` with the create operations, in device order,
    // and takes them over; nothing changes when a creation fails.
    void chooseStrategies(SerialPort& port, std::uint16_t version,
                          IdentificationProgress* progress);
    // The strategy of `Interface` that the selection gives this device at `version`; `port`
    // (may be null) is asked at once by the strategies that query the device.
    template <class Interface>
    std::unique_ptr<Interface> createStrategy(SerialPort* port, std::uint16_t version);
    // Takes over `strategies` under the device lock, with the families chosen for `version`
    // (empty places get null strategies); the old set is freed after the lock is released.
    void installStrategies(StrategySet strategies, const StrategyFamilies& families,
                           std::uint16_t version);
    // The port, which the caller holds through a transaction; throws when there is none.
    SerialPort& transactionPort(std::wstring_view prefix) const;
    // Under portMutex.
    void openPortLocked();
    void closePortLocked();
    // Starts a monitor thread; false (and nothing started) when no thread can be created.
    bool startMonitorThreadLocked();
    // The transfer's wait in state MonitorStopping, without portMutex: true once the monitor
    // thread has handed the port over; after the bound the port is left to the monitor mode
    // and MethodCollisionException thrown.
    bool waitForHandOver(std::wstring_view callerPrefix);
    // The monitor thread's work between its start and its end.
    void runMonitorThread();
    // The monitor thread's last access to the device.
    void monitorThreadEnded();
    // The destructor's end of the monitor threads (see the class comment).
    void endMonitorThreads();
    // Repeats `request` on the monitor strategy while a monitor thread that took the listener
    // before it was cleared has not yet started its monitor mode (a request before that start
    // finds nothing to end); at most 20 s.
    void settleMonitorStart(void (MonitorModeStrategy::*request)());
    // PortTransaction's bookkeeping, under portMutex. enterNestedTransaction raises the depth
    // and returns true when the calling thread already holds the port.
    bool enterNestedTransaction();
    void setOutermostTransactionDepth();
    // Lowers the depth; true when the outermost transaction of the caller ended.
    bool leaveTransaction();
    // The monitor strategy for a call from any thread; replaced ones stay alive until the
    // device is destroyed, so the call needs no lock.
    MonitorModeStrategy& monitorStrategy() const;
    // loadBrailleFirmware and loadUsbFirmware: store `path` on the device as
    // `deviceFileName`, run `update` on it, delete it.
    void loadSecondaryFirmware(
        std::wstring_view prefix, std::wstring_view path, std::wstring_view deviceFileName,
        SecondaryProcessor processor,
        void (FirmwareUploadStrategy::*update)(SerialPort&, std::wstring_view,
                                               SecondaryFirmwareUploadProgressSink*),
        SecondaryFirmwareUploadProgressSink* sink);

    StrategySet strategies_;                 // complete; replaced under strategyMutex_
    std::unique_ptr<SerialPort> port_;       // under portMutex_
    PortState portState_ = PortState::Idle;  // under portMutex_
    int comPort_ = 0;
    std::uint8_t deviceType_ = 0;
    NameString hidPath_;
    std::atomic<bool> monitorStopRequested_{false};
    bool portDeleted_ = false;  // under portMutex_
    std::atomic<MonitorModeListener*> monitorListener_{nullptr};
    mutable KxWinMutex portMutex_;
    KxWinEvent handOverEvent_;
    // The thread whose transfer holds or is taking over the port, and its nesting; both under
    // portMutex_. The owner is kept from the claim (states Transfer, MonitorStopping,
    // TransferMonitorSuspended) until the transfer releases.
    std::thread::id transactionOwner_;
    int transactionDepth_ = 0;
    // A monitor thread gave the port up to a transfer, which is to restart it; under
    // portMutex_.
    bool monitorResumePending_ = false;
    // A monitor thread took the listener and runs (or is about to start) the strategy's
    // monitor mode; set together with the listener check under portMutex_.
    std::atomic<bool> monitorStarting_{false};
    // That thread, while it runs the strategy's monitor mode (the thread the listener is
    // called on); under portMutex_. Its own transfers cannot wait for it to hand the port
    // over, nor its own stops for it to start.
    std::thread::id monitorRunner_;
    // Monitor threads started and not yet at their end; under monitorThreadsMutex_.
    mutable std::mutex monitorThreadsMutex_;
    std::condition_variable monitorThreadsChanged_;
    int monitorThreads_ = 0;
    mutable std::mutex strategyMutex_;                                            // the device lock
    std::vector<std::unique_ptr<MonitorModeStrategy>> retiredMonitorStrategies_;  // under it
    std::uint16_t selectedForVersion_ = 0;  // under strategyMutex_
    StrategyFamilies selectedFamilies_{};   // under strategyMutex_; static texts
    // cancelTransfer was called since the strategies were installed. A cancelled file
    // transfer may stay cancelled and return without storing anything; the processor
    // update must then not program from what the device happens to hold.
    std::atomic<bool> transferCancelled_{false};
};

}  // namespace ZoDor
