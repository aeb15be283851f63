#pragma once

#include <list>
#include <set>
#include <string>
#include <vector>

namespace ZoDor {

class DeviceSearchObserver;
class KestrixDevice;
struct ProbeRecord;

// The supported displays attached to the computer, found by a search over COM ports and
// USB-HID devices.
//
// Order: ascending by getComPort; USB-HID devices (number 0) come first; equal numbers stay
// in insertion order. Nothing is de-duplicated: a display reachable over two ports is listed
// twice.
//
// Ownership: the list owns the devices it holds and deletes them in clear and in its
// destructor (a device held by two entries is deleted once). removeDevice gives a device
// back to the caller.
//
// A search that covers COM ports reads the COM map once, when it starts, and hands each probe
// the entries of its number (ComPortMapEntries.h).
//
// Threads: not thread-safe; no operation may be called while a search on the same list
// runs. The parallel search probes on threads of its own and changes the list only on the
// calling thread, after every probe thread has been joined.
class DeviceList {
public:
    // Port kinds of a search; other values are ignored.
    static constexpr int kComPorts = 0;
    static constexpr int kUsbHid = 1;
    // The parallel search looks at its probe counter this often.
    static constexpr unsigned kPollIntervalMs = 400;

    DeviceList();
    DeviceList(const DeviceList&) = delete;
    DeviceList& operator=(const DeviceList&) = delete;
    virtual ~DeviceList();

    virtual int getNumberOfDevices() const;
    // The first device with COM port number `comPort` (0: the first USB-HID device), or null.
    virtual KestrixDevice* getDeviceByComPort(int comPort) const;
    // Sequential search: USB-HID devices in enumeration order, then the COM ports in list
    // order (duplicates probed twice). Keeps the devices that support at least one of
    // `requiredServices`. A failing port yields no device; only std::bad_alloc leaves.
    virtual void searchDevices(std::set<int> portKinds, std::vector<int> comPorts,
                               std::set<int> requiredServices, DeviceSearchObserver* observer);
    // The device at `index` in list order; std::out_of_range when index < 0 or >= count.
    virtual KestrixDevice* getDevice(int index) const;
    // As searchDevices, with the COM ports in ascending order.
    virtual void searchDevicesInPortSet(std::set<int> portKinds, std::set<int> comPorts,
                                        std::set<int> requiredServices,
                                        DeviceSearchObserver* observer);
    // One probe thread per candidate port, all at once; the search waits for all of them,
    // then probes once more, one at a time, the ports that could not be opened or written.
    // Never fails for a single port.
    virtual void searchDevicesParallel(std::set<int> portKinds, std::vector<int> comPorts,
                                       std::set<int> requiredServices,
                                       DeviceSearchObserver* observer);
    // Removes every entry that holds `device`, without deleting it; the caller owns it then.
    virtual void removeDevice(KestrixDevice* device);
    // Takes ownership of `device` and inserts it before the first device with a greater COM
    // port number.
    virtual void addDevice(KestrixDevice* device);
    // Deletes every device and empties the list.
    virtual void clear();

protected:
    // The USB-HID device paths to probe, in enumeration order (the supported devices that
    // the HID enumeration lists). Tests substitute their own.
    virtual std::vector<std::wstring> listHidDevicePaths();

private:
    void searchSequentially(const std::set<int>& portKinds, const std::vector<int>& comPorts,
                            const std::set<int>& requiredServices, DeviceSearchObserver* observer);
    static void probePort(ProbeRecord& record);

    std::list<KestrixDevice*> devices_;
};

}  // namespace ZoDor
