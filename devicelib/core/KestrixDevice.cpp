#include "devicelib/core/KestrixDevice.h"

#include <system_error>
#include <thread>
#include <utility>

#include "devicelib/core/PortFactory.h"
#include "devicelib/core/ServiceCode.h"
#include "devicelib/core/error/Exceptions.h"
#include "devicelib/platform/Clock.h"

namespace ZoDor {

namespace {}  // namespace

KestrixDevice::KestrixDevice(AssembleTag, int comPort, std::wstring_view hidPath,
                             std::uint8_t deviceType, StrategySet strategies)
    : comPort_(comPort), deviceType_(deviceType) {
    if (comPort_ == 0) {
        hidPath_ = hidPath;
    }
    strategies.fillWithNullStrategies();
    strategies_ = std::move(strategies);
}

std::unique_ptr<KestrixDevice> KestrixDevice::assemble(int comPort, std::wstring_view hidPath,
                                                       std::uint8_t deviceType,
                                                       StrategySet strategies) {
    return std::unique_ptr<KestrixDevice>(
        new KestrixDevice(AssembleTag{}, comPort, hidPath, deviceType, std::move(strategies)));
}

KestrixDevice::KestrixDevice(const KestrixDevice& other)
    : comPort_(other.comPort_),
      deviceType_(other.deviceType_),
      monitorListener_(other.monitorListener_.load()) {
    if (comPort_ == 0) {
        hidPath_ = other.hidPath_;
    }
    {
        std::lock_guard<std::mutex> lock(other.strategyMutex_);
        strategies_ = other.strategies_.cloneAllButFirmwareUpload();
        selectedFamilies_ = other.selectedFamilies_;
        selectedForVersion_ = other.selectedForVersion_;
    }
    // The upload strategy points back to its device, so the copy gets one of its own; the
    // protocol version plays no part in its choice.
    strategies_.firmwareUpload = createFirmwareUploadStrategy(0);
    strategies_.fillWithNullStrategies();
}

KestrixDevice::~KestrixDevice() {
    endMonitorThreads();
    std::lock_guard<KxWinMutex> lock(portMutex_);
    if (!portDeleted_) {
        portDeleted_ = true;
        port_.reset();
    }
    port_.reset();
}

std::unique_ptr<KestrixDevice> KestrixDevice::clone() const {
    return std::make_unique<KestrixDevice>(*this);
}

bool KestrixDevice::isServiceSupported(int code) const {
    if (code == ServiceCode::kAlwaysSupported) {
        return true;
    }
    std::lock_guard<std::mutex> lock(strategyMutex_);
    // Firmware version and Bluetooth variant come last: no operation asks for their codes.
    return strategies_.isServiceSupported(code);
}

bool KestrixDevice::supportsDirectories() const {
    return isServiceSupported(ServiceCode::kDirectories) &&
           isServiceSupported(ServiceCode::kFolders);
}

int KestrixDevice::getComPort() const { return comPort_; }

std::uint8_t KestrixDevice::getDeviceType() const { return deviceType_; }

bool KestrixDevice::isUsbHid() const { return comPort_ == 0; }

std::wstring_view KestrixDevice::getHidPath() const { return hidPath_.view(); }

bool KestrixDevice::isMonitorStopRequested() const { return monitorStopRequested_.load(); }

PortState KestrixDevice::getPortState() const {
    std::lock_guard<KxWinMutex> lock(portMutex_);
    return portState_;
}

int KestrixDevice::getTransactionDepth() const {
    std::lock_guard<KxWinMutex> lock(portMutex_);
    return transactionDepth_;
}

bool KestrixDevice::isPortInUse() const {
    std::lock_guard<KxWinMutex> lock(portMutex_);
    return portState_ == PortState::Transfer || portState_ == PortState::MonitorStopping ||
           portState_ == PortState::TransferMonitorSuspended;
}

bool KestrixDevice::hasMonitorListener() const { return monitorListener_.load() != nullptr; }

bool KestrixDevice::isMonitorModeIdle() const {
    if (monitorStrategy().isMonitorModeActive()) {
        return false;
    }
    std::lock_guard<KxWinMutex> lock(portMutex_);
    std::lock_guard<std::mutex> threads(monitorThreadsMutex_);
    return monitorThreads_ == 0 && !monitorResumePending_;
}

MonitorModeStrategy& KestrixDevice::monitorStrategy() const {
    std::lock_guard<std::mutex> lock(strategyMutex_);
    return *strategies_.monitorMode;
}

void KestrixDevice::installStrategies(StrategySet strategies, const StrategyFamilies& families,
                                      std::uint16_t version) {
    strategies.fillWithNullStrategies();
    {
        std::lock_guard<std::mutex> lock(strategyMutex_);
        std::swap(strategies_, strategies);
        transferCancelled_.store(false);
        if (strategies.monitorMode) {
            retiredMonitorStrategies_.push_back(std::move(strategies.monitorMode));
        }
        selectedFamilies_ = families;
        selectedForVersion_ = version;
    }
    // The old set (now in `strategies`) is freed here, outside the lock.
}

// ---- Port arbitration ----------------------------------------------------------------------

void KestrixDevice::openPortLocked() {
    PortFactory& factory = currentPortFactory();
    port_ = comPort_ == 0 ? factory.openHidPort(hidPath_.view()) : factory.openComPort(comPort_);
    portDeleted_ = false;
}

void KestrixDevice::closePortLocked() {
    if (!portDeleted_) {
        portDeleted_ = true;
        port_.reset();
    }
    port_.reset();
    portState_ = PortState::Idle;
}

bool KestrixDevice::acquirePort(std::wstring_view callerPrefix, bool forMonitor) {
    std::unique_lock<KxWinMutex> lock(portMutex_);
    const std::thread::id caller = std::this_thread::get_id();
    if (!forMonitor && caller == monitorRunner_) {
        // A listener's call from the monitor thread: the port would have to be handed over
        // by the very thread that waits for it.
        raise<MethodCollisionException>({callerPrefix, kPortBlockedText});
    }
    switch (portState_) {
        case PortState::Idle:
            openPortLocked();
            portState_ = forMonitor ? PortState::Monitor : PortState::Transfer;
            if (!forMonitor) {
                transactionOwner_ = caller;
            }
            return true;
        case PortState::Transfer:
            if (!forMonitor) {
                raise<MethodCollisionException>({callerPrefix, kPortBlockedText});
            }
            portState_ = PortState::TransferMonitorSuspended;
            monitorResumePending_ = true;
            return false;
        case PortState::MonitorStopping:
            // A second monitor thread: the first still uses the port until its hand-over, so
            // the state stays; the transfer restarts the monitor thread when it ends.
            if (forMonitor) {
                monitorResumePending_ = true;
            }
            return false;
        case PortState::TransferMonitorSuspended:
            if (forMonitor) {
                monitorResumePending_ = true;
                return false;
            }
            // The port is the owning transfer's; another thread must not use it.
            return transactionOwner_ == caller;
        case PortState::MonitorResuming:
            portState_ = forMonitor ? PortState::Monitor : PortState::TransferMonitorSuspended;
            if (!forMonitor) {
                transactionOwner_ = caller;
            }
            return true;
        case PortState::Monitor:
            if (forMonitor) {
                return false;
            }
            portState_ = PortState::MonitorStopping;
            transactionOwner_ = caller;
            // Reset here, under the lock, so that a signal left from an earlier hand-over
            // cannot end this wait while the monitor thread still uses the port.
            handOverEvent_.reset();
            lock.unlock();
            return waitForHandOver(callerPrefix);
    }
    return false;
}

bool KestrixDevice::waitForHandOver(std::wstring_view callerPrefix) {
    Clock& clock = currentClock();
    const std::uint32_t start = clock.tickCount();
    for (;;) {
        try {
            monitorStrategy().stopMonitorMode();
        } catch (const KxException&) {
            // Stopping is only a request; the hand-over below is what the transfer needs.
        }
        if (handOverEvent_.waitFor(kHandOverRoundMs) == KxWaitResult::Signalled) {
            return true;
        }
        if (clock.tickCount() - start < kHandOverBoundMs) {
            continue;
        }
        std::lock_guard<KxWinMutex> lock(portMutex_);
        if (portState_ == PortState::TransferMonitorSuspended) {
            return true;  // handed over just now
        }
        // The monitor mode keeps the port; its thread releases it as usual when it ends.
        portState_ = PortState::Monitor;
        transactionOwner_ = {};
        raise<MethodCollisionException>({callerPrefix, kMonitorBlocksText});
    }
}

void KestrixDevice::releasePort(bool forMonitor) {
    std::lock_guard<KxWinMutex> lock(portMutex_);
    if (!forMonitor) {
        transactionOwner_ = {};
    }
    switch (portState_) {
        case PortState::MonitorStopping:
            if (forMonitor) {
                // The port stays open for the waiting transfer.
                portState_ = PortState::TransferMonitorSuspended;
                handOverEvent_.set();
            } else {
                closePortLocked();
            }
            return;
        case PortState::TransferMonitorSuspended:
            if (forMonitor) {
                closePortLocked();
                handOverEvent_.set();
                return;
            }
            monitorResumePending_ = false;
            if (port_ == nullptr || monitorListener_.load() == nullptr) {
                // Nothing to resume on (the transfer lost the port), or nobody to resume for:
                // the next user opens the port afresh, a monitor thread included.
                closePortLocked();
                if (monitorListener_.load() != nullptr) {
                    startMonitorThreadLocked();
                }
                return;
            }
            portState_ = PortState::MonitorResuming;
            if (!startMonitorThreadLocked()) {
                closePortLocked();
            }
            return;
        default:
            closePortLocked();
            if (forMonitor) {
                handOverEvent_.set();
            }
            return;
    }
}

void KestrixDevice::abortTransaction() {
    std::lock_guard<KxWinMutex> lock(portMutex_);
    releasePort(false);
    transactionDepth_ = 0;
}

bool KestrixDevice::enterNestedTransaction() {
    std::lock_guard<KxWinMutex> lock(portMutex_);
    if (transactionDepth_ == 0 || transactionOwner_ != std::this_thread::get_id()) {
        return false;
    }
    ++transactionDepth_;
    return true;
}

void KestrixDevice::setOutermostTransactionDepth() {
    std::lock_guard<KxWinMutex> lock(portMutex_);
    transactionDepth_ = 1;
}

bool KestrixDevice::leaveTransaction() {
    std::lock_guard<KxWinMutex> lock(portMutex_);
    if (transactionDepth_ == 0) {
        return false;
    }
    return --transactionDepth_ == 0;
}

SerialPort& KestrixDevice::transactionPort(std::wstring_view prefix) const {
    std::lock_guard<KxWinMutex> lock(portMutex_);
    if (!port_) {
        raise<LostConnectionException>({prefix, L"\n\nPort is not open.\n\n"});
    }
    return *port_;
}

SerialPort* KestrixDevice::reopenHidPort(std::wstring_view path) {
    std::lock_guard<KxWinMutex> lock(portMutex_);
    if (!portDeleted_) {
        portDeleted_ = true;
        port_.reset();
    }
    // Null before opening: if the new port cannot be opened, nothing dangles.
    port_.reset();
    port_ = currentPortFactory().openHidPort(path);
    portDeleted_ = false;
    hidPath_ = path;
    return port_.get();
}

}  // namespace ZoDor
