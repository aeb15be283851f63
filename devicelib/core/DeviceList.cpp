/*
 * Finds devices on USB HID and COM ports and keeps them in a list that owns them, ordered by COM
 * port. A search empties the list, gathers the HID paths and the COM port map, then probes port by
 * port or with a thread for each port. In the parallel search a probe writes to its own record
 * only, and the searching thread alone adds devices to the list, after all probe threads have been
 * joined. An observer hears of the start, the number of probes, each probe's outcome and the end;
 * in the parallel search the outcomes come from the probe threads, so it must bear calls from
 * several at once.
 */
#include "devicelib/core/DeviceList.h"

#include <algorithm>
#include <memory>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "devicelib/core/DeviceSearchObserver.h"
#include "devicelib/core/KestrixDevice.h"
#include "devicelib/core/ProbeCounter.h"
#include "devicelib/core/ProbeRecord.h"
#include "devicelib/core/error/Exceptions.h"
#include "devicelib/platform/Clock.h"
#include "devicelib/platform/ComPortMapEntries.h"
#include "devicelib/port/HidDeviceList.h"

namespace ZoDor {

namespace {

// One supported service is enough: with {3, 7} required, a device that supports just 7 matches. An
// empty set matches no device, so a search with it finds nothing.
bool matchesServices(const KestrixDevice& device, const std::set<int>& services) {
    return std::any_of(services.begin(), services.end(),
                       [&device](int service) { return device.isServiceSupported(service); });
}

// Joins every started probe thread when the search leaves, also by an exception, so that no
// thread outlives the records and the counter it uses.
class ThreadJoiner {
public:
    explicit ThreadJoiner(std::vector<std::thread>& threads) : threads_(threads) {}
    ~ThreadJoiner() {
        for (std::thread& thread : threads_) {
            // After a normal search the threads have been joined already, and joining one a second
            // time would throw.
            if (thread.joinable()) {
                thread.join();
            }
        }
    }
    ThreadJoiner(const ThreadJoiner&) = delete;
    ThreadJoiner& operator=(const ThreadJoiner&) = delete;

private:
    std::vector<std::thread>& threads_;
};

// The COM map once for a search that probes COM ports; its probes get their entries from it.
std::vector<ComPortMapEntry> comPortMapFor(const std::set<int>& portKinds,
                                           const std::vector<int>& comPorts) {
    // Without a COM port to probe the map is not needed, so it is not read.
    if (!portKinds.contains(DeviceList::kComPorts) || comPorts.empty()) {
        return {};
    }
    return readComPortMap();
}

// Tells `observer` (may be null) how one probe ended. What the observer throws is dropped:
// it must not end a probe thread, nor change what the search finds.
void report(DeviceSearchObserver* observer, const ProbeOutcome& outcome) {
    if (observer == nullptr) {
        return;
    }
    try {
        observer->portProbed(outcome);
    } catch (...) {
        // See above.
    }
}

// Runs `probe` for one port on the calling thread and returns the device to keep, if any.
// A failure of the port skips it; only running out of memory goes on.
template <class Probe>
std::unique_ptr<KestrixDevice> probeHere(const std::set<int>& services, Probe probe,
                                         DeviceSearchObserver* observer, ProbeOutcome outcome) {
    std::unique_ptr<KestrixDevice> kept;
    try {
        // The probe fills in `identification` through the pointer while it constructs the device,
        // so what it noted is still there for the observer when the constructor throws.
        const std::unique_ptr<KestrixDevice> temporary = probe(&outcome.identification);
        if (matchesServices(*temporary, services)) {
            // The clone is what goes into the list. The temporary is destroyed at the end of the
            // try block, before the observer is told.
            kept = temporary->clone();
        }
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        // No supported device on this port.
        outcome.failure = std::current_exception();
    }
    // Lent to the observer, not handed over. Null without a failure means that a device was
    // identified but supports none of the required services.
    outcome.device = kept.get();
    report(observer, outcome);
    return kept;
}

bool stopRequested(DeviceSearchObserver* observer) {
    return observer != nullptr && observer->stopRequested();
}

}  // namespace

DeviceList::DeviceList() = default;

DeviceList::~DeviceList() { DeviceList::clear(); }

int DeviceList::getNumberOfDevices() const { return static_cast<int>(devices_.size()); }

// Gives the first match or null. The list goes on owning the device, so the pointer is good until
// the next search or clear().
KestrixDevice* DeviceList::getDeviceByComPort(int comPort) const {
    const auto it = std::find_if(devices_.begin(), devices_.end(), [comPort](KestrixDevice* d) {
        return d->getComPort() == comPort;
    });
    return it != devices_.end() ? *it : nullptr;
}

// Valid from 0 to the number of devices minus one. The index follows the order by COM port, so
// adding or removing a device can shift it.
KestrixDevice* DeviceList::getDevice(int index) const {
    if (index < 0 || index >= getNumberOfDevices()) {
        throw std::out_of_range("DeviceList::getDevice: no device at this index");
    }
    return *std::next(devices_.begin(), index);
}

// Takes the device out without deleting it; from then on the caller has to delete it.
void DeviceList::removeDevice(KestrixDevice* device) { devices_.remove(device); }

// Takes over the device, even when this throws; a null pointer is ignored.
void DeviceList::addDevice(KestrixDevice* device) {
    if (device == nullptr) {
        return;
    }
    const int comPort = device->getComPort();
    // Goes in before the first device with a higher port, so equal ports stay in the order they
    // were added: a new 3 in the list 1, 3, 5 lands between 3 and 5.
    const auto it = std::find_if(devices_.begin(), devices_.end(),
                                 [comPort](KestrixDevice* d) { return d->getComPort() > comPort; });
    try {
        devices_.insert(it, device);
    } catch (...) {
        // The caller has given up its pointer by now, so the device would leak if the insertion
        // ran out of memory.
        delete device;
        throw;
    }
}

void DeviceList::clear() {
    // A device added twice must still be deleted only once.
    std::unordered_set<KestrixDevice*> deleted;
    for (KestrixDevice* device : devices_) {
        if (deleted.insert(device).second) {
            delete device;
        }
    }
    devices_.clear();
}

std::vector<std::wstring> DeviceList::listHidDevicePaths() {
    HidDeviceList list;
    listHidDevices(list);
    std::vector<std::wstring> paths;
    for (std::size_t i = 0; i < list.count(); ++i) {
        paths.push_back(list.devicePath(i));
    }
    return paths;
}

void DeviceList::searchDevices(std::set<int> portKinds, std::vector<int> comPorts,
                               std::set<int> requiredServices, DeviceSearchObserver* observer) {
    searchSequentially(portKinds, comPorts, requiredServices, observer);
}

void DeviceList::searchDevicesInPortSet(std::set<int> portKinds, std::set<int> comPorts,
                                        std::set<int> requiredServices,
                                        DeviceSearchObserver* observer) {
    // The set yields its ports in ascending order and once each, while searchDevices() probes in
    // the order of the caller's vector, repeated ports included.
    searchSequentially(portKinds, std::vector<int>(comPorts.begin(), comPorts.end()),
                       requiredServices, observer);
}

void DeviceList::searchSequentially(const std::set<int>& portKinds,
                                    const std::vector<int>& comPorts,
                                    const std::set<int>& requiredServices,
                                    DeviceSearchObserver* observer) {
    if (observer != nullptr) {
        observer->searchStarted();
    }
    // Deletes the devices of the search before, so pointers to them must not be used any longer.
    clear();
    std::vector<std::wstring> hidPaths;
    if (portKinds.contains(kUsbHid)) {
        hidPaths = listHidDevicePaths();
    }
    // Ports in the vector do not count unless COM ports are among the wanted kinds.
    const std::size_t comCount = portKinds.contains(kComPorts) ? comPorts.size() : 0;
    if (observer != nullptr) {
        observer->probesStarting(hidPaths.size() + comCount);
    }
    std::size_t index = 0;
    for (const std::wstring& path : hidPaths) {
        if (stopRequested(observer)) {
            break;
        }
        const NameString kept(path);
        ProbeOutcome outcome;
        outcome.index = index++;
        outcome.hidPath = kept.view();
        if (auto device = probeHere(
                requiredServices,
                [&kept](IdentificationProgress* progress) {
                    return std::make_unique<KestrixDevice>(kept.view(), progress);
                },
                observer, outcome)) {
            addDevice(device.release());
        }
    }
    const std::vector<ComPortMapEntry> map = comPortMapFor(portKinds, comPorts);
    for (std::size_t i = 0; i < comCount; ++i) {
        if (stopRequested(observer)) {
            break;
        }
        const int comPort = comPorts[i];
        // Gives the probe its port's entries from the map read once above, and stays in force
        // until this round of the loop ends.
        const ScopedComPortEntries handed(comPort, comPortEntriesIn(map, comPort));
        ProbeOutcome outcome;
        // COM ports are numbered on from the HID paths: with 2 paths the first COM port has index
        // 2.
        outcome.index = hidPaths.size() + i;
        outcome.comPort = comPort;
        if (auto device = probeHere(
                requiredServices,
                [comPort](IdentificationProgress* progress) {
                    return std::make_unique<KestrixDevice>(comPort, progress);
                },
                observer, outcome)) {
            addDevice(device.release());
        }
    }
    // Also reached when a stop request broke off the loops, but not when an exception leaves the
    // search.
    if (observer != nullptr) {
        observer->searchFinished();
    }
}

// Runs on a probe thread first and may run again on the searching thread for a second try, so it
// starts by clearing what the first run left in the record.
void DeviceList::probePort(ProbeRecord& record) {
    record.device.reset();
    record.retry = false;
    const ScopedComPortEntries handed(record.comPort, record.comPortEntries);
    ProbeOutcome outcome;
    outcome.index = record.index;
    outcome.comPort = record.comPort;
    outcome.hidPath = record.hidPath.view();
    try {
        // A HID probe is marked by port 0 together with a path; anything else is probed as a COM
        // port.
        const std::unique_ptr<KestrixDevice> temporary =
            record.comPort == 0 && !record.hidPath.empty()
                ? std::make_unique<KestrixDevice>(record.hidPath.view(), &outcome.identification)
                : std::make_unique<KestrixDevice>(static_cast<int>(record.comPort),
                                                  &outcome.identification);
        if (matchesServices(*temporary, record.requiredServices)) {
            record.device = temporary->clone();
        }
    } catch (const UnableToOpenPortException&) {
        // A port that could not be opened or written to gets a second try, made when no other
        // probe is running any more. Other failures are final.
        record.retry = true;
        outcome.failure = std::current_exception();
    } catch (const CannotWriteToPortException&) {
        record.retry = true;
        outcome.failure = std::current_exception();
    } catch (...) {
        // No supported device on this port. Nothing may leave a probe thread.
        record.device.reset();
        outcome.failure = std::current_exception();
    }
    outcome.device = record.device.get();
    outcome.retryFollows = record.retry;
    report(record.observer, outcome);
    // Must stay the last step: once the counter is down to zero, the searching thread stops
    // waiting.
    record.counter->decrement();
}

void DeviceList::searchDevicesParallel(std::set<int> portKinds, std::vector<int> comPorts,
                                       std::set<int> requiredServices,
                                       DeviceSearchObserver* observer) {
    if (observer != nullptr) {
        observer->searchStarted();
    }
    clear();

    ProbeCounter counter;
    std::vector<std::unique_ptr<ProbeRecord>> records;
    std::vector<std::thread> threads;
    // Declared after the counter, the records and the threads, so it is destroyed before them. If
    // an exception leaves the search, the running probes are waited for while their data still
    // exists.
    const ThreadJoiner joiner(threads);

    std::vector<std::wstring> hidPaths;
    if (portKinds.contains(kUsbHid)) {
        hidPaths = listHidDevicePaths();
    }
    if (!portKinds.contains(kComPorts)) {
        comPorts.clear();
    }
    const std::vector<ComPortMapEntry> map = comPortMapFor(portKinds, comPorts);
    // Reserved up front, so that starting a thread never has to grow the vector.
    records.reserve(hidPaths.size() + comPorts.size());
    threads.reserve(hidPaths.size() + comPorts.size());

    if (observer != nullptr) {
        observer->probesStarting(hidPaths.size() + comPorts.size());
    }
    const auto start = [&](int comPort, std::wstring_view hidPath) {
        auto record = std::make_unique<ProbeRecord>();
        record->index = records.size();
        record->observer = observer;
        record->comPort = comPort;
        record->hidPath = hidPath;
        record->requiredServices = requiredServices;
        record->counter = &counter;
        if (comPort != 0) {
            record->comPortEntries = comPortEntriesIn(map, comPort);
        }
        // The record lives on the heap, so this reference stays valid after the pointer has moved
        // into the vector and is what the thread works on.
        ProbeRecord& probe = *record;
        records.push_back(std::move(record));
        // Counted before the thread starts; otherwise a quick probe could count down first, or the
        // wait below could see zero with a probe still to come.
        counter.increment();
        try {
            threads.emplace_back(&DeviceList::probePort, std::ref(probe));
        } catch (const std::system_error&) {
            // No thread: the port is probed on this thread after the others.
            counter.decrement();
            probe.retry = true;
        }
    };
    for (const std::wstring& path : hidPaths) {
        start(0, path);
    }
    for (int comPort : comPorts) {
        start(comPort, {});
    }

    while (counter.read() != 0) {
        currentClock().sleep(kPollIntervalMs);
    }
    // A zero counter says that the probes are done, not that their threads have ended. After the
    // join, this thread is the only one to touch the records.
    for (std::thread& thread : threads) {
        thread.join();
    }

    // Goes by the order of the records and not by which probe ended first, so devices with equal
    // COM ports are listed in the same order each time.
    for (std::unique_ptr<ProbeRecord>& record : records) {
        // A stop request drops the second tries, but devices found already are still added below.
        if (record->retry && !stopRequested(observer)) {
            probePort(*record);
        }
        if (record->device) {
            addDevice(record->device.release());
        }
    }
    if (observer != nullptr) {
        observer->searchFinished();
    }
}

}  // namespace ZoDor
